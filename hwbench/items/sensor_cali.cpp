// The sensor calibrations: accelerometer, gyroscope, magnetic sensor and
// proximity sensor (automatic, and manual at two shelter distances), through
// the sensor hub's command and data files; the accelerometer's through a
// plug-in module when one handles it.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "config/parse_config.h"
#include "display/graphics.h"
#include "items/driver_number.h"
#include "items/eng_items.h"
#include "items/sensor_client.h"
#include "modem/at_commands.h"
#include "modem/eng_modules.h"
#include "results/result.h"
#include "ui/ui.h"

// Calibrates one sensor per entry function and saves one of three results: unfinished, success or
// failure. The usual path writes a start command to the hub, switches the sensor on, waits four
// seconds while a worker draws live values, and then lets cali_decide send the calibrate and
// commit steps and judge the answers. Accelerometer, gyroscope and magnetic sensor share
// cali_sensor_run, while the proximity flows work on s_pro and the manual one calibrates inside
// its worker. s_cali and s_pro are shared with the worker threads, so their fields must be set
// before a worker starts.
#define CALI_CMD_PATH "/sys/class/qvtc_sensorhub/sensor_hub/calibrator_cmd"
#define CALI_DATA_PATH "/sys/class/qvtc_sensorhub/sensor_hub/calibrator_data"

namespace {

// Ids that save_result takes with the result. The automatic and the manual proximity calibration
// share 54, and both accelerometer paths share 51.
const uint8_t kCaseAcc = 51;
const uint8_t kCaseGyro = 52;
const uint8_t kCaseMag = 53;
const uint8_t kCaseProximity = 54;

// Sensor codes of the calibration commands.
const int kCodeAcc = 1;
// The codes follow another order than the case ids: magnetic is 2 and gyroscope 4, while their
// cases are 53 and 52, so neither can be worked out from the other.
const int kCodeMag = 2;
const int kCodeGyro = 4;
const int kCodeProximity = 8;
// Command steps, and the data answers that mean: go on to step 3, success.
const int kStepStart = 0;
const int kStepCali = 1;
const int kStepCommit = 3;
const int kDataAfterCali = 2;
const int kDataSuccess = 0;
// Manual proximity calibration: the distance codes of 3 cm and 5 cm.
const int kDistance3cm = 5;
const int kDistance5cm = 6;

const int kInfoRow = 2;
const int kDataReadMax = 128;
const int kCmdSize = 32;
const int kAtCmdSize = 64;
// The reply buffer: 64 bytes, or what a module may write if that is more.
const int kAtReplyMin = 64;
const int kAtReplySize = kAtReplyMin > MODULE_RSP_SIZE ? kAtReplyMin : MODULE_RSP_SIZE;
const unsigned kPollEvents = 16;
const unsigned kValuePauseUs = 2000;
const unsigned kCaliWaitS = 4;
const unsigned kShownS = 1;
const unsigned kAccClosingPauseUs = 500 * 1000;
const unsigned kExternInfoS = 1;
const unsigned kExternStepS = 2;
const int kValueText = 64;

const char* const kLightName = "Light Sensor";
const char* const kProximityName = "Proximity Sensor";

// Results of a run.
const char kUnfinished = 0;
const char kSuccess = 1;
const char kFailure = 2;

// ---- Command and data files. ----

void write_step(int step, int code, bool with_one) {
  // Step 1 for the gyroscope becomes "1 4 1", or "1 4" without the trailing one. A failed write is
  // logged and not passed on; callers decide by the data file alone.
  char cmd[kCmdSize];
  if (with_one) {
    snprintf(cmd, sizeof cmd, "%d %d 1", step, code);
  } else {
    snprintf(cmd, sizeof cmd, "%d %d", step, code);
  }
  int ret = SenCaliCmd(cmd);
  FACTORY_LOGD("%s: sensor cali cmd write:%s, ret = %d\n", cmd, ret);
}

// What a read of the data file gave.
enum cali_data {
  kDataUnopened,   // the file cannot be opened
  kDataEmpty,      // nothing could be read
  kDataNotNumber,  // text without a number that fits an int
  kDataNumber,     // a number, in *value
};

cali_data read_cali_data(int* value) {
  int fd = open(CALI_DATA_PATH, O_RDONLY);
  if (fd < 0) {
    FACTORY_LOGE("%s: open sensor cali data: %s faild[%d][%s][%d]\n", CALI_DATA_PATH);
    return kDataUnopened;
  }
  // At most kDataReadMax bytes, always terminated.
  char text[kDataReadMax + 1] = {0};
  ssize_t n = read(fd, text, kDataReadMax);
  close(fd);
  if (n <= 0) {
    FACTORY_LOGE("%s: mmitest [fp:%d] read calibrator_data length error[%d][%s][%d]\n", fd);
    return kDataEmpty;
  }
  text[n] = '\0';
  if (!driver_parse_int(text, value)) {
    FACTORY_LOGD("%s: calibrator_data = %s; not a number\n", text);
    return kDataNotNumber;
  }
  FACTORY_LOGD("%s: calibrator_data = %s; %d\n", text, *value);
  return kDataNumber;
}

// Whether a read gave the number `expected`. Text without a number answers
// neither step, so it fails the calibration like any other answer would.
bool cali_data_is(cali_data got, int value, int expected) {
  return got == kDataNumber && value == expected;
}

// Steps 1 and 3 and their answers; `result` stays as it is when the data
// file gives nothing to read. Whether step 1 was answered with other than 2.
bool cali_decide(int code, bool with_one, char* result) {
  int value = 0;
  write_step(kStepCali, code, with_one);
  cali_data got = read_cali_data(&value);
  if (got == kDataUnopened) *result = kFailure;
  if (got == kDataUnopened || got == kDataEmpty) return false;
  if (!cali_data_is(got, value, kDataAfterCali)) {
    *result = kFailure;
    return true;
  }
  write_step(kStepCommit, code, with_one);
  got = read_cali_data(&value);
  if (got == kDataEmpty) return false;
  *result = cali_data_is(got, value, kDataSuccess) ? kSuccess : kFailure;
  return false;
}

// ---- Screens. ----

// The opening: title, info rows and, while the service is not loaded, its
// loading. The row after them; *loaded tells whether the service is there.
int cali_opening(const char* title, const char* sensor_line, bool* loaded) {
  int row = sensor_item_opening(title, sensor_line);
  *loaded = senloaded >= 0;
  return row;
}

int show_open_failed(int row) {
  ui_set_color(CL_RED);
  row = ui_show_text(row, 0, "Open Sensor Failed!!");
  gr_flip();
  return row;
}

void show_cali_result(int row, char result) {
  if (result == kFailure) {
    ui_set_color(CL_RED);
    ui_show_text(row, 0, "Sensor Cali Failed!");
  } else if (result == kSuccess) {
    ui_set_color(CL_GREEN);
    ui_show_text(row, 0, "Sensor Cali Success!");
  } else {
    ui_set_color(CL_WHITE);
    ui_show_text(row, 0, "Sensor Cali Unfinish!");
  }
  gr_flip();
}

// ---- Accelerometer, gyroscope and magnetic sensor. ----

struct cali_run {
  int index;
  int type;
  int value_row;
  const char* const* labels;
  std::atomic<char> run;
};

cali_run s_cali;
sensor_worker s_cali_worker = SENSOR_WORKER_INIT;

const char* const kAxisLabels[3] = {"X-axis:", "Y-axis:", "Z-axis:"};
const char* const kOrientationLabels[3] = {"Azimuth:", "Pitch:", "Roll:"};

void* cali_values_thread(void* arg) {
  sensors_event_t events[kPollEvents];
  while (s_cali.run) {
    int n = sensor_poll(events, kPollEvents);
    // Negative means no service or an error from it, and polling on would loop without values.
    // Zero events just lead to another look at run.
    if (n < 0) break;
    for (int i = 0; i < n; ++i) {
      // A poll can deliver events of other enabled sensors too; drawn here, their numbers would
      // stand under the wrong labels.
      if (events[i].type != s_cali.type) continue;
      ui_clear_rows(s_cali.value_row, 3);
      ui_set_color(CL_GREEN);
      int row = s_cali.value_row;
      for (int axis = 0; axis < 3; ++axis) {
        char text[kValueText];
        // One decimal in a width of five: 9.81 is drawn as "  9.8".
        snprintf(text, sizeof text, "%s %5.1f", s_cali.labels[axis],
                 static_cast<double>(events[i].data[axis]));
        row = ui_show_text(row, 0, text);
      }
      gr_flip();
      usleep(kValuePauseUs);
    }
  }
  // Both ways out of the loop, run cleared or a failed poll, come through here, so the end is
  // reported in either case.
  sensor_worker_done(static_cast<sensor_worker*>(arg));
  return nullptr;
}

// Three names for one body: the sensor type and the labels come from s_cali, not from the function
// chosen.
void* asensorcali_thread(void* arg) { return cali_values_thread(arg); }
void* gsensorcali_thread(void* arg) { return cali_values_thread(arg); }
void* msensorcali_thread(void* arg) { return cali_values_thread(arg); }

struct cali_item {
  uint8_t id;
  const char* title;
  // Index into sensor_names; the name found there is searched for in the sensor list.
  int slot;
  int code;
  const char* prompt;
  const char* const* labels;
  void* (*body)(void*);
  bool magnetic;
};

char cali_sensor_run(const cali_item& item) {
  // Only cali_decide changes this, so a sensor that cannot be opened shows the open failure
  // followed by "Unfinish", and 0 is saved.
  char result = kUnfinished;
  const char* name = sensor_names[item.slot];
  bool loaded = false;
  int row = cali_opening(item.title, name, &loaded);
  int last_row = row;
  if (!loaded) {
    last_row = show_open_failed(row);
    sleep(kShownS);
  } else {
    ui_set_color(CL_GREEN);
    s_cali.value_row = ui_show_text(row, 0, item.prompt);
    // Keeps the closing texts clear of the worker's rows: with value_row 5 the axes take rows 5 to
    // 7 and the result goes to row 8.
    last_row = s_cali.value_row + 3;
    gr_flip();
    write_step(kStepStart, item.code, true);
    s_cali.index = sensor_enable(name);
    if (s_cali.index < 0) {
      last_row = show_open_failed(s_cali.value_row);
    } else {
      // Type, labels and run have to be in place before the worker starts: it reads them at once
      // and would leave its loop straight away on a run of 0.
      s_cali.type = sensor_type_of(s_cali.index);
      s_cali.labels = item.labels;
      s_cali.run = 1;
      sensor_worker_start(&s_cali_worker, item.body);
      sleep(kCaliWaitS);
      bool refused = cali_decide(item.code, true, &result);
      if (refused && item.magnetic) {
        ui_set_color(CL_RED);
        last_row = ui_show_text(last_row, 0, "Please Import Cali Data or Recali again!");
      }
    }
  }
  // Cleared before the stop so that the worker can leave its loop. The failed paths pass here as
  // well, without having started a worker.
  s_cali.run = 0;
  sensor_worker_stop(&s_cali_worker, 0, &s_cali.index, 1);
  show_cali_result(last_row, result);
  sleep(kShownS);
  // Looks the name up again, so it needs no index and switches nothing when the list has no such
  // sensor.
  sensor_disable(name);
  gr_flip();
  save_result(item.id, result);
  return result;
}

// ---- Proximity sensor. ----

struct proximity_cali {
  int index;       // the enabled proximity sensor, -1 when none
  int row;         // where the next text goes
  int show_row;    // the automatic calibration's state row
  std::atomic<char> run;
  // Used by the manual calibration; between a key press and the hub's answer it holds the key's
  // value instead of a result.
  char result;
};

proximity_cali s_pro = {-1, 0, 0, 0, 0};
// The last distance the automatic calibration read, kept from run to run.
float s_pro_distance = 1.0f;
sensor_worker s_pro_worker = SENSOR_WORKER_INIT;

void prosensor_show() {
  ui_clear_rows(s_pro.show_row, 1);
  ui_set_color(CL_GREEN);
  // Exactly 0 counts as near. In the first run the initial 1.0 shows "Far" until an event brings
  // another distance.
  ui_show_text(s_pro.show_row, 0,
               s_pro_distance == 0 ? "Proximity Sensor Near" : "Proximity Sensor Far");
  gr_flip();
}

int prosensor_enable() {
  // The 5 cm pass finds the index set by the 3 cm pass and leaves the sensors as they are. After a
  // failed attempt the index is still negative, so a later call tries again.
  if (s_pro.index < 0) {
    sensor_enable(kLightName);
    s_pro.index = sensor_enable(kProximityName);
  }
  return s_pro.index;
}

int prosensor_disable() {
  sensor_disable(kProximityName);
  int light = sensor_disable(kLightName);
  if (light < 0) FACTORY_LOGE("%s: disable prosensor failed, ID = %d[%d][%s][%d]\n", light);
  int index = s_pro.index;
  // Without this reset the next prosensor_enable would take the sensors for enabled and calibrate
  // with them switched off.
  s_pro.index = -1;
  return index;
}

void* prosensorcali_auto_thread(void* arg) {
  int type = sensor_type_of(s_pro.index);
  prosensor_show();
  sensors_event_t events[kPollEvents];
  while (s_pro.run) {
    int n = sensor_poll(events, kPollEvents);
    if (n < 0) break;
    for (int i = 0; i < n; ++i) {
      // Repeated distances are dropped to spare a redraw; the exact comparison suits this because
      // the stored value is a copy of an earlier reading.
      if (events[i].type != type || events[i].data[0] == s_pro_distance) continue;
      s_pro_distance = events[i].data[0];
      prosensor_show();
    }
  }
  sensor_worker_done(static_cast<sensor_worker*>(arg));
  return nullptr;
}

// One distance of the manual calibration.
void prosensor_cali(int distance) {
  char cmd[kCmdSize];
  // The distance code takes the place of the trailing one: "0 8 5" for 3 cm and "0 8 6" for 5 cm.
  snprintf(cmd, sizeof cmd, "%d %d %d", kStepStart, kCodeProximity, distance);
  int ret = SenCaliCmd(cmd);
  FACTORY_LOGD("%s: sensor cali cmd write:%s, ret = %d\n", cmd, ret);
  if (prosensor_enable() < 0) {
    s_pro.row = show_open_failed(s_pro.row);
    s_pro.result = kFailure;
    sleep(kShownS);
    return;
  }
  ui_set_color(CL_WHITE);
  s_pro.row = ui_show_text(s_pro.row, 0, "Sensor on Cali, Please Wait...");
  gr_flip();
  sleep(kCaliWaitS);
  // Sends "1 8" and, after an answer of 2, "3 8". If the data file gives nothing to read,
  // s_pro.result keeps the Start key's value from wait_for_start.
  cali_decide(kCodeProximity, false, &s_pro.result);
}

// Shows a shelter prompt and waits for Start (the pass key does nothing);
// whether Start was pressed. Any other key's value becomes the result.
bool wait_for_start(const char* prompt) {
  ui_set_color(CL_GREEN);
  s_pro.row = ui_show_text(s_pro.row, 0, prompt);
  gr_flip();
  int key;
  do {
    key = ui_handle_button(nullptr, "Start", nullptr);
  } while (key == BUTTON_PASS);
  s_pro.result = static_cast<char>(key);
  return key == BUTTON_NEXT;
}

void* prosensorcali_thread(void* arg) {
  if (wait_for_start("Put Shelter 3cm away from the Sensor, and Press Start Button")) {
    prosensor_cali(kDistance3cm);
    // A failure at 3 cm ends the run. A success is not remembered, because the second prompt
    // overwrites s_pro.result with the pressed key: the final result comes from the 5 cm pass or
    // from the key that declined it.
    if (s_pro.result != kFailure) {
      ui_clear_rows(s_pro.row, 1);
      if (wait_for_start("Put Shelter 5cm away from the Sensor, and Press Start Button")) {
        prosensor_cali(kDistance5cm);
      }
    }
  }
  sensor_worker_done(static_cast<sensor_worker*>(arg));
  return nullptr;
}

// The result byte of a run as save_result and the screen take it.
char run_result(char result) {
  // The worker may leave a key's value here; whatever is neither 1 nor 2 becomes 0.
  return result == kSuccess || result == kFailure ? result : kUnfinished;
}

}  // namespace

int SenCaliCmd(const char* text) {
  if (text == nullptr) return -1;
  int fd = open(CALI_CMD_PATH, O_WRONLY | O_NONBLOCK);
  if (fd < 0) {
    FACTORY_LOGE("%s: open %s failed[%d][%s][%d]\n", CALI_CMD_PATH);
    return -1;
  }
  size_t len = strlen(text);
  ssize_t ret = write(fd, text, len);
  close(fd);
  // A partial write counts as a failure, just like -1; the rest is not sent in a second write.
  if (ret != static_cast<ssize_t>(len)) {
    FACTORY_LOGD("%s: cali_write_cmd ret is %d, byte is %d\n", static_cast<int>(ret),
                 static_cast<int>(len));
    return -1;
  }
  return 0;
}

int do_cali_work() {
  char cmd[kAtCmdSize];
  char reply[kAtReplySize];
  memset(reply, 0, sizeof reply);
  int len = snprintf(cmd, sizeof cmd, MODULE_CMD_SENSOR_CALI_FMT, MODULE_CMD_SENSOR_CALI, 1, 0, 2);
  if (len < 0 || len >= static_cast<int>(sizeof cmd)) return -1;
  int ret = chnl_send(CHNL_AT, cmd, len, reply, static_cast<int>(sizeof reply));
  reply[sizeof reply - 1] = '\0';
  FACTORY_LOGD("%s: %s answered %d: %s\n", cmd, ret, reply);
  // The reply is all a module tells: one holding the final result code ERROR
  // ("ERROR", "+CME ERROR: n"), matched as the modem channels match it, is a
  // failed calibration.
  if (strstr(reply, AT_RSP_ERROR) != nullptr) return -1;
  return ret;
}

int cali_asensor_start_extern() {
  ui_fill_locked();
  ui_show_title("> Acceler Cali");
  ui_clear_rows(kInfoRow, 2);
  ui_set_color(CL_WHITE);
  int row = ui_show_text(kInfoRow, 0, "The Info of the Sensor:");
  row = ui_show_text(row, 0, "Accelerometer Sensor");
  gr_flip();
  sleep(kExternInfoS);
  ui_set_color(CL_GREEN);
  row = ui_show_text(row, 0, "Put Phone on the Level, Acceler Caling...");
  gr_flip();
  sleep(kExternStepS);
  // The module does the whole calibration in this call, without the sensor service or the hub's
  // files. 0 is success and any other value failure, so this path does not save an unfinished
  // result.
  int ret = do_cali_work();
  sleep(kExternStepS);
  char result = ret == 0 ? kSuccess : kFailure;
  show_cali_result(row, result);
  sleep(kExternStepS);
  save_result(kCaseAcc, result);
  return result;
}

int cali_asensor_start() {
  if (chnl_is_support(MODULE_CMD_SENSOR_CALI_SUPPORT)) return cali_asensor_start_extern();
  static const cali_item item = {kCaseAcc,  "> Acceler Cali", SENSOR_ACC, kCodeAcc,
                                 "Put Phone on the Level, Acceler Caling...",
                                 kAxisLabels, asensorcali_thread, false};
  char result = cali_sensor_run(item);
  usleep(kAccClosingPauseUs);
  return result;
}

int cali_gsensor_start() {
  // The gyroscope, despite the g in the name: its commands are "0 4 1", "1 4 1" and "3 4 1".
  static const cali_item item = {kCaseGyro, "> Gyroscope Cali", SENSOR_GYROSCOPE, kCodeGyro,
                                 "Put Phone on the Level, Gyroscope Caling...",
                                 kAxisLabels, gsensorcali_thread, false};
  return cali_sensor_run(item);
}

int cali_msensor_start() {
  static const cali_item item = {kCaseMag, "> Magnetic Cali", SENSOR_MAGNETIC, kCodeMag,
                                 "Reading Magnetic Cali data...", kOrientationLabels,
                                 msensorcali_thread, true};
  return cali_sensor_run(item);
}

int cali_auto_prosensor_start() {
  char result = kUnfinished;
  bool loaded = false;
  int row = cali_opening("> Proximity Auto Cali", kProximityName, &loaded);
  int last_row = row;
  // Set before the paths part, so that sensor_worker_stop gets -1 and not an old index when no
  // sensor was enabled.
  s_pro.index = -1;
  if (!loaded) {
    last_row = show_open_failed(row);
    sleep(kShownS);
  } else {
    ui_set_color(CL_GREEN);
    s_pro.show_row = ui_show_text(row, 0, "Put Phone on the Level without shelter");
    // Leaves one row for the near or far text that the worker redraws.
    last_row = s_pro.show_row + 1;
    gr_flip();
    write_step(kStepStart, kCodeProximity, true);
    // The light sensor is switched on along with the proximity sensor, but its index is ignored: a
    // missing light sensor does not stop the calibration.
    sensor_enable(kLightName);
    s_pro.index = sensor_enable(kProximityName);
    if (s_pro.index < 0) {
      last_row = show_open_failed(s_pro.show_row);
    } else {
      s_pro.run = 1;
      sensor_worker_start(&s_pro_worker, prosensorcali_auto_thread);
      sleep(kCaliWaitS);
      cali_decide(kCodeProximity, true, &result);
    }
  }
  s_pro.run = 0;
  sensor_worker_stop(&s_pro_worker, 0, &s_pro.index, 1);
  show_cali_result(last_row, result);
  sleep(kShownS);
  sensor_disable(kProximityName);
  sensor_disable(kLightName);
  s_pro.index = -1;
  save_result(kCaseProximity, result);
  return result;
}

int cali_prosensor_start() {
  bool loaded = false;
  // Stays the result when the service is not loaded or the worker does not start.
  s_pro.result = kUnfinished;
  s_pro.row = cali_opening("> Proximity Manual Cali", kProximityName, &loaded);
  gr_flip();
  if (!loaded) {
    s_pro.row = show_open_failed(s_pro.row);
    sleep(kShownS);
  } else if (sensor_worker_start(&s_pro_worker, prosensorcali_thread) == 0) {
    // The worker waits for the operator itself: it ends when they answer.
    sensor_worker_stop(&s_pro_worker, INT32_MAX, nullptr, 0);
  }
  // Read after sensor_worker_stop, because the worker writes both the result and the row while it
  // runs.
  char result = run_result(s_pro.result);
  ui_clear_rows(s_pro.row, 2);
  show_cali_result(s_pro.row, result);
  sleep(kShownS);
  prosensor_disable();
  save_result(kCaseProximity, result);
  return result;
}
