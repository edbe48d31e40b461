// The FM radio item: with a headset plugged in as antenna, powers the receiver
// up through /dev/fm, seeks upwards from 87.5 MHz, reads the strength of the
// station found and passes when it is at least -105 dBm. A worker decides and
// presses the key; the operator may decide with the buttons at any time.
#include <fcntl.h>
#include <linux/fm.h>
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "config/parse_config.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "items/sensor_client.h"
#include "results/result.h"
#include "ui/ui.h"

// Runs the radio check on a worker thread while test_fm_start waits for a key on the calling
// thread. The worker first looks for a headset, through the switch state file if it opens and
// through the jack input device otherwise, and then takes the driver through power up, seek, tune,
// strength read and power down, in that order. Its verdict reaches the waiting thread as a queued
// key, so operator and worker end the test the same way. fm_run keeps the worker going, and
// pass_disabled refuses a pass until the headset question is settled.
#define FM_CASE_ID 18
#define FM_DEVICE "/dev/fm"
#define FM_HEADSET_STATE "/sys/class/switch/h2w/state"
#define FM_JACK_MISSING_TEXT "qvtcphone-Jack"
#define FM_START_FREQ 875     // 87.5 MHz, in units of 100 kHz
#define FM_BAND 1
#define FM_SPACING 1
#define FM_SEEK_UP 1
#define FM_SEEK_THRESHOLD 4
#define FM_RSSI_LIMIT 105     // passes at -105 dBm or stronger
#define FM_STATE_READ_MAX 8
#define FM_FIRST_ROW 2
#define FM_START_PAUSE_US (500 * 1000)
#define FM_RESULT_PAUSE_US (500 * 1000)
#define FM_HEADSET_POLL_US (200 * 1000)  // between reads of the headset state
#define FM_JACK_WAIT_MS 500
#define FM_TEXT_SIZE 64

// Headset state file commands of fm_check_headset.
enum { FM_HEADSET_CLOSE = 0, FM_HEADSET_OPEN = 1, FM_HEADSET_READ = 2 };

static std::atomic<int> fm_run;
// Row of the headset line; the scan and result texts start one row below it.
static int fm_row;
// Descriptor of the headset state file, kept between the calls of fm_check_headset; -1 means
// closed.
static int fm_headset_fd = -1;

// Opens, reads or closes the state file by cmd. Opening twice or closing twice is harmless and
// returns 0. A failed read returns -1 and leaves *state as it was, so a caller that starts from 0
// goes on seeing "no headset".
static int fm_check_headset(int cmd, int* state) {
  switch (cmd) {
    case FM_HEADSET_OPEN:
      if (fm_headset_fd >= 0) {
        FACTORY_LOGD("%s: headset device already open !\n");
        return 0;
      }
      fm_headset_fd = open(FM_HEADSET_STATE, O_RDONLY);
      if (fm_headset_fd < 0) {
        FACTORY_LOGE("%s: headset device open failed![%d][%s][%d]\n");
        return -1;
      }
      FACTORY_LOGD("%s: open headset device success, fd =  %d\n", fm_headset_fd);
      return 0;
    case FM_HEADSET_READ: {
      // One byte more than is read, and zeroed, so that atoi finds a terminated string.
      char text[FM_STATE_READ_MAX + 1] = {};
      // Each read starts again at offset 0; without the seek, a second read would continue behind
      // the value already taken.
      if (fm_headset_fd < 0 || lseek(fm_headset_fd, 0, SEEK_SET) < 0 ||
          read(fm_headset_fd, text, FM_STATE_READ_MAX) < 0) {
        FACTORY_LOGD("%s: read fd failed\n");
        return -1;
      }
      if (state != nullptr) *state = atoi(text);
      return 0;
    }
    case FM_HEADSET_CLOSE:
      if (fm_headset_fd < 0) {
        FACTORY_LOGD("%s: headset device already close !\n");
        return 0;
      }
      {
        int ret = close(fm_headset_fd);
        // Forgotten even when close fails, so the same descriptor number is not closed a second
        // time.
        fm_headset_fd = -1;
        return ret == 0 ? 0 : -1;
      }
    default:
      FACTORY_LOGD("%s: In error command: %d\n", cmd);
      return 0;
  }
}

static void fm_show_headset(int inserted) {
  ui_clear_rows(fm_row, 1);
  ui_set_color(inserted ? CL_GREEN : CL_RED);
  ui_show_text(fm_row, 0, inserted ? "Headset Inserted!" : "Headset Uninsert!");
  gr_flip();
}

// The bar with or without its pass button, and the pass keys with it.
static void fm_allow_pass(bool allowed) {
  ui_set_pass_disabled(allowed ? 0 : 1, "PASS", nullptr, "FAIL");
}

// Waits for a headset through the state file; false when the operator decided
// first or the file cannot be closed.
static bool fm_wait_headset_state() {
  int state = 0;
  fm_check_headset(FM_HEADSET_READ, &state);
  bool shown = false;
  while (state == 0 && fm_run) {
    FACTORY_LOGD("%s: mmitest headset out, %d IN\n", __LINE__);
    // The screen stays as it is until the headset comes: drawn once.
    if (!shown) {
      fm_show_headset(0);
      fm_allow_pass(false);
      shown = true;
    }
    fm_check_headset(FM_HEADSET_READ, &state);
    if (state == 0) usleep(FM_HEADSET_POLL_US);
  }
  if (state == 0) {
    // The operator's answer ended the wait: nothing is left to decide.
    fm_check_headset(FM_HEADSET_CLOSE, nullptr);
    return false;
  }
  fm_allow_pass(true);
  if (fm_check_headset(FM_HEADSET_CLOSE, nullptr) != 0) {
    FACTORY_LOGD("%s: mmitest close %s failed! %d IN\n", FM_HEADSET_STATE, __LINE__);
    return false;
  }
  return true;
}

// Waits for a headphone insertion on the headset jack input device.
static bool fm_wait_headset_jack() {
  FACTORY_LOGD("%s: mmitest open %s failed! %d IN\n", FM_HEADSET_STATE, __LINE__);
  fm_allow_pass(false);
  const char* name = sensor_names[SENSOR_HDE];
  if (name[0] == '\0') {
    FACTORY_LOGD("%s: mmitest get headset jack event %s failed\n", name);
    return false;
  }
  int fd = get_sensor_name(name);
  if (fd < 0) {
    {
      // A verdict is drawn only while it still decides the operator's wait.
      gr_screen_hold hold;
      if (!ui_verdict_commit(RESULT_FAIL)) return false;
      ui_set_color(CL_RED);
      ui_show_text(FM_FIRST_ROW, 0, FM_JACK_MISSING_TEXT);
      gr_flip();
    }
    sleep(1);
    return false;
  }
  ui_set_color(CL_RED);
  ui_show_text(FM_FIRST_ROW, 0, "Please Reinsert the Headset!");
  gr_flip();
  bool inserted = false;
  while (fm_run && !inserted) {
    pollfd waiting = {fd, POLLIN, 0};
    if (poll(&waiting, 1, FM_JACK_WAIT_MS) <= 0) continue;
    struct input_event event;
    while (read(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
      FACTORY_LOGD("%s: type=%d; value=%d; code=%d\n\n", event.type, event.value, event.code);
      int tmp = event.type == EV_SW && event.code == SW_HEADPHONE_INSERT ? event.value : 0;
      FACTORY_LOGD("%s: headset event: tmp= %d\n", tmp);
      if (tmp == 1) inserted = true;
    }
  }
  fm_allow_pass(true);
  close(fd);
  return inserted;
}

static void fm_close_device(int fd) {
  if (close(fd) != 0) FACTORY_LOGE("%s: FM close failed![%d][%s][%d]\n");
}

// The reading and the verdict under it.
static void fm_draw_result(int row, int freq, int32_t rssi, bool pass) {
  char text[FM_TEXT_SIZE];
  ui_clear_rows(row, 1);
  ui_set_color(CL_GREEN);
  snprintf(text, sizeof text, "%s:%d.%dMHz", "Searching Freq", freq / 10, freq % 10);
  row = ui_show_text(row, 0, text);
  // Negated in a wider type: a driver's INT32_MIN has no negative in 32 bits.
  snprintf(text, sizeof text, "%s:%lld(dBm)", "Signal Intensity", -static_cast<long long>(rssi));
  row = ui_show_text(row, 0, text);
  ui_set_color(pass ? CL_GREEN : CL_RED);
  snprintf(text, sizeof text, pass ? "%s>=-105(dBm)" : "%s<-105(dBm)", "Signal Intensity");
  row = ui_show_text(row, 0, text);
  ui_show_text(row, 0, pass ? "FM Testing Success!" : "FM Testing Failed!");
}

// The reading and the verdict, drawn only while the verdict still decides the
// operator's wait; they stay on the screen for a second.
static void fm_show_result(int row, int freq, int32_t rssi, bool pass) {
  {
    gr_screen_hold hold;
    if (!ui_verdict_commit(pass ? RESULT_PASS : RESULT_FAIL)) return;
    fm_draw_result(row, freq, rssi, pass);
    gr_flip();
  }
  sleep(1);
}

static void* fm_start(void*) {
  FACTORY_LOGD("%s: mmitest freq=%d, fm chip test\n", FM_START_FREQ);

  bool headset;
  if (fm_check_headset(FM_HEADSET_OPEN, nullptr) == 0) {
    headset = fm_wait_headset_state();
    if (!headset) return nullptr;
  } else {
    headset = fm_wait_headset_jack();
  }
  if (!headset) {
    FACTORY_LOGD("%s: mmitest headset check failed\n");
    return nullptr;
  }

  FACTORY_LOGD("%s: mmitest headset in, %d IN\n", __LINE__);
  fm_show_headset(1);
  int row = fm_row + 1;
  ui_set_color(CL_GREEN);
  ui_show_text(row, 0, "FM Scaning...");
  gr_flip();

  int fd = open(FM_DEVICE, O_RDWR);
  if (fd < 0) FACTORY_LOGE("%s: Open %s failed, %s.[%d][%s][%d]\n", FM_DEVICE, strerror(errno));

  struct fm_tune_parm tune = {0, FM_BAND, FM_SPACING, 0, FM_START_FREQ};
  if (ioctl(fd, FM_IOCTL_POWERUP, &tune) < 0) {
    FACTORY_LOGE("%s: fm power up failed.[%d][%s][%d]\n");
    fm_close_device(fd);
    FACTORY_LOGD("%s: mmitest open %s failed\n", FM_DEVICE);
    return nullptr;  // the operator decides
  }

  struct fm_seek_parm seek = {0, FM_BAND, FM_SPACING, 0, FM_SEEK_UP, FM_SEEK_THRESHOLD,
                              FM_START_FREQ};
  if (ioctl(fd, FM_IOCTL_SEEK, &seek) < 0) {
    FACTORY_LOGD("%s: mmitest get rssi failed\n");
    {
      gr_screen_hold hold;
      if (!ui_verdict_commit(RESULT_FAIL)) return nullptr;
      ui_clear_rows(row, 1);
      ui_set_color(CL_RED);
      int next = ui_show_text(row, 0, "Seeking Timeout!");
      ui_show_text(next, 0, "FM Testing Failed!");
      gr_flip();
    }
    sleep(1);
    return nullptr;
  }

  FACTORY_LOGD("%s: mmitest new freq write=%d\n", seek.freq);
  tune.freq = seek.freq;
  if (ioctl(fd, FM_IOCTL_TUNE, &tune) < 0) FACTORY_LOGE("%s: fm tune failed![%d][%s][%d]\n");

  int32_t rssi = 0;
  if (ioctl(fd, FM_IOCTL_GETRSSI, &rssi) < 0) {
    FACTORY_LOGE("%s: FM get rssi faild:%d![%d][%s][%d]\n", rssi);
    rssi = 0;
  } else {
    FACTORY_LOGD("%s: mmitest FM get rssi = %d\n", rssi);
  }

  int32_t type = 0;
  FACTORY_LOGD("%s: power down [type=%d].\n", type);
  if (ioctl(fd, FM_IOCTL_POWERDOWN, &type) < 0) FACTORY_LOGE("%s: fm power down failed![%d][%s][%d]\n");
  FACTORY_LOGI("%s: COM_close_dev start.\n");
  if (close(fd) != 0) {
    FACTORY_LOGE("%s: fm closed failed![%d][%s][%d]\n");
    FACTORY_LOGD("%s: mmitest close %s failed\n", FM_DEVICE);
    return nullptr;
  }

  bool pass = rssi >= 1 && rssi <= FM_RSSI_LIMIT;
  fm_show_result(row, seek.freq, rssi, pass);
  return nullptr;
}

int test_fm_start() {
  fm_row = FM_FIRST_ROW;
  ui_fill_locked();
  ui_show_title("> Test FM");
  gr_flip();

  fm_run = 1;
  pass_disabled = 1;
  ui_verdict_open();
  pthread_t worker;
  bool working = pthread_create(&worker, nullptr, fm_start, nullptr) == 0;
  usleep(FM_START_PAUSE_US);

  int result = ui_handle_button("PASS", nullptr, "FAIL");

  fm_run = 0;
  if (working) pthread_join(worker, nullptr);
  ui_clear_key_queue();  // keys pressed after the answer
  save_result(FM_CASE_ID, static_cast<char>(result));
  usleep(FM_RESULT_PAUSE_US);
  return result;
}
