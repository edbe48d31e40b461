// The GPS item: opens the receiver through the "gps" hardware module, starts a
// search and passes once enough satellites are received, one of them strongly;
// a watcher thread decides and presses the key for the operator. The automatic
// sequences open the receiver on their pre-test thread (gpsOpen/gpsClose).
#include <hardware/gps.h>
#include <hardware/hardware.h>
#include <hardware_legacy/power.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "results/result.h"
#include "ui/ui.h"

// Keeps one GPS interface for the life of the process and starts and stops it through gpsOpen and
// gpsClose. Satellite reports arrive by callback and are stored under gps_sv_lock; the watcher
// thread reads them about once a second, draws them and pushes a pass or fail key, for which
// test_gps_start waits on the calling thread. The pre-test path has no watcher: it opens the
// receiver and later judges the last satellite count alone.
#define GPS_CASE_ID 23
#define GPS_WAKE_LOCK_NAME "gps_native_test"
#define GPS_OUT_FILE "data/gps_outdirfile.txt"  // relative to the working folder
#define GPS_PASS_SATELLITES 4                   // satellites a pass needs
#define GPS_PASS_CN0 34                         // one must be received above this (dB-Hz)
#define GPS_TIME_LIMIT_S 31                     // the search fails after this
// One less than the limit, so the display can get down to 0 before the search is failed.
#define GPS_COUNTDOWN_S 30                      // seconds shown to the operator
#define GPS_INIT_SETTLE_S 1
#define GPS_WATCH_START_US (10 * 1000)
#define GPS_PASS_PAUSE_S 3
#define GPS_FAIL_PAUSE_S 1
#define GPS_RESULT_PAUSE_US (500 * 1000)
#define GPS_RESULT_ROW 4
#define GPS_TEXT_SIZE 64

enum { GPS_SHOW_FAIL = 0, GPS_SHOW_PASS = 1, GPS_SHOW_PROGRESS = 2 };

// Serialises gpsOpen and gpsClose: the sequence may close the receiver while its
// pre-test thread is still opening it.
static pthread_mutex_t gps_open_lock = PTHREAD_MUTEX_INITIALIZER;
static const GpsInterface* sGpsIntrfc;
static bool gps_enabled;
static int sPreTest;
// Set by the item, read by an open on a sequence's pre-test thread.
static std::atomic<time_t> gOpenTime;
static int gps_countdown;
static std::atomic<int> gps_run;

// The last satellite report, written on the module's thread and read by the
// watcher and the pre-test (sPreTest, its count, is guarded by the same lock);
// counts are clamped to the list the report can hold.
static pthread_mutex_t gps_sv_lock = PTHREAD_MUTEX_INITIALIZER;
static int gps_sv_num;
// Count of the report before the last one, which tells the drawing code how many old rows to
// clear.
static int gps_sv_prev_num;
static int gps_sv_cn0[GNSS_MAX_SVS];

// The callbacks this test has no use for; they stay as empty functions so that their slots in the
// table are not null.
static void gps_location_cb(GpsLocation*) {}
static void gps_status_cb(GpsStatus*) {}
static void gps_sv_status_cb(GpsSvStatus*) {}
static void gps_nmea_cb(GpsUtcTime, const char*, int) {}
static void gps_set_capabilities_cb(uint32_t) {}
static void gps_request_utc_time_cb() {}
static void gps_set_system_info_cb(const GnssSystemInfo*) {}

// Acquire and release must use the same name, or the lock taken here would stay held.
static void gps_acquire_wakelock_cb() { acquire_wake_lock(PARTIAL_WAKE_LOCK, GPS_WAKE_LOCK_NAME); }
static void gps_release_wakelock_cb() { release_wake_lock(GPS_WAKE_LOCK_NAME); }

// Carries the module's function and argument into the new thread. It lives on the heap because
// gps_create_thread_cb may return before the thread reads it.
struct gps_thread_start {
  void (*start)(void*);
  void* arg;
};

static void* gps_thread_body(void* data) {
  // Copied and freed first, since the module's function may run for a long time or not return.
  gps_thread_start start = *static_cast<gps_thread_start*>(data);
  free(data);
  start.start(start.arg);
  return nullptr;
}

// Adapts the module's void function to the signature pthread_create wants. Once the thread is
// created it owns the record; if creation fails, the record is freed here and 0 is returned.
static pthread_t gps_create_thread_cb(const char* name, void (*start)(void*), void* arg) {
  FACTORY_LOGD("%s: %s called\n\n", name != nullptr ? name : "");
  pthread_t thread = 0;
  auto* data = static_cast<gps_thread_start*>(malloc(sizeof(gps_thread_start)));
  if (data == nullptr) return thread;
  data->start = start;
  data->arg = arg;
  if (pthread_create(&thread, nullptr, gps_thread_body, data) != 0) {
    free(data);
    return 0;
  }
  // Nothing here joins the module's threads, so they are detached to release their resources when
  // they end.
  pthread_detach(thread);
  return thread;
}

static void gnss_sv_status_callback_test(GnssSvStatus* status) {
  FACTORY_LOGD("%s: mmitest GnssSvStatus\n");
  if (status == nullptr) return;
  int num = status->num_svs;
  if (num < 0) num = 0;
  if (num > GNSS_MAX_SVS) num = GNSS_MAX_SVS;
  pthread_mutex_lock(&gps_sv_lock);
  gps_sv_prev_num = gps_sv_num;
  sPreTest = num;
  gps_sv_num = num;
  FACTORY_LOGD("%s: gps callback: sPreTest = %d\n", num);
  for (int i = 0; i < num; ++i) gps_sv_cn0[i] = static_cast<int>(status->gnss_sv_list[i].c_n0_dbhz);
  pthread_mutex_unlock(&gps_sv_lock);
}

// Filled by position, so the order must follow the fields of GpsCallbacks, with the structure's
// size first.
static GpsCallbacks sGpsCallbacks = {
    sizeof(GpsCallbacks),    gps_location_cb,         gps_status_cb,
    gps_sv_status_cb,        gps_nmea_cb,             gps_set_capabilities_cb,
    gps_acquire_wakelock_cb, gps_release_wakelock_cb, gps_create_thread_cb,
    gps_request_utc_time_cb, gps_set_system_info_cb,  gnss_sv_status_callback_test,
};

// Gets the module, its device and the GPS interface, and initialises it.
static int gps_load_interface() {
  const hw_module_t* module = nullptr;
  hw_device_t* device = nullptr;
  // Each test guards the next one: the module is looked up, then its method table is checked, then
  // the device is opened.
  if (hw_get_module(GPS_HARDWARE_MODULE_ID, &module) != 0 || module == nullptr ||
      module->methods == nullptr ||
      module->methods->open(module, GPS_HARDWARE_MODULE_ID, &device) != 0 || device == nullptr) {
    FACTORY_LOGD("%s: mmitest call get_gps_interface() failed\n");
    return -1;
  }
  gps_device_t* gps_device = reinterpret_cast<gps_device_t*>(device);
  const GpsInterface* intrfc = gps_device->get_gps_interface(gps_device);
  if (intrfc == nullptr) {
    FACTORY_LOGD("%s: mmitest call get_gps_interface() failed\n");
    return -1;
  }
  if (intrfc->init(&sGpsCallbacks) != 0) {
    FACTORY_LOGD("%s: mmitest sGpsIntrfc->init(&sGpsCallbacks) failed\n");
    return -1;
  }
  // Stored only after init has succeeded, so a failed attempt leaves it null and the next gpsOpen
  // tries again.
  sGpsIntrfc = intrfc;
  sleep(GPS_INIT_SETTLE_S);
  return 0;
}

namespace {
// Holds gps_open_lock for a scope, so that each return of gpsOpen and gpsClose releases it.
// Copying is deleted because a copy would unlock a second time.
struct gps_open_guard {
  gps_open_guard() { pthread_mutex_lock(&gps_open_lock); }
  ~gps_open_guard() { pthread_mutex_unlock(&gps_open_lock); }
  gps_open_guard(const gps_open_guard&) = delete;
  gps_open_guard& operator=(const gps_open_guard&) = delete;
};
}  // namespace

int gpsOpen() {
  gps_open_guard guard;
  pthread_mutex_lock(&gps_sv_lock);
  sPreTest = 0;
  pthread_mutex_unlock(&gps_sv_lock);
  if (gps_enabled) {
    FACTORY_LOGD("%s: Gps is already enabled\n");
    return 0;
  }
  remove(GPS_OUT_FILE);
  system("rm /data/gps/log/*");
  if (sGpsIntrfc == nullptr && gps_load_interface() != 0) return -1;
  int ret = sGpsIntrfc->start();
  if (ret == 0) {
    FACTORY_LOGD("%s: mmitest sGpsIntrfc->start() success\n");
  } else {
    FACTORY_LOGD("%s: mmitest sGpsIntrfc->start() failed,ret = %d\n", ret);
  }
  FACTORY_LOGD("%s: mmitest gOpenTime=%ld\n", static_cast<long>(gOpenTime.load()));
  gps_enabled = true;
  pthread_mutex_lock(&gps_sv_lock);
  gps_sv_num = 0;
  pthread_mutex_unlock(&gps_sv_lock);
  return 0;
}

int gpsClose() {
  gps_open_guard guard;
  if (sGpsIntrfc != nullptr) {
    int ret = sGpsIntrfc->stop();
    FACTORY_LOGD("%s: sGpsIntrfc->stop() ret=%d\n", ret);
  }
  pthread_mutex_lock(&gps_sv_lock);
  gps_sv_num = 0;
  pthread_mutex_unlock(&gps_sv_lock);
  gps_enabled = false;
  return 0;
}

// Draws the state line, the satellite count and one row per satellite. The report is copied under
// the lock and drawn after it is released, so the module's callback does not wait for the screen.
static void gps_show_result(int kind) {
  int num;
  int prev_num;
  int cn0[GNSS_MAX_SVS];
  pthread_mutex_lock(&gps_sv_lock);
  num = gps_sv_num;
  prev_num = gps_sv_prev_num;
  memcpy(cn0, gps_sv_cn0, sizeof cn0);
  pthread_mutex_unlock(&gps_sv_lock);

  char text[GPS_TEXT_SIZE];
  ui_clear_rows(GPS_RESULT_ROW, 2);
  ui_set_color(CL_WHITE);
  switch (kind) {
    case GPS_SHOW_FAIL:
      snprintf(text, sizeof text, "Test Fail!");
      break;
    case GPS_SHOW_PASS:
      snprintf(text, sizeof text, "Test Pass!");
      break;
    case GPS_SHOW_PROGRESS:
      snprintf(text, sizeof text, "Searching... %ds left", gps_countdown);
      break;
    default:
      FACTORY_LOGD("%s: wrong show result\n");
      text[0] = '\0';
      break;
  }
  int row = ui_show_text(GPS_RESULT_ROW, 0, text);
  // Only the rows the screen has are cleared and drawn.
  int last_row = max_rows + 1;
  int first = GPS_RESULT_ROW + 1;
  // The count line plus one row for each satellite of the earlier report.
  int clear = prev_num + 1;
  // Cuts the clearing at the last row: with max_rows 20, last_row is 21, and 24 old satellites
  // would ask for 25 rows from row 5 but get 17, rows 5 to 21.
  if (first + clear > last_row + 1) clear = last_row + 1 - first;
  if (clear > 0) ui_clear_rows(first, clear);
  snprintf(text, sizeof text, "GPS NUM: %d", num);
  row = ui_show_text(first, 0, text);
  for (int i = 0; i < num && row <= last_row; ++i) {
    snprintf(text, sizeof text, "GPS SNR: %d", cn0[i]);
    row = ui_show_text(row, 0, text);
  }
  gr_flip();
}

// Four satellites at 20, 25, 30 and 35 pass; three at 40 do not, nor do four at 34.
static bool gps_caught_star() {
  bool strong = false;
  pthread_mutex_lock(&gps_sv_lock);
  if (gps_sv_num >= GPS_PASS_SATELLITES) {
    for (int i = 0; i < gps_sv_num; ++i) strong = strong || gps_sv_cn0[i] > GPS_PASS_CN0;
  }
  pthread_mutex_unlock(&gps_sv_lock);
  return strong;
}

// The verdict, shown only while it still decides the operator's wait.
static bool gps_give_verdict(int kind) {
  gr_screen_hold hold;
  if (!ui_verdict_commit(kind == GPS_SHOW_PASS ? RESULT_PASS : RESULT_FAIL)) return false;
  gps_show_result(kind);
  return true;
}

static void* processThread_show(void*) {
  gps_countdown = GPS_COUNTDOWN_S;
  while (gps_run) {
    time_t now = time(nullptr);
    time_t opened = gOpenTime;
    FACTORY_LOGD("%s: now_time = %ld, open_time=%ld\n", static_cast<long>(now),
                 static_cast<long>(opened));
    if (gps_caught_star()) {
      if (gps_give_verdict(GPS_SHOW_PASS)) {
        FACTORY_LOGD("%s: mmitest GPS Test PASS Catch the Star\n");
        sleep(GPS_PASS_PAUSE_S);
      }
      break;
    }
    if (now - opened >= GPS_TIME_LIMIT_S) {
      if (gps_give_verdict(GPS_SHOW_FAIL)) {
        FACTORY_LOGD("%s: mmitest GPS Test FAILED\n");
        sleep(GPS_FAIL_PAUSE_S);
      }
      break;
    }
    gps_show_result(GPS_SHOW_PROGRESS);
    FACTORY_LOGD("%s: mmitest GPS Testing ......\n");
    sleep(1);
    if (gps_countdown > 0) --gps_countdown;
  }
  return nullptr;
}

int test_gps_start() {
  ui_fill_locked();
  ui_show_title("> Test GPS");
  ui_set_color(CL_WHITE);
  ui_show_text(2, 0, "Wait Please...");
  gr_flip();

  int ret = gpsOpen();
  if (ret < 0) {
    FACTORY_LOGD("%s: gps open failed ret = %d\n", ret);
    return -1;
  }
  gOpenTime = time(nullptr);
  gps_run = 1;
  ui_verdict_open();
  pthread_t watcher;
  bool watching = pthread_create(&watcher, nullptr, processThread_show, nullptr) == 0;
  usleep(GPS_WATCH_START_US);

  int result = ui_handle_button("PASS", nullptr, "FAIL");

  gps_run = 0;
  if (watching) pthread_join(watcher, nullptr);
  ui_clear_key_queue();  // keys pressed after the answer
  gpsClose();
  save_result(GPS_CASE_ID, static_cast<char>(result));
  usleep(GPS_RESULT_PAUSE_US);
  return result;
}

int test_gps_pretest() {
  // The module's thread may still be reporting while the sequence collects.
  pthread_mutex_lock(&gps_sv_lock);
  int seen = sPreTest;
  pthread_mutex_unlock(&gps_sv_lock);
  FACTORY_LOGD("%s: pretest:sPreTest = %d\n", seen);
  int result = seen <= 0 ? RESULT_FAIL : RESULT_PASS;
  save_result(GPS_CASE_ID, static_cast<char>(result));
  return result;
}
