// The sensor service client of the sensor tests and calibrations, and two small
// helpers of the items: a case-insensitive substring search and the search for
// an input device by name.
#pragma once

#include <hardware/sensors.h>
#include <pthread.h>

#include <string>

// The result of the last sensor_load (-1 until one succeeded), shared by the
// sensor tests and the calibrations: they load the service only while it is
// negative.
extern int senloaded;

// Connects to the sensors service "default" (up to 10 attempts, 100 ms apart)
// and lists its sensors: 0, or -1 when no service answered.
int sensor_load();
// Replaces the sensor list with the service's current one; 1. A transport
// failure aborts the process.
int sensor_getlist();
// The index of the first listed sensor whose name contains `name` ignoring
// case, or -1.
int getSensorId(const char* name);
// Switches the named sensor on (50 ms report latency, one flush) or off; its
// index, or -1 when no sensor has that name.
int sensor_enable(const char* name);
int sensor_disable(const char* name);
// Switches sensor `index` on (opt 1: activate, flush, batch with a report
// latency of `dalay` ms) or off (opt 0). An index off the list does nothing.
void activate_sensors(int index, int dalay, int opt);
// Waits for events and writes at most `count` of them: their number, -1 when
// the poll failed, -19 without a service.
int sensor_poll(sensors_event_t* events, unsigned count);
// Asks sensor `index` to flush: its flush-complete event wakes a poll that
// waits on a sensor that sends nothing. An index off the list does nothing.
void sensor_flush(int index);
// The type of listed sensor `index`, or -1 when the index is off the list.
int sensor_type_of(int index);
// Ends the process: the sensors service failed in its transport.
[[noreturn]] void handleHidlDeath(const std::string& detail);

// The first position of `part` in `text` ignoring case; null when there is none
// or `part` is empty.
const char* stristr(const char* text, const char* part);

// The descriptor of the first input event device (event0..event15) whose name
// contains `text`, opened read-only and non-blocking; -1 when none does. The
// search ends at the first event device that does not exist.
int get_sensor_name(const char* text);

// The worker thread of a sensor item: started by the menu thread, it marks
// itself done as its last step, and the menu thread stops it cooperatively
// (its run flag first, then sensor_worker_stop) and joins it. No signal ends
// a worker.
struct sensor_worker {
  pthread_t thread;
  bool started;
  bool done;
  pthread_mutex_t lock;
  pthread_cond_t cond;
};
#define SENSOR_WORKER_INIT {pthread_t(), false, false, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER}
// 0, or the error of pthread_create (the worker then counts as not started).
int sensor_worker_start(sensor_worker* worker, void* (*body)(void*));
// The body's last call.
void sensor_worker_done(sensor_worker* worker);
// Waits up to `wait_ms` of program time for the worker to end by itself; a
// worker still waiting in a poll is then woken by a flush of each of the
// `count` sensors at `indexes`. Joins the worker once it has ended; one that
// still does not end is left detached (logged), never waited for forever.
void sensor_worker_stop(sensor_worker* worker, int wait_ms, const int* indexes, int count);

// The calibrations' commands. SenCaliCmd writes `text` to the sensor hub's
// command file: 0 when all of it was written, -1 otherwise. do_cali_work asks
// a plug-in module to calibrate the accelerometer ("AT+SENSORCALI=1,0,2"):
// 0 on success. cali_asensor_start_extern is the accelerometer calibration
// through that module.
int SenCaliCmd(const char* text);
int do_cali_work();
int cali_asensor_start_extern();

// The opening screen of the sensor tests and calibrations: the title, the info
// rows (with `name_line` when given) and, while the service is not loaded yet,
// its loading. The row after the info rows.
int sensor_item_opening(const char* title, const char* name_line);
