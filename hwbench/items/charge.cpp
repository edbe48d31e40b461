// The charge test: waits for a charger, shows the battery and charger readings and
// decides by itself from the charging current, measured by the charger (an average
// of the middle of 50 readings) or, with an external charger IC, by the fuel gauge
// with charging stopped and started again.
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/driver_number.h"
#include "items/eng_items.h"
#include "results/result.h"
#include "ui/ui.h"

// Readers of the power-supply files (0 or an empty text when unreadable or not a
// number that fits) and the switch of charging.
float charge_get_batvol();
float charge_get_chrvol();
int charge_get_chrcur(char* buf, int size);  // bytes read, -1 when unreadable
int charge_get_usbin();
int charge_get_acin();
int battery_current(int* current);  // 0, or -1 when the fuel gauge gives no number
void enable_charge();
void disable_charge();

namespace {

const uint8_t kChargeCase = 16;

const char kHealthPath[] = "/sys/class/power_supply/battery/health";
const char kBatteryVoltagePath[] = "/sys/class/power_supply/battery/real_time_voltage";
const char kChargerVoltagePath[] = "/sys/class/power_supply/battery/charger_voltage";
const char kCurrentPath[] = "/sys/class/power_supply/battery/real_time_current";
const char kUsbOnlinePath[] = "/sys/class/power_supply/usb/online";
const char kAcOnlinePath[] = "/sys/class/power_supply/ac/online";
const char kFuelGaugePath[] = "/sys/class/power_supply/qvtcfgu/fgu_current";
const char kStopChargePath[] = "/sys/class/power_supply/battery/stop_charge";

// Bytes read of each file.
const int kHealthSize = 32;
const int kCurrentSize = 32;
const int kNumberSize = 16;  // the decimal files, voltages among them

const double kMilliToUnit = 0.001;
// The charger's current: 50 readings, 10 us apart, of which the 11th to 40th
// smallest are averaged.
const int kCurrentReadings = 50;
const useconds_t kReadingGapMicros = 10;
const int kAverageFirst = 10;
const int kAverageCount = 30;
// Pass thresholds.
const int kMinAverageCurrent = 199;  // the average must be above it (200 mA or more)
const int kMinFuelGaugeCurrent = -40;
const int kMinCurrentRise = 300;
const float kBatteryFullVolts = 4.15f;

// Pauses of the worker (ms): the screen of a missing charger, and between the
// checks of a state that has not changed yet.
const useconds_t kNotChargingMs = 100;
const useconds_t kRecheckMs = 100;
const unsigned kFuelGaugeSettleS = 2;
const unsigned kResultShowS = 1;
const useconds_t kWorkerStartMs = 10;
const useconds_t kEndPauseMs = 500;

const int kScreenRow = 2;
const int kScreenRows = 5;

std::atomic<int> charge_run{0};
int charge_row = kScreenRow;

// The file's text into `buf` (terminated): the bytes read, or -1 when the file
// cannot be opened or gives no bytes.
int charge_read_text(const char* path, char* buf, int size) {
  buf[0] = '\0';
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t n = read(fd, buf, static_cast<size_t>(size - 1));
  close(fd);
  if (n <= 0) {
    buf[0] = '\0';
    return -1;
  }
  buf[n] = '\0';
  return static_cast<int>(n);
}

// The number of a decimal file; false when the file is unreadable or its text
// is no number that fits an int.
bool charge_read_number(const char* path, int* value) {
  char buf[kNumberSize];
  if (charge_read_text(path, buf, sizeof buf) < 0) return false;
  return driver_parse_int(buf, value);
}

// A decimal file; 0 when it gives no number.
int charge_read_int(const char* path) {
  int value = 0;
  if (!charge_read_number(path, &value)) return 0;
  return value;
}

float charge_read_volts(const char* path) {
  int millivolts = 0;
  if (!charge_read_number(path, &millivolts)) return 0;
  return static_cast<float>(millivolts * kMilliToUnit);
}

void charge_write_stop(const char* value) {
  int fd = open(kStopChargePath, O_WRONLY);
  if (fd < 0) {
    FACTORY_LOGE("%s: mmitest open %s failed![%d][%s][%d]\n", kStopChargePath);
    return;
  }
  // Written with its terminating NUL, as the driver expects.
  if (write(fd, value, strlen(value) + 1) < 0) {
    FACTORY_LOGE("%s: mmitest write %s failed![%d][%s][%d]\n", kStopChargePath);
  }
  close(fd);
}

int compare_ints(const void* a, const void* b) {
  int x = *static_cast<const int*>(a);
  int y = *static_cast<const int*>(b);
  return (x > y) - (x < y);
}

void charge_show(int color, const char* text) {
  ui_set_color(color);
  charge_row = ui_show_text(charge_row, 0, text);
}

// Ends the measurement with its result on the screen and the operator's wait,
// unless the operator answered first: then no verdict is shown.
void charge_finish(bool pass) {
  {
    gr_screen_hold hold;
    if (!ui_verdict_commit(pass ? RESULT_PASS : RESULT_FAIL)) return;
    charge_show(pass ? CL_GREEN : CL_RED, pass ? "Test Pass!" : "Test Fail!");
    gr_flip();
  }
  sleep(kResultShowS);
}

// Leaves when a healthy battery or a charger is found, or the run flag is cleared.
void charge_wait_for_charger() {
  while (charge_run) {
    char health[kHealthSize];
    charge_read_text(kHealthPath, health, sizeof health);
    if (strncmp(health, "Good", 4) == 0) return;
    if (charge_get_usbin() || charge_get_acin()) {
      enable_charge();
      pass_disabled = 0;
      return;
    }
    pass_disabled = 1;
    ui_set_color(CL_RED);
    ui_show_text(kScreenRow, 0, "Not in Charging!");
    gr_flip();
    usleep(kNotChargingMs * 1000);
    ui_clear_rows(kScreenRow, 1);
  }
}

// The averaged charger current; false (and logged) when a reading cannot be had
// or is no number.
bool charge_average_current(int* average) {
  int readings[kCurrentReadings];
  for (int i = 0; i < kCurrentReadings; i++) {
    char text[kCurrentSize];
    if (charge_get_chrcur(text, sizeof text) < 0 || !driver_parse_int(text, &readings[i])) {
      FACTORY_LOGE("%s: mmitest read %s failed![%d][%s][%d]\n", kCurrentPath);
      return false;
    }
    usleep(kReadingGapMicros);
  }
  qsort(readings, kCurrentReadings, sizeof readings[0], compare_ints);
  // Summed in 64 bits: 30 ints cannot overflow it, and their average fits an int.
  int64_t sum = 0;
  for (int i = kAverageFirst; i < kAverageFirst + kAverageCount; i++) sum += readings[i];
  *average = static_cast<int>(sum / kAverageCount);
  return true;
}

// One fuel-gauge reading shown at `row`; false (and logged) when unreadable.
bool charge_show_fuel_gauge(int row, int* current) {
  if (battery_current(current) < 0) {
    FACTORY_LOGE("%s: mmitest read %s failed![%d][%s][%d]\n", kFuelGaugePath);
    return false;
  }
  char text[64];
  snprintf(text, sizeof text, "%s%d %s", "Battery Charging Current:", *current, "mA");
  ui_clear_rows(row, 1);
  ui_set_color(CL_GREEN);
  charge_row = ui_show_text(row, 0, text);
  gr_flip();
  return true;
}

// External charger IC: the fuel gauge while charging, with charging stopped and
// with charging started again.
void charge_measure_external() {
  sleep(kFuelGaugeSettleS);
  int row = charge_row;
  int c1 = 0;
  if (!charge_show_fuel_gauge(row, &c1)) {
    disable_charge();
    charge_finish(false);
    return;
  }
  if (c1 >= kMinFuelGaugeCurrent) {
    charge_finish(true);
    disable_charge();
    return;
  }
  disable_charge();
  sleep(kFuelGaugeSettleS);
  int c2 = 0;
  bool readable = charge_show_fuel_gauge(row, &c2);
  enable_charge();
  sleep(kFuelGaugeSettleS);
  int c3 = 0;
  readable = readable && charge_show_fuel_gauge(row, &c3);
  disable_charge();
  if (!readable) {
    charge_finish(false);
    return;
  }
  // The rises in 64 bits: a difference of two ints can overflow an int.
  long long rise1 = static_cast<long long>(c1) - c2;
  long long rise2 = static_cast<long long>(c3) - c2;
  FACTORY_LOGD("%s: mmitest cur_diff1=%lld,cur_diff2=%lld\n", rise1, rise2);
  charge_finish(c3 > kMinFuelGaugeCurrent || (rise1 > kMinCurrentRise && rise2 > kMinCurrentRise));
}

void charge_measure_internal(int average, float battery) {
  char text[64];
  snprintf(text, sizeof text, "%s%d%s", "Charging Current:", average, "mA");
  charge_show(CL_WHITE, text);
  disable_charge();
  if (average > kMinAverageCurrent) {
    charge_finish(true);
    return;
  }
  if (battery >= kBatteryFullVolts) charge_show(CL_RED, "Battery is Full!");
  charge_finish(false);
}

void charge_not_charging() {
  charge_show(CL_RED, "Not in Charging!");
  gr_flip();
  // The state has to change before the next cycle can differ.
  usleep(kRecheckMs * 1000);
}

// One measuring cycle; true when it decided the result.
bool charge_cycle(bool* external) {
  ui_clear_rows(kScreenRow, kScreenRows);
  char text[64];
  float battery = charge_get_batvol();
  snprintf(text, sizeof text, "%s%.2f %s", "The Voltage of the Battery", battery, "V");
  charge_row = kScreenRow;
  charge_show(CL_WHITE, text);

  int usb = charge_get_usbin();
  int ac = charge_get_acin();
  if (usb == 1 || ac == 1) {
    pass_disabled = 0;
    enable_charge();
  } else {
    pass_disabled = 1;
  }

  char current[kCurrentSize];
  charge_get_chrcur(current, sizeof current);
  int average = 0;
  if (strstr(current, "ext charge ic") != nullptr) {
    *external = true;
  } else if (strstr(current, "discharging") != nullptr) {
    charge_not_charging();
    return false;
  } else if (!charge_average_current(&average)) {
    // An unreadable current is no reading of 0 mA: the measurement fails.
    disable_charge();
    charge_finish(false);
    return true;
  }
  if (pass_disabled) {
    charge_not_charging();
    return false;
  }

  charge_show(CL_GREEN, "In Charging...");
  gr_flip();
  snprintf(text, sizeof text, "%s%s", "Charging Type:", usb == 1 ? "USB" : "AC");
  charge_show(CL_WHITE, text);
  snprintf(text, sizeof text, "%s%.2f %s", "Charging Voltage:", charge_get_chrvol(), "V");
  charge_show(CL_WHITE, text);
  gr_flip();

  if (*external) {
    charge_measure_external();
  } else {
    charge_measure_internal(average, battery);
  }
  return true;
}

void* charge_thread(void*) {
  charge_wait_for_charger();
  usleep(kRecheckMs * 1000);
  bool external = false;
  while (charge_run) {
    if (charge_cycle(&external)) break;
  }
  return nullptr;
}

}  // namespace

float charge_get_batvol() { return charge_read_volts(kBatteryVoltagePath); }
float charge_get_chrvol() { return charge_read_volts(kChargerVoltagePath); }
int charge_get_chrcur(char* buf, int size) { return charge_read_text(kCurrentPath, buf, size); }
int charge_get_usbin() { return charge_read_int(kUsbOnlinePath); }
int charge_get_acin() { return charge_read_int(kAcOnlinePath); }

int battery_current(int* current) {
  *current = 0;
  // A gauge that gives no number is no reading of 0 mA.
  return charge_read_number(kFuelGaugePath, current) ? 0 : -1;
}

void enable_charge() { charge_write_stop("0"); }
void disable_charge() { charge_write_stop("1"); }

int test_charge_start() {
  ui_fill_locked();
  ui_show_title("> Test Charge");
  gr_flip();
  // Pass is refused until the worker has seen a charger.
  pass_disabled = 1;
  charge_run = 1;
  ui_verdict_open();
  pthread_t worker;
  bool started = pthread_create(&worker, nullptr, charge_thread, nullptr) == 0;
  usleep(kWorkerStartMs * 1000);
  int ret = ui_handle_button(nullptr, nullptr, "FAIL");
  charge_run = 0;
  if (started) pthread_join(worker, nullptr);
  save_result(kChargeCase, static_cast<char>(ret));
  pass_disabled = 0;
  usleep(kEndPauseMs * 1000);
  return ret;
}
