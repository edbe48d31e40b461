// The Bluetooth item: loads the "bluetooth" hardware module, switches the
// adapter on, makes it connectable and discoverable, runs one discovery and
// passes when a remote device was found. The automatic sequences run the same
// scan in the background (eng_bt_scan_start); the pre-test reads its list.
#include <hardware/bluetooth.h>
#include <hardware/hardware.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "modem/chnl_modem.h"
#include "results/result.h"
#include "ui/ui.h"

#define BT_CASE_ID 21
#define BT_MAX_DEVICES 10
#define BT_SHOWN_DEVICES 5
#define BT_ADDRESS_SIZE 6
#define BT_ADDRESS_TEXT_SIZE 40
#define BT_OPEN_WAIT_S 3        // for the adapter to come up
#define BT_DISCOVERY_WAIT_S 20  // for the discovery to stop
#define BT_DISABLE_WAIT_S 3     // for the adapter to go off
#define BT_DISCOVERY_PAUSE_S 1
#define BT_RESULT_PAUSE_S 1
#define BT_LIST_FIRST_ROW 4
#define BT_CLOCK_STEADY 1       // the wake alarm's clock (CLOCK_MONOTONIC)

// One found device. The raw address serves to recognise repeats, the text form goes to the screen
// and the log; the name is empty when the report carried none.
struct bt_device {
  uint8_t addr[BT_ADDRESS_SIZE];
  char addr_str[BT_ADDRESS_TEXT_SIZE];
  char name[BT_NAME_MAX];
};

// Set by the scan, read by the stack's callbacks.
static std::atomic<const bt_interface_t*> sBtInterface;
static std::atomic<int> bt_enabled;
// Claimed by the one scan that may run, whoever starts it (bt_claim_scan).
static std::atomic<int> bt_testing;
static std::atomic<int> bt_discovering;  // started and not yet stopped
// The status of the last HAL request, from the scan thread or the stack's callbacks.
static std::atomic<int> bt_last_status;

// The callbacks post these while the scan waits on them. They are posted only
// while bt_sems_live is set, under bt_sem_lock, so a late callback of the
// stack never reaches a destroyed semaphore.
static sem_t bt_state_sem;
// Posted when a discovery stops, whether by itself or by a cancel.
static sem_t bt_discovery_sem;
static pthread_mutex_t bt_sem_lock = PTHREAD_MUTEX_INITIALIZER;
static bool bt_sems_live;

// The device list, written by the device-found callback.
static pthread_mutex_t bt_list_lock = PTHREAD_MUTEX_INITIALIZER;
static bt_device bt_devices[BT_MAX_DEVICES];
// Entries 0 to bt_device_count - 1 are filled. Read and change it together with the array under
// bt_list_lock.
static int bt_device_count;

// The property below points at this byte, so both are static and outlive the request.
static uint8_t scan_enable = BT_SCAN_MODE_CONNECTABLE_DISCOVERABLE;
static bt_property_t scan_enable_property = {BT_PROPERTY_ADAPTER_SCAN_MODE, 1, &scan_enable};

// The wake alarm of the stack: one timer, made on first use. The stack sets
// alarms from its threads and from alarm callbacks, the scan disarms it at its
// end; bt_alarm_lock orders all of it. A fired alarm runs its callback without
// the lock, since the callback may set the next alarm, and is counted in
// bt_alarm_running so that the disarm can wait for it. Alarms are taken only
// while bt_alarm_open: from the stack's init to the disarm.
static pthread_mutex_t bt_alarm_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t bt_alarm_idle = PTHREAD_COND_INITIALIZER;
static bool bt_alarm_made;
static timer_t bt_alarm_timer;
static alarm_cb bt_alarm_callback;
static void* bt_alarm_data;
static bool bt_alarm_open;
static int bt_alarm_running;

// The lock is held across the post, so eng_bt_scan_start cannot destroy the semaphore between the
// test and the post.
static void bt_post(sem_t* sem) {
  pthread_mutex_lock(&bt_sem_lock);
  if (bt_sems_live) sem_post(sem);
  pthread_mutex_unlock(&bt_sem_lock);
}

// Records and logs the status of a request to the stack. The texts are indexed by status, so their
// order must follow the status values; negative values and those past the table are logged as
// unknown.
static void check_return_status(int status) {
  static const char* const kTexts[] = {
      "BT_STATUS_SUCCESS", "BT_STATUS_FAIL", "BT_STATUS_NOT_READY", "BT_STATUS_NOMEM",
      "BT_STATUS_BUSY",    "BT_STATUS_DONE", "BT_STATUS_UNSUPPORTED",
  };
  bt_last_status = status;
  if (status == BT_STATUS_SUCCESS) {
    FACTORY_LOGD("%s: mmitest HAL REQUEST SUCCESS\n");
    return;
  }
  const char* text = status > 0 && status < static_cast<int>(sizeof kTexts / sizeof kTexts[0])
                         ? kTexts[status]
                         : "unknown status code";
  FACTORY_LOGD("%s: mmitest HAL REQUEST FAILED status : %d (%s)\n", status, text);
}

static void adapter_state_changed(bt_state_t state) {
  if (state == BT_STATE_ON) {
    FACTORY_LOGD(
        "%s: mmitest :::::::::::::::state = BT_STATE_ON:::::::::::::::::::::::::::::::::\n");
    const bt_interface_t* bt = sBtInterface;
    if (bt != nullptr) bt->set_adapter_property(&scan_enable_property);
    bt_enabled = 1;
  } else {
    FACTORY_LOGD(
        "%s: adapter_state_changed mmitest :::::::::::::::state = "
        "BT_STATE_OFF::::::::::::::::::::::::::::::::\n");
    bt_enabled = 0;
  }
  bt_post(&bt_state_sem);
}

static void discovery_state_changed(bt_discovery_state_t state) {
  if (state == BT_DISCOVERY_STARTED) {
    FACTORY_LOGD("%s: mmitest BT Discovery State Changed: BT_DISCOVERY_STARTED\n");
  } else if (state == BT_DISCOVERY_STOPPED) {
    FACTORY_LOGD("%s: mmitest BT Discovery State Changed: BT_DISCOVERY_STOPPED\n");
    // Cleared before the post, so the woken scan does not cancel a discovery that has already
    // ended.
    bt_discovering = 0;
    bt_post(&bt_discovery_sem);
  } else {
    FACTORY_LOGD("%s: mmitest BT Discovery State Changed: BT_DISCOVERY_ERROR\n");
  }
}

static void eng_bt_cancel_discovery();

// Collects address and name from one report, adds the device if its address is new and there is
// room, and ends the discovery after an addition. One device is enough to pass; further reports
// that arrive before the discovery stops are still added, up to 10. Repeats and reports to a full
// list change nothing and cancel nothing.
static void device_found_cb(int num_properties, bt_property_t* properties) {
  uint8_t addr[BT_ADDRESS_SIZE];
  bool have_addr = false;
  char name[BT_NAME_MAX] = {};
  for (int i = 0; properties != nullptr && i < num_properties; ++i) {
    const bt_property_t& p = properties[i];
    // Skips properties without usable data; a negative length would turn into a huge size in the
    // copy below.
    if (p.val == nullptr || p.len < 0) continue;
    if (p.type == BT_PROPERTY_BDADDR && p.len >= BT_ADDRESS_SIZE) {
      memcpy(addr, p.val, BT_ADDRESS_SIZE);
      have_addr = true;
    } else if (p.type == BT_PROPERTY_BDNAME) {
      // The stack's name comes with a length and is not relied on to end in a NUL, so it is cut to
      // leave room for one.
      size_t len = static_cast<size_t>(p.len) < sizeof name - 1 ? p.len : sizeof name - 1;
      memcpy(name, p.val, len);
      name[len] = '\0';
    }
  }
  // A report without a whole address names no device.
  if (!have_addr) {
    FACTORY_LOGD("%s: mmi_bt: device without an address ignored\n");
    return;
  }
  char addr_str[BT_ADDRESS_TEXT_SIZE];
  snprintf(addr_str, sizeof addr_str, "%02X:%02X:%02X:%02X:%02X:%02X", addr[0], addr[1], addr[2],
           addr[3], addr[4], addr[5]);
  FACTORY_LOGD("%s: mmi test: bt address<%s>\n", addr_str);

  // Guards the search and the insertion as one step, so that two reports of the same address
  // cannot both be added.
  pthread_mutex_lock(&bt_list_lock);
  bool added = false;
  bool known = false;
  for (int i = 0; i < bt_device_count; ++i) {
    known = known || memcmp(bt_devices[i].addr, addr, BT_ADDRESS_SIZE) == 0;
  }
  if (!known && bt_device_count < BT_MAX_DEVICES) {
    bt_device& d = bt_devices[bt_device_count++];
    memcpy(d.addr, addr, BT_ADDRESS_SIZE);
    snprintf(d.addr_str, sizeof d.addr_str, "%s", addr_str);
    snprintf(d.name, sizeof d.name, "%s", name);
    added = true;
  }
  // Released before the cancel below, so the list lock is not held during a call into the stack,
  // which may call back.
  pthread_mutex_unlock(&bt_list_lock);
  if (!added) return;
  FACTORY_LOGD("%s: mmi_bt: Insert the new bt mac : %s name: %s\n", addr_str, name);
  FACTORY_LOGD(
      "%s: mmi_bt:::::::Found the first device && "
      "eng_bt_cancel_discovery():::::::::::::::::::::::::\n");
  eng_bt_cancel_discovery();
}

static void thread_event_cb(bt_cb_thread_evt event) {
  if (event == ASSOCIATE_JVM) {
    FACTORY_LOGD("%s: btif task is started, sBtInterface is assigned\n");
  } else if (event == DISASSOCIATE_JVM) {
    FACTORY_LOGD("%s: btif_task is terminated, sBtInterface is null\n");
  }
}

// Handed to the stack by address, hence static. The entries are positional and must keep the order
// of bt_callbacks_t; the null ones are events this test does not handle.
static bt_callbacks_t bt_callbacks = {
    sizeof(bt_callbacks_t),
    adapter_state_changed,
    nullptr,  // adapter properties
    nullptr,  // remote device properties
    device_found_cb,
    discovery_state_changed,
    nullptr,  // pin request
    nullptr,  // ssp request
    nullptr,  // bond state
    nullptr,  // acl state
    thread_event_cb,
    nullptr,  // dut mode
    nullptr,  // le test mode
    nullptr,  // energy info
};

static void bt_alarm_fired(union sigval) {
  pthread_mutex_lock(&bt_alarm_lock);
  alarm_cb callback = bt_alarm_callback;
  void* data = bt_alarm_data;
  if (callback != nullptr) ++bt_alarm_running;
  pthread_mutex_unlock(&bt_alarm_lock);
  if (callback == nullptr) return;
  callback(data);
  pthread_mutex_lock(&bt_alarm_lock);
  if (--bt_alarm_running == 0) pthread_cond_broadcast(&bt_alarm_idle);
  pthread_mutex_unlock(&bt_alarm_lock);
}

static bool bt_set_wake_alarm(uint64_t delay_millis, bool, alarm_cb cb, void* data) {
  pthread_mutex_lock(&bt_alarm_lock);
  // The stack is going: its alarm would fire into it.
  if (!bt_alarm_open) {
    pthread_mutex_unlock(&bt_alarm_lock);
    return false;
  }
  if (!bt_alarm_made) {
    struct sigevent event;
    memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_THREAD;
    event.sigev_notify_function = bt_alarm_fired;
    if (timer_create(BT_CLOCK_STEADY, &event, &bt_alarm_timer) != 0) {
      pthread_mutex_unlock(&bt_alarm_lock);
      FACTORY_LOGE("%s: timer_create: fail create timer[%d][%s][%d]\n");
      return false;
    }
    bt_alarm_made = true;
  }
  bt_alarm_callback = cb;
  bt_alarm_data = data;
  struct itimerspec when;
  memset(&when, 0, sizeof when);
  when.it_value.tv_sec = static_cast<time_t>(delay_millis / 1000);
  when.it_value.tv_nsec = static_cast<long>(delay_millis % 1000) * 1000000L;
  // A zero time would disarm the timer: fire at once instead.
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  timer_settime(bt_alarm_timer, 0, &when, nullptr);
  pthread_mutex_unlock(&bt_alarm_lock);
  return true;
}

// The wake lock callouts take no lock and report success, so that the stack carries on.
static int bt_acquire_wake_lock(const char*) { return 0; }
static int bt_release_wake_lock(const char*) { return 0; }

static bt_os_callouts_t callouts = {sizeof(bt_os_callouts_t), bt_set_wake_alarm,
                                    bt_acquire_wake_lock, bt_release_wake_lock};

static void bt_open_alarm() {
  pthread_mutex_lock(&bt_alarm_lock);
  bt_alarm_open = true;
  pthread_mutex_unlock(&bt_alarm_lock);
}

// Disarms the wake alarm the stack left and waits for a callback of one that
// fired already, so none runs into the stack once it is cleaned up; alarms the
// stack sets meanwhile are refused.
static void bt_disarm_alarm() {
  pthread_mutex_lock(&bt_alarm_lock);
  bt_alarm_open = false;
  if (bt_alarm_made) {
    struct itimerspec off;
    memset(&off, 0, sizeof off);
    timer_settime(bt_alarm_timer, 0, &off, nullptr);
  }
  bt_alarm_callback = nullptr;
  bt_alarm_data = nullptr;
  while (bt_alarm_running > 0) pthread_cond_wait(&bt_alarm_idle, &bt_alarm_lock);
  pthread_mutex_unlock(&bt_alarm_lock);
}

static void eng_bt_init() {
  FACTORY_LOGD("%s: INIT BT Start\n");
  bt_open_alarm();
  const bt_interface_t* bt = sBtInterface;
  check_return_status(bt->init(&bt_callbacks));
  check_return_status(bt->set_os_callouts(&callouts));
  FACTORY_LOGD("%s: INIT BT End\n");
}

static void eng_bt_enable() {
  if (bt_enabled) return;
  int status = sBtInterface.load()->enable(false);
  FACTORY_LOGD("%s: mmitest status=%d \n", status);
  check_return_status(status);
}

static void eng_bt_disable() { check_return_status(sBtInterface.load()->disable()); }

static void eng_bt_cleanup() { sBtInterface.load()->cleanup(); }

static void eng_bt_start_discovery() {
  bt_discovering = 1;
  int status = sBtInterface.load()->start_discovery();
  if (status != BT_STATUS_SUCCESS) bt_discovering = 0;
  check_return_status(status);
}

static void eng_bt_cancel_discovery() {
  const bt_interface_t* bt = sBtInterface;
  if (bt != nullptr) check_return_status(bt->cancel_discovery());
}

// Loads the hardware module, fetches its Bluetooth interface and requests the adapter. Returns 0
// when the last request was accepted, -1 otherwise. If loading fails, sBtInterface stays null and
// there is no stack to clean up; if enabling fails it is set, and the scan still runs the cleanup.
static int eng_bt_open() {
  FACTORY_LOGD("%s: mmitest Loading HAL lib + extensions\n");
  const hw_module_t* module = nullptr;
  hw_device_t* device = nullptr;
  if (hw_get_module(BT_HARDWARE_MODULE_ID, &module) != 0 || module == nullptr ||
      module->methods == nullptr ||
      module->methods->open(module, BT_STACK_MODULE_ID, &device) != 0 || device == nullptr) {
    FACTORY_LOGD("%s: mmitest BT MMI:HAL failed to initialize, exit\n");
    return -1;
  }
  const bt_interface_t* intrfc =
      reinterpret_cast<bluetooth_device_t*>(device)->get_bluetooth_interface();
  if (intrfc == nullptr) {
    FACTORY_LOGD("%s: mmitest BT MMI:HAL failed to initialize, exit\n");
    return -1;
  }
  // Set before init, because the helpers below and the callbacks reach the stack through it.
  sBtInterface = intrfc;
  FACTORY_LOGD("%s: mmitest HAL library loaded\n");
  eng_bt_init();
  eng_bt_enable();
  return bt_last_status == BT_STATUS_SUCCESS ? 0 : -1;
}

// Waits up to `seconds` for `sem`; false on time-out.
static bool bt_wait(sem_t* sem, int seconds) {
  struct timespec deadline;
  // sem_timedwait takes an absolute CLOCK_REALTIME time, so a retry after a signal keeps the same
  // deadline and does not lengthen the wait.
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += seconds;
  int ret;
  do {
    ret = sem_timedwait(sem, &deadline);
  } while (ret != 0 && errno == EINTR);
  return ret == 0;
}

static void bt_clear_list() {
  pthread_mutex_lock(&bt_list_lock);
  memset(bt_devices, 0, sizeof bt_devices);
  bt_device_count = 0;
  pthread_mutex_unlock(&bt_list_lock);
}

// At most one scan runs at a time, whoever starts it: claiming it is one step,
// taken before the scan touches the list of an earlier one.
static bool bt_claim_scan() {
  int idle = 0;
  return bt_testing.compare_exchange_strong(idle, 1);
}

static void bt_release_scan() { bt_testing = 0; }

// One whole scan, for a caller that holds the claim; it logs as the scan
// entry does.
static const char kBtScanName[] = "eng_bt_scan_start";

static void bt_scan_run() {
  FACTORY_LOGD_AS(kBtScanName, "%s: mmitest test scan begin\n");
  bt_clear_list();
  system("rm -f /data/misc/bluedroid/bt_config.xml");
  system("rm -f /data/misc/bluedroid/bt_config.new");
  system("rm -f /data/misc/bluedroid/bt_config.old");
  pthread_mutex_lock(&bt_sem_lock);
  sem_init(&bt_state_sem, 0, 0);
  sem_init(&bt_discovery_sem, 0, 0);
  bt_sems_live = true;
  pthread_mutex_unlock(&bt_sem_lock);

  bool opened = eng_bt_open() == 0;
  if (opened && !bt_wait(&bt_state_sem, BT_OPEN_WAIT_S)) {
    FACTORY_LOGE_AS(kBtScanName, "%s: wait for sem eng_bt_open timout.[%d][%s][%d]\n");
    opened = false;
  }
  if (opened) {
    FACTORY_LOGD_AS(kBtScanName, "%s: start: eng_bt_start_discovery(), bt_enabled=%d\n",
                    bt_enabled.load());
    sleep(BT_DISCOVERY_PAUSE_S);
    if (bt_enabled) {
      eng_bt_start_discovery();
    } else {
      FACTORY_LOGD_AS(kBtScanName, "%s: mmitest Bluetooth must be enabled for bt scan to work.\n");
    }
    if (!bt_wait(&bt_discovery_sem, BT_DISCOVERY_WAIT_S)) {
      FACTORY_LOGE_AS(kBtScanName, "%s: wait for sem eng_bt_open timout[%d][%s][%d]\n");
    }
  }

  flush_wcn_log();
  FACTORY_LOGD_AS(kBtScanName, "%s: BT_DISCOVERY_STOPPED && start : eng_bt_disable\n");
  if (sBtInterface != nullptr) {
    // A discovery still running is stopped before the stack goes.
    if (bt_discovering) eng_bt_cancel_discovery();
    if (bt_enabled) {
      eng_bt_disable();
      if (!bt_wait(&bt_state_sem, BT_DISABLE_WAIT_S)) {
        FACTORY_LOGE_AS(kBtScanName, "%s: wait for sem eng_bt_disbale timout[%d][%s][%d]\n");
      }
    }
    bt_disarm_alarm();
    // Returns once the stack's thread has ended: no callback runs after it.
    eng_bt_cleanup();
    sBtInterface = nullptr;
    FACTORY_LOGD_AS(kBtScanName, "%s: HAL library unloaded\n");
  }
  bt_enabled = 0;
  bt_discovering = 0;
  pthread_mutex_lock(&bt_sem_lock);
  bt_sems_live = false;
  sem_destroy(&bt_state_sem);
  sem_destroy(&bt_discovery_sem);
  pthread_mutex_unlock(&bt_sem_lock);
  FACTORY_LOGD_AS(kBtScanName, "%s: mmitest test scan end\n");
}

void eng_bt_scan_start() {
  // Another scan runs: its list is what the caller reads.
  if (!bt_claim_scan()) {
    FACTORY_LOGD("%s: mmitest BT is testing, this scan is skipped\n");
    return;
  }
  bt_scan_run();
  bt_release_scan();
}

// Reads the list without locking; the caller holds bt_list_lock and passes the current count.
static void eng_bt_get_discovery_result(int count) {
  FACTORY_LOGD("%s: The Discoveryed Bluetooth Device List:\n");
  for (int i = 0; i < count; ++i) {
    FACTORY_LOGD("%s: Number:%02X  MAC: %s Name: %s \n", i, bt_devices[i].addr_str,
                 bt_devices[i].name);
  }
}

// Draws the list and the verdict, with bt_list_lock held by the caller. Each device takes an
// address and a name, and ui_show_text gives the row to go on from. With 7 devices the first 5 are
// drawn, then "... ...". Returns 0 when the list has a device, -1 when it is empty.
static int eng_bt_display() {
  int row = BT_LIST_FIRST_ROW;
  for (int i = 0; i < bt_device_count; ++i) {
    if (i == BT_SHOWN_DEVICES) {
      ui_set_color(CL_WHITE);
      row = ui_show_text(row, 0, "... ...");
      break;
    }
    FACTORY_LOGD("%s: Display->Number:%02X  MAC: %s Name: %s \n", i, bt_devices[i].addr_str,
                 bt_devices[i].name);
    ui_set_color(CL_GREEN);
    row = ui_show_text(row, 0, bt_devices[i].addr_str);
    ui_set_color(CL_WHITE);
    row = ui_show_text(row, 0, bt_devices[i].name);
  }
  int ret = bt_device_count > 0 ? 0 : -1;
  ui_set_color(ret == 0 ? CL_GREEN : CL_RED);
  ui_show_text(row, 0, ret == 0 ? "Test Pass!" : "Test Fail!");
  gr_flip();
  return ret;
}

int test_bt_start() {
  FACTORY_LOGD("%s: enter\n");
  ui_fill_locked();
  ui_show_title("> Test Bluetooth");
  ui_set_color(CL_WHITE);
  if (!bt_claim_scan()) {
    // The running scan owns the list: it is left as it is.
    ui_show_text(3, 0, "BT is Testing, Please Wait!");
    gr_flip();
    sleep(BT_RESULT_PAUSE_S);
    return 0;
  }
  ui_show_text(2, 0, "BT Scaning...");
  gr_flip();
  bt_scan_run();
  pthread_mutex_lock(&bt_list_lock);
  eng_bt_get_discovery_result(bt_device_count);
  int result = eng_bt_display() == 0 ? RESULT_PASS : RESULT_FAIL;
  pthread_mutex_unlock(&bt_list_lock);
  bt_clear_list();
  // Kept until the list is shown and cleared, so no scan clears it under the display.
  bt_release_scan();
  sleep(BT_RESULT_PAUSE_S);
  save_result(BT_CASE_ID, static_cast<char>(result));
  return result;
}

// Starts no scan and waits for none: it judges by the devices listed at this moment, so the
// background scan should have finished first. An empty list saves a fail.
int test_bt_pretest() {
  pthread_mutex_lock(&bt_list_lock);
  int result = bt_device_count > 0 ? RESULT_PASS : RESULT_FAIL;
  pthread_mutex_unlock(&bt_list_lock);
  save_result(BT_CASE_ID, static_cast<char>(result));
  return result;
}
