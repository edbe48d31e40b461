// The sensor tests: accelerometer, gyroscope, magnetic sensor, light and
// proximity, pressure. Each enables the sensor the configuration names, reads
// its events on a worker thread and decides, or lets the operator decide.
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "config/parse_config.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "items/sensor_client.h"
#include "results/result.h"
#include "ui/ui.h"

namespace {

// Case ids and titles of the menu rows.
const uint8_t kCaseAsensor = 31;
const uint8_t kCaseMsensor = 32;
const uint8_t kCaseGsensor = 34;
const uint8_t kCaseLsensor = 35;
const uint8_t kCasePsensor = 36;

// Events read per poll (the magnetic test reads more at once).
const unsigned kPollEvents = 16;
const unsigned kMagneticPollEvents = 100;
// The version every event record carries.
const int kEventVersion = static_cast<int>(sizeof(sensors_event_t));
// Pause after a matching motion event, and before the test returns.
const unsigned kMotionEventPauseUs = 2000;
const unsigned kClosingPauseUs = 500 * 1000;
const unsigned kPassShownS = 1;
const unsigned kFailShownS = 1;
// How long the accelerometer and gyroscope workers read (s), and how much
// longer the menu thread waits before it wakes a worker whose sensor is silent.
const int kMotionTimeLimitS = 20;
const int kMotionStopGraceMs = 2000;
// Accelerometer: a value beyond this passes its axis (m/s^2).
const float kAccPassLimit = 8.5f;
// Gyroscope: a reading truncated to this size or more passes its axis (rad/s);
// compared as a float, which for a whole limit is the same and cannot overflow.
const float kGyroPassLimit = 4.0f;
// Magnetic sensor: an axis moves by more than this from its baseline (uT);
// without any event after this long the test fails by itself.
const float kMagneticMoveLimit = 20.0f;
const int kMagneticNoDataS = 5;
const unsigned kMagneticDiscardPauseS = 1;
const int kMagneticPassRow = 12;
const int kAxisBitsAll = 7;
// Pressure: the range a plausible reading lies in (hPa).
const float kPressureLow = 900.0f;
const float kPressureHigh = 1100.0f;
// Light and proximity: changes each needs, and the flush-completes awaited
// before readings count (one per enabled sensor).
const int kProximityChanges = 2;
const int kLightChangesBeforePass = 4;
const int kLightFlushesAwaited = 2;
const int kValueText = 64;

const char* const kAxisLabels[3] = {"X-axis:", "Y-axis:", "Z-axis:"};
const char* const kOrientationLabels[3] = {"Azimuth:", "Pitch:", "Roll:"};

long elapsed_s(time_t start) { return static_cast<long>(time(nullptr) - start); }

// A value a sensor read: a NaN or an infinity (a driver dividing by a dead
// channel) is no reading, and counts towards no change and no pass.
bool is_reading(float value) { return isfinite(value); }

// Whether the first `count` values of the event are all readings.
bool all_readings(const sensors_event_t& event, int count) {
  for (int i = 0; i < count; ++i) {
    if (!is_reading(event.data[i])) return false;
  }
  return true;
}

// A reading truncated toward zero to an int for display; beyond the int
// range it shows the nearest end of it.
int reading_as_int(float value) {
  const float kIntEnd = 2147483648.0f;  // 2^31: the first float past INT_MAX
  if (value >= kIntEnd) return INT_MAX;
  if (value < -kIntEnd) return INT_MIN;
  return static_cast<int>(value);
}

void log_event_version(const sensors_event_t& event) {
  FACTORY_LOGD("%s: mmitestsensor incorrect event version (version=%d, expected=%d)!!\n",
               event.version, kEventVersion);
}

void show_open_failed(int row) {
  ui_set_color(CL_RED);
  ui_show_text(row, 0, "Open Sensor Failed!!");
  gr_flip();
  sleep(kFailShownS);
}

// Steps 4 and 5 of the opening: the index of the enabled sensor, or -1 after
// the failure was shown at `row`.
int sensor_test_enable(const char* name, int row) {
  if (senloaded < 0) {
    show_open_failed(row);
    return -1;
  }
  int index = sensor_enable(name);
  if (index < 0) show_open_failed(row);
  return index;
}

// The closing every test shares.
int sensor_test_closing(const char* caller, const char* casename, uint8_t id, int result,
                        time_t start, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) sensor_disable(names[i]);
  save_result(id, static_cast<char>(result));
  FACTORY_LOGD_AS(caller, "%s: mmitest casetime %s is %ld s\n", casename, elapsed_s(start));
  usleep(kClosingPauseUs);
  return result;
}

void show_verdict(int row, int result) {
  if (result == RESULT_PASS) {
    ui_set_color(CL_GREEN);
    ui_show_text(row, 0, "Test Pass!");
  } else if (result == RESULT_FAIL) {
    ui_set_color(CL_RED);
    ui_show_text(row, 0, "Test Fail!");
  } else {
    ui_set_color(CL_WHITE);
    ui_show_text(row, 0, "Test Unfinish!");
  }
  gr_flip();
}

// Ends the wait with the worker's pass and shows it two rows below its display
// row, unless the operator answered first: then no verdict is shown.
void push_pass(int display_row) {
  {
    gr_screen_hold hold;
    if (!ui_verdict_commit(RESULT_PASS)) return;
    ui_set_color(CL_GREEN);
    ui_show_text(display_row + 2, 0, "Test Pass!");
    gr_flip();
  }
  sleep(kPassShownS);
}

// ---- Accelerometer and gyroscope: the worker decides within 20 s. ----

struct motion_test {
  int index;
  int type;
  int axis_rows[3];
  std::atomic<char> axis_pass[3];
  int result;
};

motion_test s_motion;
sensor_worker s_motion_worker = SENSOR_WORKER_INIT;

bool all_axes_passed() {
  return s_motion.axis_pass[0] && s_motion.axis_pass[1] && s_motion.axis_pass[2];
}

void pass_axis(int axis) {
  s_motion.axis_pass[axis] = 1;
  ui_set_color(CL_GREEN);
  ui_show_text(s_motion.axis_rows[axis], 6, "Pass!");
  gr_flip();
}

// Polls until every axis passed or the time is up; `handle` looks at each event.
void motion_poll_loop(void (*handle)(const sensors_event_t& event)) {
  for (int axis = 0; axis < 3; ++axis) s_motion.axis_pass[axis] = 0;
  time_t start = time(nullptr);
  sensors_event_t events[kPollEvents];
  while (elapsed_s(start) < kMotionTimeLimitS && !all_axes_passed()) {
    int n = sensor_poll(events, kPollEvents);
    if (n < 0) break;
    for (int i = 0; i < n; ++i) {
      log_event_version(events[i]);
      handle(events[i]);
    }
  }
  s_motion.result = all_axes_passed() ? RESULT_PASS : RESULT_FAIL;
}

void asensor_event(const sensors_event_t& event) {
  if (event.type != s_motion.type) return;
  for (int axis = 0; axis < 3; ++axis) {
    float v = event.data[axis];
    if (!s_motion.axis_pass[axis] && is_reading(v) && (v < -kAccPassLimit || v > kAccPassLimit)) {
      pass_axis(axis);
    }
  }
  usleep(kMotionEventPauseUs);
}

void* asensor_thread(void* arg) {
  motion_poll_loop(asensor_event);
  sensor_worker_done(static_cast<sensor_worker*>(arg));
  return nullptr;
}

struct gyro_state {
  bool baseline_pending;
  float baseline[3];
  int flushes;
};
gyro_state s_gyro;

void gsensor_event(const sensors_event_t& event) {
  if (event.type == SENSOR_TYPE_META_DATA) {
    ++s_gyro.flushes;
    FACTORY_LOGD("%s: data flush completed!\n");
    return;
  }
  if (event.type != s_motion.type) return;
  const float* v = event.data;
  if (s_gyro.baseline_pending && all_readings(event, 3) && v[0] != 0 && v[1] != 0 && v[2] != 0) {
    memcpy(s_gyro.baseline, v, sizeof s_gyro.baseline);
    s_gyro.baseline_pending = false;
  }
  for (int axis = 0; axis < 3; ++axis) {
    if (s_motion.axis_pass[axis]) continue;
    if (is_reading(v[axis]) && (v[axis] >= kGyroPassLimit || v[axis] <= -kGyroPassLimit) &&
        s_gyro.flushes > 0 && v[axis] != s_gyro.baseline[axis]) {
      pass_axis(axis);
    }
  }
  usleep(kMotionEventPauseUs);
}

void* gsensor_thread(void* arg) {
  s_gyro.baseline_pending = true;
  s_gyro.flushes = 0;
  motion_poll_loop(gsensor_event);
  sensor_worker_done(static_cast<sensor_worker*>(arg));
  return nullptr;
}

int motion_test_run(const char* caller, const char* title, const char* casename, uint8_t id, int slot,
                    const char* testing, const char* hint, void* (*body)(void*)) {
  time_t start = time(nullptr);
  const char* name = sensor_names[slot];
  int row = sensor_item_opening(title, nullptr);
  row = ui_show_text(row, 0, testing);
  row = ui_show_text(row, 0, hint);
  ui_set_color(CL_GREEN);
  for (int axis = 0; axis < 3; ++axis) {
    s_motion.axis_rows[axis] = row;
    row = ui_show_text(row, 0, kAxisLabels[axis]);
  }
  gr_flip();
  int result = RESULT_UNTESTED;
  s_motion.index = sensor_test_enable(name, row);
  if (s_motion.index >= 0) {
    s_motion.type = sensor_type_of(s_motion.index);
    s_motion.result = RESULT_UNTESTED;
    if (sensor_worker_start(&s_motion_worker, body) == 0) {
      sensor_worker_stop(&s_motion_worker, kMotionTimeLimitS * 1000 + kMotionStopGraceMs,
                         &s_motion.index, 1);
      result = s_motion.result;
    }
    show_verdict(row, result);
  }
  return sensor_test_closing(caller, casename, id, result, start, &name, 1);
}

// ---- Magnetic sensor: two threads; the operator, a pass or the 5-s fail decides. ----

struct magnetic_test {
  int index;
  int type;
  int display_row;
  std::atomic<char> run;
  std::atomic<char> pass;
  std::atomic<char> data_received;
  // Guarded by lock: the latest event, the axes that moved, and a count of
  // the polls delivered, which the display thread waits on.
  pthread_mutex_t lock;
  pthread_cond_t data;
  sensors_event_t latest;
  int axis_bits;
  unsigned polls;
  timespec no_data_deadline;
};

magnetic_test s_mag = {0, 0, 0, 0, 0, 0, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER,
                       {}, 0, 0, {0, 0}};
sensor_worker s_mag_data_worker = SENSOR_WORKER_INIT;
sensor_worker s_mag_show_worker = SENSOR_WORKER_INIT;

void* msensor_thread(void* arg) {
  bool have_baseline = false;
  float baseline[3] = {0, 0, 0};
  sensors_event_t events[kMagneticPollEvents];
  do {
    if (!have_baseline) {
      sleep(kMagneticDiscardPauseS);
      int discarded = sensor_poll(events, kMagneticPollEvents);
      FACTORY_LOGD("%s: mmitest: discard the first time data, data_num = %d\n", discarded);
      if (discarded < 0 || !s_mag.run) break;
    }
    int n = sensor_poll(events, kMagneticPollEvents);
    if (n < 0) break;
    pthread_mutex_lock(&s_mag.lock);
    for (int i = 0; i < n; ++i) {
      log_event_version(events[i]);
      s_mag.latest = events[i];
      if (events[i].type != s_mag.type) continue;
      if (!have_baseline) {
        if (!all_readings(events[i], 3)) continue;
        memcpy(baseline, events[i].data, sizeof baseline);
        have_baseline = true;
        continue;
      }
      for (int axis = 0; axis < 3; ++axis) {
        float value = events[i].data[axis];
        if (!is_reading(value)) continue;
        float moved = value - baseline[axis];
        if (moved > kMagneticMoveLimit || moved < -kMagneticMoveLimit) s_mag.axis_bits |= 1 << axis;
      }
    }
    if (n > 0) s_mag.data_received = 1;
    // Decided with the bits it is decided from, so that the display thread
    // never sees the pass without every axis that made it.
    if (s_mag.axis_bits == kAxisBitsAll) s_mag.pass = 1;
    ++s_mag.polls;
    pthread_mutex_unlock(&s_mag.lock);
    pthread_cond_broadcast(&s_mag.data);
  } while (s_mag.run);
  sensor_worker_done(static_cast<sensor_worker*>(arg));
  return nullptr;
}

void draw_magnetic_lines(const char lines[3][kValueText], int bits) {
  ui_clear_rows(s_mag.display_row, 3);
  int row = s_mag.display_row;
  for (int axis = 0; axis < 3; ++axis) {
    ui_set_color((bits & (1 << axis)) ? CL_GREEN : CL_WHITE);
    row = ui_show_text(row, 0, lines[axis]);
  }
  gr_flip();
}

// Waits for the next poll's data, or the run flag cleared. Takes the place of
// the 5-s alarm too: a wait that reaches the deadline with no event and no
// pass so far tells the caller to fail the test (once).
bool wait_magnetic_data(unsigned* seen, bool* deadline_checked, bool* fail_now) {
  pthread_mutex_lock(&s_mag.lock);
  while (s_mag.run && s_mag.polls == *seen && !*fail_now) {
    if (*deadline_checked) {
      pthread_cond_wait(&s_mag.data, &s_mag.lock);
    } else if (pthread_cond_timedwait(&s_mag.data, &s_mag.lock, &s_mag.no_data_deadline) ==
               ETIMEDOUT) {
      *deadline_checked = true;
      *fail_now = !s_mag.pass && !s_mag.data_received;
    }
  }
  *seen = s_mag.polls;
  pthread_mutex_unlock(&s_mag.lock);
  return s_mag.run;
}

void* Msensor_show(void* arg) {
  unsigned seen = 0;
  bool deadline_checked = false;
  bool pushed = false;
  while (s_mag.run) {
    bool fail_now = false;
    if (!wait_magnetic_data(&seen, &deadline_checked, &fail_now)) break;
    if (fail_now) {
      FACTORY_LOGD("%s: no magnetic data after %d s\n", kMagneticNoDataS);
      ui_verdict_commit(RESULT_FAIL);
      pushed = true;
      continue;
    }
    char lines[3][kValueText];
    pthread_mutex_lock(&s_mag.lock);
    for (int axis = 0; axis < 3; ++axis) {
      snprintf(lines[axis], sizeof lines[axis], "%s  %5.1f", kOrientationLabels[axis],
               static_cast<double>(s_mag.latest.data[axis]));
    }
    int bits = s_mag.axis_bits;
    bool passed = s_mag.pass;
    pthread_mutex_unlock(&s_mag.lock);
    draw_magnetic_lines(lines, bits);
    if (passed && !pushed) {
      // One pass is given: more would be keys left for the next screen.
      pushed = true;
      bool shown;
      {
        gr_screen_hold hold;
        shown = ui_verdict_commit(RESULT_PASS);
        if (shown) {
          draw_magnetic_lines(lines, bits);
          ui_set_color(CL_GREEN);
          ui_show_text(kMagneticPassRow, 0, "Test Pass!");
          gr_flip();
        }
      }
      if (shown) sleep(kPassShownS);
    }
  }
  sensor_worker_done(static_cast<sensor_worker*>(arg));
  return nullptr;
}

// ---- Light and proximity: the worker pushes a pass, or the operator decides. ----

struct light_test {
  int pxy_index;
  int lux_index;
  int display_row;
  std::atomic<char> run;
  int proximity_changes;
  // The last light reading as read: changes are counted against it, and it
  // is shown as an int.
  float light_reading;
  std::atomic<char> light_pass;
  float proximity_value;
};

light_test s_light;
sensor_worker s_light_worker = SENSOR_WORKER_INIT;

void lsensor_show() {
  ui_clear_rows(s_light.display_row, 2);
  ui_set_color(s_light.proximity_changes < kProximityChanges ? CL_RED : CL_GREEN);
  int row = ui_show_text(s_light.display_row, 0,
                         s_light.proximity_value != 0 ? "Proximity Sensor Far"
                                                      : "Proximity Sensor Near");
  char text[kValueText];
  snprintf(text, sizeof text, "%s %d", "Light Sensor Lux: ",
           reading_as_int(s_light.light_reading));
  ui_set_color(s_light.light_pass ? CL_GREEN : CL_RED);
  ui_show_text(row, 0, text);
  gr_flip();
}

void* lsensor_thread(void* arg) {
  int flushes = 0;
  int light_changes = 0;
  sensors_event_t events[kPollEvents];
  for (;;) {
    int n = sensor_poll(events, kPollEvents);
    if (n < 0) break;
    for (int i = 0; i < n; ++i) {
      const sensors_event_t& e = events[i];
      log_event_version(e);
      switch (e.type) {
        case SENSOR_TYPE_PROXIMITY:
          if (flushes >= kLightFlushesAwaited && is_reading(e.data[0]) &&
              e.data[0] != s_light.proximity_value) {
            s_light.proximity_value = e.data[0];
            ++s_light.proximity_changes;
            lsensor_show();
          }
          break;
        case SENSOR_TYPE_LIGHT:
          if (flushes >= kLightFlushesAwaited && is_reading(e.data[0]) &&
              e.data[0] != s_light.light_reading) {
            if (light_changes >= kLightChangesBeforePass) s_light.light_pass = 1;
            s_light.light_reading = e.data[0];
            lsensor_show();
            ++light_changes;
          }
          break;
        case SENSOR_TYPE_META_DATA:
          if (e.meta_data.what == META_DATA_FLUSH_COMPLETE) ++flushes;
          break;
        default:
          FACTORY_LOGD("%s: ERROR DATA.TYPE! %d IN\n", e.type);
          break;
      }
    }
    if (s_light.light_pass && s_light.proximity_changes >= kProximityChanges) {
      push_pass(s_light.display_row);
      break;
    }
    if (!s_light.run) break;
  }
  sensor_worker_done(static_cast<sensor_worker*>(arg));
  return nullptr;
}

// ---- Pressure: the worker pushes a pass, or the operator decides. ----

struct pressure_test {
  int index;
  int type;
  int display_row;
  std::atomic<char> run;
  std::atomic<char> pass;
};

pressure_test s_pressure;
// The last reading, kept from one run to the next.
float s_pressure_previous = 0;
sensor_worker s_pressure_worker = SENSOR_WORKER_INIT;

void* psensor_thread(void* arg) {
  sensors_event_t events[kPollEvents];
  for (;;) {
    int n = sensor_poll(events, kPollEvents);
    if (n < 0) break;
    for (int i = 0; i < n; ++i) {
      log_event_version(events[i]);
      if (events[i].type != s_pressure.type) continue;
      float v = events[i].data[0];
      if (is_reading(v)) {
        if (v >= kPressureLow && v <= kPressureHigh && v != s_pressure_previous) {
          s_pressure.pass = 1;
        }
        s_pressure_previous = v;
      }
      char text[kValueText];
      snprintf(text, sizeof text, "%s %5.1f hPa", "Pressure Sensor Value:",
               static_cast<double>(v));
      ui_clear_rows(s_pressure.display_row, 2);
      ui_set_color(s_pressure.pass ? CL_GREEN : CL_RED);
      ui_show_text(s_pressure.display_row, 0, text);
      gr_flip();
    }
    if (s_pressure.pass) {
      push_pass(s_pressure.display_row);
      break;
    }
    if (!s_pressure.run) break;
  }
  sensor_worker_done(static_cast<sensor_worker*>(arg));
  return nullptr;
}

}  // namespace

int test_asensor_start() {
  return motion_test_run(__func__, "> Test Accelerometer", "asensor", kCaseAsensor, SENSOR_ACC,
                         "Accelerometer Sensor Testing...", "Please Put the Phone in X/Y/Z!",
                         asensor_thread);
}

int test_gsensor_start() {
  return motion_test_run(__func__, "> Test Gyroscope", "gsensor", kCaseGsensor, SENSOR_GYROSCOPE,
                         "Gyroscope Sensor Testing...", "Please Shaking the Phone!",
                         gsensor_thread);
}

int test_msensor_start() {
  s_mag.data_received = 0;
  time_t start = time(nullptr);
  const char* name = sensor_names[SENSOR_MAGNETIC];
  int row = sensor_item_opening("> Test Magnetic", name);
  row = ui_show_text(row, 0, "Magnetic Sensor Testing...");
  row = ui_show_text(row, 0, "Please Shaking the Phone!");
  s_mag.display_row = row;
  gr_flip();
  int result = RESULT_UNTESTED;
  s_mag.index = sensor_test_enable(name, row);
  if (s_mag.index >= 0) {
    s_mag.type = sensor_type_of(s_mag.index);
    pthread_mutex_lock(&s_mag.lock);
    s_mag.axis_bits = 0;
    s_mag.polls = 0;
    s_mag.run = 1;
    s_mag.pass = 0;
    // The deadline of the fail without data, checked by the display thread.
    clock_gettime(CLOCK_REALTIME, &s_mag.no_data_deadline);
    s_mag.no_data_deadline.tv_sec += kMagneticNoDataS;
    pthread_mutex_unlock(&s_mag.lock);
    ui_verdict_open();
    sensor_worker_start(&s_mag_data_worker, msensor_thread);
    sensor_worker_start(&s_mag_show_worker, Msensor_show);
    result = ui_handle_button(nullptr, nullptr, nullptr);
    pthread_mutex_lock(&s_mag.lock);
    s_mag.run = 0;
    pthread_cond_broadcast(&s_mag.data);
    pthread_mutex_unlock(&s_mag.lock);
    sensor_worker_stop(&s_mag_show_worker, kMotionStopGraceMs, nullptr, 0);
    sensor_worker_stop(&s_mag_data_worker, 0, &s_mag.index, 1);
  }
  return sensor_test_closing(__func__, "msensor", kCaseMsensor, result, start, &name, 1);
}

int test_lsensor_start() {
  time_t start = time(nullptr);
  s_light.proximity_changes = 0;
  s_light.light_reading = 0;
  s_light.light_pass = 0;
  s_light.proximity_value = 1.0f;
  const char* names[2] = {sensor_names[SENSOR_PXY], sensor_names[SENSOR_LUX]};
  int row = sensor_item_opening("> Test Light&Proximity", nullptr);
  s_light.display_row = ui_show_text(row, 0, "Light Distance Sensor Testing...");
  lsensor_show();
  int result = RESULT_UNTESTED;
  s_light.pxy_index = sensor_test_enable(names[0], s_light.display_row + 2);
  s_light.lux_index = s_light.pxy_index < 0 ? -1 : sensor_test_enable(names[1],
                                                                      s_light.display_row + 2);
  if (s_light.pxy_index >= 0 && s_light.lux_index >= 0) {
    s_light.run = 1;
    ui_verdict_open();
    sensor_worker_start(&s_light_worker, lsensor_thread);
    result = ui_handle_button(nullptr, nullptr, nullptr);
    s_light.run = 0;
    int indexes[2] = {s_light.pxy_index, s_light.lux_index};
    sensor_worker_stop(&s_light_worker, 0, indexes, 2);
  }
  return sensor_test_closing(__func__, "lsensor", kCaseLsensor, result, start, names, 2);
}

int test_psensor_start() {
  time_t start = time(nullptr);
  const char* name = sensor_names[SENSOR_PRESSURE];
  int row = sensor_item_opening("> Test Pressure", nullptr);
  s_pressure.display_row = ui_show_text(row, 0, "Pressure Sensor Testing...");
  s_pressure.pass = 0;
  gr_flip();
  int result = RESULT_UNTESTED;
  s_pressure.index = sensor_test_enable(name, s_pressure.display_row);
  if (s_pressure.index >= 0) {
    s_pressure.type = sensor_type_of(s_pressure.index);
    s_pressure.run = 1;
    ui_verdict_open();
    sensor_worker_start(&s_pressure_worker, psensor_thread);
    result = ui_handle_button(nullptr, nullptr, nullptr);
    s_pressure.run = 0;
    sensor_worker_stop(&s_pressure_worker, 0, &s_pressure.index, 1);
  }
  return sensor_test_closing(__func__, "psensor", kCasePsensor, result, start, &name, 1);
}
