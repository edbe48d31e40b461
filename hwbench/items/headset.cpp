// The headset test: waits for a headset, tells whether it has a microphone,
// loops its microphone to the speaker, and counts changes of its media key. The
// headset is seen by the switch file, by the configured key and jack input
// devices, or by a plug-in module that answers the headset type.
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "config/parse_config.h"
#include "display/graphics.h"
#include "items/audio.h"
#include "items/eng_items.h"
#include "items/sensor_client.h"
#include "modem/at_commands.h"
#include "modem/eng_modules.h"
#include "results/result.h"
#include "ui/ui.h"

void* headset_check_thread_default(void* arg);
void* headset_check_thread(void* arg);
void check_headset_by_node();
void check_headset_by_event();

namespace {

const uint8_t kHeadsetCase = 13;
const char kSwitchFile[] = "/sys/class/switch/h2w/state";
const char kHeadsetKeyboard[] = "headset-keyboard";
const char kHeadsetJack[] = "qvtcphone-Jack";

// States of the headset, its microphone and its key; -1 until seen.
const int kUnknown = -1;
const int kHeadsetOut = 0;
const int kHeadsetIn = 1;            // switch file: four-pole headset
const int kHeadsetNoMic = 2;         // switch file: three-pole headset
const int kKeyChangesToPass = 3;     // key changes of the switch-file and event forms
const int kModulePressesToPass = 1;  // the plug-in form passes on more presses

// Key codes of the media key, and the switch codes of the jack.
const int kKeyMedia = 226;
const int kKeyHeadsetHook = 107;
const int kSwitchHeadphone = 2;
const int kSwitchMicrophone = 4;

const int kSwitchReadSize = 8;
const int kKeyWaitMs = 500;
const useconds_t kNoHeadsetMs = 200;
const useconds_t kRecheckMs = 100;
const useconds_t kScreenPauseMs = 5;
const useconds_t kModuleSettleMs = 10;
const useconds_t kWorkerStartMs = 200;
const useconds_t kEndPauseMs = 500;

const int kFirstRow = 2;
const int kScreenRows = 6;

std::atomic<int> headset_run{0};
int key_row = kFirstRow;  // the row of the key state

void show(int color, int row, const char* text, int* next) {
  ui_set_color(color);
  int after = ui_show_text(row, 0, text);
  if (next != nullptr) *next = after;
}

void show_key_state(int value) {
  char text[64];
  snprintf(text, sizeof text, "%s%s",
           "Key State on Headset:", value == 1 ? "Pressed!" : "Release!");
  ui_clear_rows(key_row, 1);
  show(CL_WHITE, key_row, text, nullptr);
}

// The screens below change pass_disabled with the bar that shows it, in one step
// under the screen lock.
void show_unplugged() {
  gr_screen_hold hold;
  ui_clear_rows(kFirstRow, kScreenRows);
  show(CL_RED, kFirstRow, "Headset Uninsert!", nullptr);
  ui_set_pass_disabled(1, nullptr, nullptr, "FAIL");
}

// The screen of an inserted headset, with or without its microphone.
void show_plugged(bool mic, int mic_color) {
  gr_screen_hold hold;
  ui_clear_rows(kFirstRow, kScreenRows);
  int row = kFirstRow;
  show(CL_WHITE, row, "Headset Inserted!", &row);
  show(mic_color, row, mic ? "Mic on Headset" : "No Mic on Headset", &row);
  show(CL_WHITE, row, "Please Test the HD&Speaker Loop...", &row);
  key_row = row;
  show_key_state(0);
  ui_set_pass_disabled(0, "PASS", nullptr, "FAIL");
}

// A configured device that is missing fails the test, unless the operator
// answered first; the verdict then stays for a second.
void fail_missing_device(const char* text) {
  {
    gr_screen_hold hold;
    if (!ui_verdict_commit(RESULT_FAIL)) return;
    ui_set_color(CL_RED);
    ui_show_text(kFirstRow, 0, text);
    gr_flip();
  }
  sleep(1);
}

int open_named_device(const char* name, const char* shown) {
  if (name[0] == '\0') {
    FACTORY_LOGD("%s: no device name configured for %s\n", shown);
    return -1;
  }
  int fd = get_sensor_name(name);
  if (fd < 0) {
    FACTORY_LOGD("%s: open %s fail\n", name);
    fail_missing_device(shown);
  }
  return fd;
}

// Waits up to the key wait for an event of the first ready device; false when none.
bool read_event(const int* fds, int count, input_event* event) {
  pollfd polls[2];
  int n = 0;
  for (int i = 0; i < count; i++) {
    if (fds[i] < 0) continue;
    polls[n].fd = fds[i];
    polls[n].events = POLLIN;
    polls[n].revents = 0;
    n++;
  }
  if (n == 0) {
    usleep(kKeyWaitMs * 1000);
    return false;
  }
  if (poll(polls, n, kKeyWaitMs) <= 0) return false;
  for (int i = 0; i < n; i++) {
    if (!(polls[i].revents & POLLIN)) continue;
    return read(polls[i].fd, event, sizeof *event) == static_cast<ssize_t>(sizeof *event);
  }
  return false;
}

int read_switch(int fd) {
  char buf[kSwitchReadSize] = {0};
  lseek(fd, 0, SEEK_SET);
  if (read(fd, buf, sizeof buf - 1) <= 0) return kUnknown;
  return atoi(buf);
}

}  // namespace

void check_headset_by_node() {
  int status = kUnknown;
  int key_value = kUnknown;
  int key_fd = -1;
  int sw = open(kSwitchFile, O_RDONLY);
  if (sw >= 0) {
    key_fd = get_sensor_name(kHeadsetKeyboard);
    if (key_fd < 0) FACTORY_LOGD("%s: open %s fail\n", kHeadsetKeyboard);
  }
  int changes = 0;
  while (sw >= 0 && key_fd >= 0 && headset_run && changes < kKeyChangesToPass) {
    int now = read_switch(sw);
    if (now != status) {
      status = now;
      if (status == kHeadsetOut) {
        show_unplugged();
        at_cmd_audio_loop(0, 0, 0, 0, 0, 0);
      } else if (status == kHeadsetIn || status == kHeadsetNoMic) {
        show_plugged(status == kHeadsetIn, CL_WHITE);
        at_cmd_audio_loop(1, status == kHeadsetIn ? 2 : 4, 8, 2, 3, 0);
        at_cmd_change_outindevice(4, status == kHeadsetIn ? 4 : 1);
      }
    }
    if (status != kHeadsetIn && status != kHeadsetNoMic) {
      usleep(kNoHeadsetMs * 1000);
      continue;
    }
    input_event event;
    if (!read_event(&key_fd, 1, &event)) continue;
    if (event.type != EV_KEY || (event.code != kKeyMedia && event.code != kKeyHeadsetHook))
      continue;
    if (event.value == key_value) continue;
    key_value = event.value;
    show_key_state(key_value);
    gr_flip();
    changes++;
  }
  at_cmd_audio_loop(0, status == kHeadsetNoMic ? 4 : 2, 8, 2, 3, 0);
  if (key_fd >= 0) close(key_fd);
  if (sw >= 0) close(sw);
  // Not taken while pass is refused, so a run without a headset cannot pass.
  ui_verdict_commit(RESULT_PASS);
}

void check_headset_by_event() {
  int fds[2];  // the jack first: it is served first
  fds[0] = open_named_device(sensor_names[SENSOR_HDE], kHeadsetJack);
  fds[1] = open_named_device(sensor_names[SENSOR_HDK], kHeadsetKeyboard);
  int status = kUnknown;
  int mic = kUnknown;
  int key_value = kUnknown;
  bool switch_event = false;
  bool key_event = false;
  int changes = 0;
  while (headset_run && changes < kKeyChangesToPass) {
    input_event event;
    if (!read_event(fds, 2, &event)) continue;
    if (event.type == EV_KEY) {
      if (event.code == kKeyHeadsetHook || event.code == KEY_VOLUMEDOWN ||
          event.code == KEY_VOLUMEUP || event.code == kKeyMedia) {
        key_value = event.value;
        key_event = true;
      }
      continue;
    }
    if (event.type == EV_SW) {
      if (event.code == kSwitchHeadphone) {
        status = event.value;
        switch_event = true;
      } else if (event.code == kSwitchMicrophone) {
        mic = event.value;
        switch_event = true;
      }
      continue;
    }
    // The end of a report: act on what it said.
    if (switch_event) {
      if (status == kHeadsetIn) {
        show_plugged(mic == 1, mic == 1 ? CL_WHITE : CL_RED);
        at_cmd_audio_loop(1, 1, 8, 2, 3, 0);
        at_cmd_change_outindevice(4, mic == 1 ? 4 : 1);
      } else if (status == kHeadsetOut) {
        show_unplugged();
      }
      gr_flip();
      usleep(kScreenPauseMs * 1000);
      status = mic = kUnknown;
      switch_event = false;
    }
    if (key_event) {
      show_key_state(key_value);
      gr_flip();
      usleep(kScreenPauseMs * 1000);
      changes++;
      key_event = false;
    }
  }
  at_cmd_audio_loop(0, 1, 8, 2, 3, 0);
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  ui_verdict_commit(RESULT_PASS);
}

void* headset_check_thread_default(void*) {
  if (access(kSwitchFile, F_OK) == 0) {
    check_headset_by_node();
  } else {
    check_headset_by_event();
  }
  return nullptr;
}

void* headset_check_thread(void*) {
  char resp[MODULE_RSP_SIZE];
  int type = MODULE_HEADSET_NONE;
  for (;;) {
    if (!headset_run) {
      audio_module_send(MODULE_CMD_HEADSET_LOOP_OFF);
      return nullptr;
    }
    memset(resp, 0, sizeof resp);
    if (chnl_send(CHNL_AT, MODULE_CMD_HEADSET_TYPE,
                  static_cast<int>(strlen(MODULE_CMD_HEADSET_TYPE)), resp, sizeof resp) == -1) {
      FACTORY_LOGE("%s: send AT fail[%d][%s][%d]\n");
      ui_verdict_commit(RESULT_FAIL);
      return nullptr;
    }
    type = atoi(resp);
    if (type == MODULE_HEADSET_WITH_MIC || type == MODULE_HEADSET_NO_MIC) break;
    if (type == MODULE_HEADSET_NONE) {
      gr_screen_hold hold;
      ui_clear_rows(kFirstRow, kScreenRows);
      show(CL_RED, kFirstRow, "Headset Uninsert!", nullptr);
      ui_set_pass_disabled(1, nullptr, nullptr, "FAIL");
    } else {
      FACTORY_LOGD("%s: unknown headset type %d\n", type);
    }
    // The module is asked again once the headset had time to change.
    usleep(kRecheckMs * 1000);
  }
  ui_clear_rows(kFirstRow, kScreenRows);
  int row = kFirstRow;
  show(CL_GREEN, row, "Headset Inserted!", &row);
  show(CL_GREEN, row, type == MODULE_HEADSET_WITH_MIC ? "Mic on Headset" : "No Mic on Headset",
       &row);
  show(CL_WHITE, row, "Please Test the HD&Speaker Loop...", &row);
  gr_flip();
  chnl_callback(CHNL_DESC_SEND_AT);
  audio_module_send(MODULE_CMD_HEADSET_LOOP_ON);
  usleep(kModuleSettleMs * 1000);
  ui_set_pass_disabled(0, "PASS", nullptr, "FAIL");
  for (int presses = 0; headset_run;) {
    char text[64];
    snprintf(text, sizeof text, "%s%d", "Key pressed times:", presses);
    ui_clear_rows(row, 1);
    show(CL_WHITE, row, text, nullptr);
    gr_flip();
    if (presses > kModulePressesToPass) {
      gr_screen_hold hold;
      if (ui_verdict_commit(RESULT_PASS)) {
        show(CL_GREEN, row + 1, "PASS", nullptr);
        gr_flip();
      }
      break;
    }
    if (wait_headset_key()) presses++;
  }
  audio_module_send(MODULE_CMD_HEADSET_LOOP_OFF);
  return nullptr;
}

int test_headset_start() {
  ui_fill_locked();
  ui_show_title("> Test Headset");
  gr_flip();
  headset_run = 1;
  // Refused before the worker starts, so that a headset it finds at once is not
  // refused after it.
  pass_disabled = 1;
  ui_verdict_open();
  pthread_t worker;
  void* (*body)(void*) = chnl_is_support(MODULE_CMD_HEADSET_TYPE) ? headset_check_thread
                                                                  : headset_check_thread_default;
  bool started = pthread_create(&worker, nullptr, body, nullptr) == 0;
  usleep(kWorkerStartMs * 1000);
  int ret = ui_handle_button("PASS", nullptr, "FAIL");
  headset_run = 0;
  if (started) pthread_join(worker, nullptr);
  save_result(kHeadsetCase, static_cast<char>(ret));
  pass_disabled = 0;
  usleep(kEndPauseMs * 1000);
  return ret;
}
