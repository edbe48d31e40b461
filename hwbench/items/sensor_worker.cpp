// What the sensor items share: their worker threads (started, marked done and
// stopped cooperatively, so the menu thread always joins what it started) and
// their opening screen.
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/sensor_client.h"
#include "ui/ui.h"

namespace {

// How long a worker woken by a flush gets to end (program ms); only a service
// that answers no flush makes the wait last that long.
const int kWakeWaitMs = 10000;
const long kNanosPerSecond = 1000000000L;
const long kNanosPerMs = 1000000L;
// The first text row of a sensor item, under the title.
const int kSensorInfoRow = 2;

// Waits for the worker's done mark until `wait_ms` from now; whether it came.
bool wait_done(sensor_worker* worker, int wait_ms) {
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  long long ns = deadline.tv_nsec + static_cast<long long>(wait_ms) * kNanosPerMs;
  deadline.tv_sec += static_cast<time_t>(ns / kNanosPerSecond);
  deadline.tv_nsec = static_cast<long>(ns % kNanosPerSecond);
  pthread_mutex_lock(&worker->lock);
  int rc = 0;
  while (!worker->done && rc != ETIMEDOUT) {
    rc = pthread_cond_timedwait(&worker->cond, &worker->lock, &deadline);
  }
  bool done = worker->done;
  pthread_mutex_unlock(&worker->lock);
  return done;
}

}  // namespace

int sensor_worker_start(sensor_worker* worker, void* (*body)(void*)) {
  worker->started = false;
  pthread_mutex_lock(&worker->lock);
  worker->done = false;
  pthread_mutex_unlock(&worker->lock);
  int rc = pthread_create(&worker->thread, nullptr, body, worker);
  if (rc != 0) {
    errno = rc;
    FACTORY_LOGE("%s: create sensor worker failed[%d][%s][%d]\n");
    return rc;
  }
  worker->started = true;
  return 0;
}

void sensor_worker_done(sensor_worker* worker) {
  pthread_mutex_lock(&worker->lock);
  worker->done = true;
  pthread_cond_broadcast(&worker->cond);
  pthread_mutex_unlock(&worker->lock);
}

void sensor_worker_stop(sensor_worker* worker, int wait_ms, const int* indexes, int count) {
  if (!worker->started) return;
  worker->started = false;
  if (!wait_done(worker, wait_ms)) {
    for (int i = 0; i < count; ++i) sensor_flush(indexes[i]);
    if (!wait_done(worker, kWakeWaitMs)) {
      FACTORY_LOGD("%s: sensor worker still waits for events, left to end by itself\n");
      pthread_detach(worker->thread);
      return;
    }
  }
  pthread_join(worker->thread, nullptr);
}

int sensor_item_opening(const char* title, const char* name_line) {
  ui_fill_locked();
  ui_show_title(title);
  ui_set_color(CL_WHITE);
  int row = ui_show_text(kSensorInfoRow, 0, "The Info of the Sensor:");
  if (name_line != nullptr) row = ui_show_text(row, 0, name_line);
  if (senloaded < 0) {
    ui_show_text(row, 0, "Sensor is Opening, Please Wait...");
    gr_flip();
    senloaded = sensor_load();
    ui_clear_rows(row, 1);
  }
  return row;
}
