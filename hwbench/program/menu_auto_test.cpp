// The automatic sequences (board and whole phone): every supported item in
// table order, the background pre-tests with their report, and the retest of
// failed items.
#include <pthread.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "program/menu.h"
#include "results/result.h"
#include "ui/ui.h"

#define MULTI_REPORT_FIRST_ROW 3
#define MULTI_REPORT_TEXT_SIZE 128
#define MULTI_REPORT_PAUSE_S 1

// A test's return value doubles as the operator's wish to stop: these two buttons end a sequence
// or a retest round, while other values let it go on.
static bool stops_sequence(int result) {
  return result == BUTTON_NEXT || result == BUTTON_VOLUME_UP;
}

static bool is_pretest_item(uint8_t id) {
  for (const menu_info& row : multi_test_item) {
    if (row.id == id) return true;
  }
  return false;
}

void* test_gps_open(void*) {
  if (test_case_support(CASE_ID_GPS)) {
    int ret = gpsOpen();
    if (ret < 0) FACTORY_LOGE("%s: gps open error = %d[%d][%s][%d]\n", ret);
  }
  return nullptr;
}

// Both scans are started from one thread, WiFi before Bluetooth, so the Bluetooth start waits
// until the WiFi call has returned.
void* eng_bt_wifi_start(void*) {
  FACTORY_LOGD("%s: ==== eng_bt_wifi_start ====\n");
  if (test_case_support(CASE_ID_WIFI)) eng_wifi_scan_start();
  if (test_case_support(CASE_ID_BT)) eng_bt_scan_start();
  FACTORY_LOGD("%s: ==== eng_bt_wifi_end ====\n");
  return nullptr;
}

// A detached thread cannot be joined, so the caller learns only whether it started, not when it
// ends; whatever arg points to must outlive the body's use of it. The attributes can be destroyed
// right after the start without touching the thread.
int eng_start_detached(void* (*body)(void*), void* arg) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, body, arg);
  pthread_attr_destroy(&attr);
  return err;
}

// Starts a background pre-test thread; a failure is logged.
static void start_pretest_thread(void* (*body)(void*), const char* name) {
  int err = eng_start_detached(body, nullptr);
  if (err != 0) {
    // pthread_create returns its error number and does not set errno, so it is copied there for
    // the log line that follows.
    errno = err;
    FACTORY_LOGE("%s: mmitest create %s thread failed.[%d][%s][%d]\n", name);
  }
}

void show_multi_test_result() {
  ui_fill_locked();
  ui_show_title("> Multi Test Report");
  // Shows the title before the pre-test functions below are called; their lines appear together at
  // the second flip.
  gr_flip();
  int row = MULTI_REPORT_FIRST_ROW;
  for (const menu_info& item : multi_test_item) {
    if (!test_case_support(item.id)) continue;
    bool pass = item.func() == RESULT_PASS;
    ui_set_color(pass ? CL_GREEN : CL_RED);
    // Named as in the sequence, without the leading mark.
    const char* title = item.title;
    for (const menu_info& seq : menu_auto_test) {
      if (seq.id == item.id) {
        title = seq.title;
        break;
      }
    }
    char text[MULTI_REPORT_TEXT_SIZE];
    snprintf(text, sizeof text, "%s: %s", title + 1, pass ? "PASS" : "FAIL");
    row = ui_show_text(row, 0, text);
  }
  gr_flip();
  sleep(MULTI_REPORT_PAUSE_S);
}

// Makes one pass, so an item that fails again is not repeated. The rows come from the sequence's
// own list, so a failed background item gets its full test here and not its pre-test function.
void fail_retest(const menu_info* list, int count) {
  for (int i = 0; i < count; ++i) {
    if (result_of(list[i].id) != RESULT_FAIL || list[i].func == nullptr) continue;
    if (stops_sequence(list[i].func())) return;
  }
}

// One automatic sequence; `board` picks the board image and leaves out the
// display test. `name` leads its log lines.
static int run_auto_test(const char* name, uint8_t board) {
  start_pretest_thread(test_gps_open, "test_gps_open");
  start_pretest_thread(eng_bt_wifi_start, "eng_bt_wifi_start");
  pcba_phone = board;

  menu_info list[MENU_AUTO_TEST_ROWS] = {};
  int count = 0;
  // Row 0 is the display test, so a board run starts at row 1 and collects at most 29 items.
  for (int i = board ? 1 : 0; i < MENU_AUTO_TEST_ROWS; ++i) {
    if (!test_case_support(menu_auto_test[i].id)) continue;
    list[count] = menu_auto_test[i];
    FACTORY_LOGD_AS(name, "%s: mmitest pmenu[%d].title=%s\n", count, list[count].title);
    ++count;
  }

  for (int i = 0; i < count; ++i) {
    // The pre-test threads cover these; their report follows the sequence.
    if (is_pretest_item(list[i].id)) {
      FACTORY_LOGD_AS(name, "%s: mmitest break, id=%d\n", list[i].id);
      continue;
    }
    if (list[i].func == nullptr) continue;
    FACTORY_LOGD_AS(name, "%s: mmitest Do id=%d\n", list[i].id);
    int result = menu_run_timed(name, &list[i]);
    gr_color(0, 0, 0, 255);
    gr_clear();
    // Stopping early saves what has been tested so far and skips both the report and the offer to
    // retest.
    if (stops_sequence(result)) {
      write_current_result();
      return 0;
    }
  }

  show_multi_test_result();
  gpsClose();
  // The retest runs before the final write_current_result, so results it changes are part of what
  // is saved.
  if (ui_handle_button(nullptr, "Retest Fail", "Back") == BUTTON_NEXT) {
    FACTORY_LOGD_AS(name, "%s: mmitest retest fail cases!\n");
    fail_retest(list, count);
  }
  write_current_result();
  return 0;
}

int PCBA_auto_all_test() { return run_auto_test(__func__, 1); }

int auto_all_test() { return run_auto_test(__func__, 0); }
