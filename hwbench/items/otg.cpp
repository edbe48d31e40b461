// The USB OTG test: which kind of port the phone has, whether something is
// plugged in as host or device, and with a USB disk in host mode its size. The
// operator decides; the worker fails the test by itself when nothing comes
// within the countdowns.
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "results/result.h"
#include "ui/ui.h"

#define CASE_OTG 25

#define TYPEA_SUPPORT "/sys/bus/platform/drivers/dwc_otg/is_support_otg"
#define USB3_HOST_ENABLE "/sys/devices/soc/soc:ap-ahb/20500000.usb3/host_enable"
#define TYPEC_CTRL "/sys/class/dual_role_usb/qvtc_dual_role_usb/device/bbat_typec_ctrl"
// The type-A files are named relative to the working directory.
#define TYPEA_STATUS "sys/devices/20200000.usb/otg_status"
#define TYPEA_MODE "sys/devices/20200000.usb/mode"
#define USB3_STATUS "/sys/devices/soc/soc:ap-ahb/20500000.usb3/otg_status"
#define USB3_STATE "/sys/class/android_usb/android0/state"
#define TYPEC_ROLE "/sys/class/dual_role_usb/qvtc_dual_role_usb/data_role"
#define UDISK_NODE "/sys/block/sda"
#define UDISK_SIZE "/sys/block/sda/size"

// Port kinds of is_support_otg.
#define OTG_NONE -1
#define OTG_TYPEA 1
#define OTG_TYPEC 2
#define OTG_USB3 3

// Answers of the status checks.
#define OTG_READ_FAILED -1
#define OTG_GAVE_UP 0
#define OTG_HOST 1
#define OTG_DEVICE 2
#define OTG_NO_STATE 3  // unplugged, or a state the check does not know

#define OTG_TRIES 30
#define UDISK_TRIES 10
#define UDISK_MB_SHIFT 11  // 512-byte sectors to MB
#define ENABLE_BYTES 10
#define STATUS_BYTES 4
#define ROLE_BYTES 10
#define MODE_BYTES 12
#define STATE_BYTES 12
#define SIZE_BYTES 64
#define OTG_FIRST_ROW 3
#define OPEN_RETRY_US (50 * 1000)
#define NOT_SUPPORTED_US (500 * 1000)
#define WAIT_START_US (100 * 1000)
// A pause at the end of each cycle of the worker, so that a plugged port is
// watched without spinning.
#define OTG_CYCLE_US (100 * 1000)
#define RESULT_PAUSE_US (500 * 1000)
#define TEXT_SIZE 64

namespace {

std::atomic<int> otg_run;
int otg_kind = OTG_NONE;

// Reads up to `max` bytes of a node into `text` (max + 1 bytes, terminated);
// false when it cannot be opened or read.
bool read_node(const char* path, char* text, size_t max) {
  text[0] = '\0';
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    FACTORY_LOGE("%s: open %s failed[%d][%s][%d]\n", path);
    return false;
  }
  ssize_t len = read(fd, text, max);
  close(fd);
  if (len <= 0) return false;
  text[len] = '\0';
  return true;
}

bool node_contains(const char* path, size_t bytes, const char* word) {
  char text[TEXT_SIZE + 1];
  if (bytes > TEXT_SIZE) bytes = TEXT_SIZE;
  return read_node(path, text, bytes) && strstr(text, word) != nullptr;
}

// Gives the worker's result once, and only while the operator's wait may still
// take it; `text` (may be null) is drawn in red at `row` with it, so that no
// verdict is shown for a wait the operator already ended.
void otg_push(int index, int row, const char* text) {
  gr_screen_hold hold;
  if (otg_run.exchange(0) == 0 || !ui_verdict_commit(index)) return;
  if (text == nullptr) return;
  ui_set_color(CL_RED);
  ui_show_text(row, 0, text);
  gr_flip();
}

void show_fail_only() { ui_set_pass_disabled(1, nullptr, nullptr, "FAIL"); }

// The state of one status file: OTG_HOST, OTG_DEVICE, OTG_NO_STATE, or
// OTG_READ_FAILED when the file cannot be read.
typedef int (*otg_state_fn)(bool* unplugged);

int typeA_state(bool* unplugged) {
  char status[STATUS_BYTES + 1];
  if (!read_node(TYPEA_STATUS, status, STATUS_BYTES)) return OTG_READ_FAILED;
  if (strstr(status, "low") != nullptr) {
    char mode[MODE_BYTES + 1];
    read_node(TYPEA_MODE, mode, MODE_BYTES);
    if (strstr(mode, "Mode = 0x1") != nullptr) return OTG_HOST;
    if (strstr(mode, "Mode = 0x0") != nullptr) return OTG_DEVICE;
    return OTG_NO_STATE;
  }
  *unplugged = strstr(status, "high") != nullptr;
  return OTG_NO_STATE;
}

int usb3_state(bool* unplugged) {
  char status[STATUS_BYTES + 1];
  if (!read_node(USB3_STATUS, status, STATUS_BYTES)) return OTG_READ_FAILED;
  if (strstr(status, "low") != nullptr) return OTG_HOST;
  if (strstr(status, "high") != nullptr) {
    if (node_contains(USB3_STATE, STATE_BYTES, "CONFIGURED")) return OTG_DEVICE;
    *unplugged = true;
  }
  return OTG_NO_STATE;
}

int typeC_state(bool* unplugged) {
  char role[ROLE_BYTES + 1];
  if (!read_node(TYPEC_ROLE, role, ROLE_BYTES)) return OTG_READ_FAILED;
  if (strstr(role, "host") != nullptr) return OTG_HOST;
  if (strstr(role, "device") != nullptr) return OTG_DEVICE;
  *unplugged = strstr(role, "none") != nullptr;
  return OTG_NO_STATE;
}

// The status check shared by the three kinds: at most OTG_TRIES reads with a
// countdown while nothing is plugged in.
int check_otg_status(const char* caller, otg_state_fn state_of) {
  for (int n = OTG_TRIES; n > 0 && otg_run;) {
    bool unplugged = false;
    int state = state_of(&unplugged);
    if (state == OTG_HOST || state == OTG_DEVICE) return state;
    if (state == OTG_READ_FAILED) {
      usleep(OPEN_RETRY_US);
      --n;
      continue;
    }
    if (!unplugged) {
      FACTORY_LOGD_AS(caller, "%s: mmitest unknown otg state\n");
      usleep(OPEN_RETRY_US);
      --n;
      continue;
    }
    ui_clear_rows(OTG_FIRST_ROW, 4);
    ui_set_color(CL_RED);
    if (n < 2) {
      otg_push(2, OTG_FIRST_ROW, "Does Not Test the Udisk!");
      sleep(1);
      return OTG_GAVE_UP;
    }
    char text[TEXT_SIZE];
    snprintf(text, sizeof text, "%s, %ds", "Please Insert OTG in 30s!", n);
    int row = ui_show_text(OTG_FIRST_ROW, 0, "OTG Uninsert!");
    ui_show_text(row, 0, text);
    gr_flip();
    sleep(1);
    show_fail_only();
    --n;
  }
  return OTG_READ_FAILED;
}

}  // namespace

static int is_support_otg() {
  char text[ENABLE_BYTES + 1];
  int kind = OTG_NONE;
  if (access(TYPEA_SUPPORT, F_OK) == 0 && read_node(TYPEA_SUPPORT, text, 1) && text[0] == '1') {
    kind = OTG_TYPEA;
  } else if (node_contains(USB3_HOST_ENABLE, ENABLE_BYTES, "enable")) {
    kind = OTG_USB3;
  } else if (node_contains(TYPEC_CTRL, ENABLE_BYTES, "enable")) {
    kind = OTG_TYPEC;
  }
  otg_kind = kind;
  FACTORY_LOGD("%s: mmitest otg kind = %d\n", kind);
  return kind;
}

static int check_typeA_otg_status() { return check_otg_status(__func__, typeA_state); }
static int check_usb3_otg_status() { return check_otg_status(__func__, usb3_state); }
static int check_typeC_otg_status() { return check_otg_status(__func__, typeC_state); }

static void get_udisk_size(int row) {
  for (int m = UDISK_TRIES; otg_run;) {
    ui_clear_rows(row, 2);
    if (access(UDISK_NODE, F_OK) == 0) {
      char text[TEXT_SIZE];
      char size[SIZE_BYTES + 1];
      unsigned long sectors = read_node(UDISK_SIZE, size, SIZE_BYTES) ? strtoul(size, nullptr, 0) : 0;
      snprintf(text, sizeof text, "%s %ld MB", "OTG Capacity:", static_cast<long>(sectors >> UDISK_MB_SHIFT));
      ui_set_color(CL_GREEN);
      int next = ui_show_text(row, 0, "OTG Udisk Test Ok!");
      ui_show_text(next, 0, text);
      ui_set_pass_disabled(0, "PASS", nullptr, "FAIL");
      return;
    }
    if (otg_kind == OTG_TYPEA && check_typeA_otg_status() == OTG_GAVE_UP) return;
    if (otg_kind == OTG_TYPEC && check_typeC_otg_status() == OTG_GAVE_UP) return;
    ui_clear_rows(row, 2);
    ui_set_color(CL_RED);
    if (m < 2) {
      otg_push(2, row, "Does Not Test the Udisk!");
      return;
    }
    char text[TEXT_SIZE];
    snprintf(text, sizeof text, "%s, %ds", "OTG Udisk Scaning...", m);
    ui_show_text(row, 0, text);
    gr_flip();
    sleep(1);
    --m;
    show_fail_only();
  }
}

static void* otg_check_thread(void*) {
  int kind = is_support_otg();
  while (otg_run) {
    if (kind == OTG_NONE) {
      ui_set_color(CL_RED);
      ui_show_text(OTG_FIRST_ROW, 0, "Does Not Support OTG!");
      gr_flip();
      usleep(NOT_SUPPORTED_US);
      show_fail_only();
      otg_push(0, OTG_FIRST_ROW, nullptr);  // ends the test without a result
      break;
    }
    int state = kind == OTG_TYPEA  ? check_typeA_otg_status()
                : kind == OTG_USB3 ? check_usb3_otg_status()
                                   : check_typeC_otg_status();
    if (state >= OTG_HOST) {
      ui_clear_rows(OTG_FIRST_ROW, 2);
      ui_set_color(CL_GREEN);
      int row = ui_show_text(OTG_FIRST_ROW, 0, "OTG Inserted!");
      if (state == OTG_DEVICE) {
        ui_show_text(row, 0, "OTG Device!");
        gr_flip();
        if (kind != OTG_TYPEA) sleep(1);
      } else {
        row = ui_show_text(row, 0, "OTG Host!");
        gr_flip();
        get_udisk_size(row);
      }
      gr_flip();
    }
    usleep(OTG_CYCLE_US);
  }
  return nullptr;
}

int test_otg_start() {
  ui_fill_locked();
  ui_show_title("> Test OTG");
  ui_set_color(CL_WHITE);
  ui_show_text(2, 0, "OTG Testing Start:");
  gr_flip();
  otg_run = 1;
  // Refused before the worker starts, so that a disk it finds at once is not
  // refused after its PASS button is up.
  pass_disabled = 1;
  ui_verdict_open();
  pthread_t worker;
  bool started = pthread_create(&worker, nullptr, otg_check_thread, nullptr) == 0;
  if (!started) FACTORY_LOGE("%s: create otg thread failed[%d][%s][%d]\n");
  usleep(WAIT_START_US);
  int ret = ui_handle_button("PASS", nullptr, "FAIL");
  otg_run = 0;
  if (started) pthread_join(worker, nullptr);
  save_result(CASE_OTG, static_cast<char>(ret));
  pass_disabled = 0;
  usleep(RESULT_PAUSE_US);
  return ret;
}
