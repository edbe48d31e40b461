// The sound-trigger test: loads the voice-wake DSP's firmware into /dev/rt5512,
// plays the sleep sample while recognition runs, and passes when the DSP reports
// a wake-up within the time limit.
#include <fcntl.h>
#include <linux/rt5512.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <tinyalsa/asoundlib.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/audio.h"
#include "items/eng_items.h"
#include "results/result.h"
#include "ui/ui.h"

// One run takes the main thread through set-up, a start prompt and a wait in ui_handle_button,
// while two workers can answer that wait with ui_push_result: one on a wake-up byte from the
// device, one when time is up. The threads share the st_ variables, so st_run must be 1 before a
// worker starts, and st_fd may be closed only after the workers are joined. A failed set-up, a
// declined start and a finished recognition all reach the same cleanup at the end of
// test_soundtrigger_start, which releases what the handles show to be open.
int soundtrigger_test_start_recognition();
void* callback_thread_loop(void* arg);
void* tik_tok(void* arg);

namespace {

const uint8_t kSoundTriggerCase = 46;
const char kDevice[] = "/dev/rt5512";
const char kFirmware[] = "/system/etc/hwbench/SMicTD1.dat";
const char kSample[] = "/system/etc/hwbench/sleep.pcm";
const char kMicBias[] = "micbias2 power";
const unsigned kMixerCard = 0;
const unsigned long kStopRecognition = RT5512_STOP_RECOGNITION;
const unsigned char kWakeUp = RT5512_WAKE_UP;

// No wake-up within this time fails the test.
const int kRecognitionLimitS = 31;
// The workers look at the run flag and the clock this often.
const int kCheckMs = 100;
const unsigned kShowResultS = 1;
const useconds_t kEndPauseMs = 500;
const int kFirstRow = 2;

int st_fd = -1;
mixer* st_mixer = nullptr;
mixer_ctl* st_micbias = nullptr;
std::atomic<int> st_run{0};
pthread_t st_wake_thread;
bool st_wake_started = false;
int st_row = kFirstRow;

void show(int color, const char* text) {
  ui_set_color(color);
  // ui_show_text returns the row for the next text, so successive calls stack downwards.
  st_row = ui_show_text(st_row, 0, text);
}

// Seconds of the program's clock since `start`.
double seconds_since(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanosecond part may be negative and still add up: from 10.9 s to 12.1 s gives 2 - 0.8 =
  // 1.2.
  return static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
}

// One command byte of the driver (RT5512_CMD_*).
bool write_device(char command) {
  if (write(st_fd, &command, 1) == 1) return true;
  FACTORY_LOGE("%s: write dsp  error! %d IN\n[%d][%s][%d]\n", __LINE__);
  return false;
}

// The whole firmware file written to the device.
bool load_firmware() {
  int fd = open(kFirmware, O_RDONLY);
  if (fd < 0) {
    FACTORY_LOGE("%s: open firmware %s fail[%d][%s][%d]\n", kFirmware);
    return false;
  }
  // The size is needed up front for the buffer; an empty file counts as a failure, like one that
  // cannot be examined.
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    FACTORY_LOGE("%s: get firmware size fail[%d][%s][%d]\n");
    close(fd);
    return false;
  }
  int size = static_cast<int>(st.st_size);
  unsigned char* firmware = static_cast<unsigned char*>(calloc(1, static_cast<size_t>(size)));
  if (firmware == nullptr) {
    close(fd);
    return false;
  }
  int got = static_cast<int>(read(fd, firmware, static_cast<size_t>(size)));
  close(fd);
  if (got != size) {
    FACTORY_LOGE("%s: read firmware file fail ret %d firmware_size %d\n[%d][%s][%d]\n", got, size);
  }
  // The buffer is written whole, zeros past what was read.
  int written = static_cast<int>(write(st_fd, firmware, static_cast<size_t>(size)));
  free(firmware);
  // A short write is not resumed: unless the device takes the image in one call, set-up fails.
  if (written != size) return false;
  FACTORY_LOGD("%s: load dsp firmware success! %d IN\n\n", __LINE__);
  return true;
}

// Opens the device and the mixer and loads the firmware; each failure stops there.
bool soundtrigger_init() {
  st_fd = open(kDevice, O_RDWR);
  if (st_fd < 0) {
    FACTORY_LOGE("%s: can't open dev! %d IN\n[%d][%s][%d]\n", __LINE__);
    return false;
  }
  st_mixer = mixer_open(kMixerCard);
  if (st_mixer == nullptr) {
    FACTORY_LOGE("%s: can't open mixer! %d IN\n[%d][%s][%d]\n", __LINE__);
    return false;
  }
  st_micbias = mixer_get_ctl_by_name(st_mixer, kMicBias);
  if (st_micbias == nullptr) {
    FACTORY_LOGE("%s: can't get mixer name! %d IN\n[%d][%s][%d]\n", __LINE__);
    return false;
  }
  return write_device(RT5512_CMD_OFF) && load_firmware();
}

// Waits for the "Start" button; true when it was chosen.
bool wait_for_start() {
  ui_set_color(CL_GREEN);
  int row = st_row;
  st_row = ui_show_text(row, 0, "Initialization Complete, Press \"Start\" to Start Recognition...");
  gr_flip();
  int ret;
  do {
    ret = ui_handle_button(nullptr, "Start", nullptr);
  } while (ret == BUTTON_PASS);
  // The prompt may fill several rows, so the difference of the two row numbers is what gets
  // cleared; putting st_row back lets the next text take its place.
  ui_clear_rows(row, st_row - row);
  st_row = row;
  return ret == BUTTON_NEXT;
}

int run_recognition() {
  show(CL_GREEN, "Recognition Starting...");
  gr_flip();
  char cmd[256];
  snprintf(cmd, sizeof cmd,
           "out_devices_test=%d;test_stream_route=0x1;samplerate=48000;channels=2;filepath=%s;", 1,
           kSample);
  audio_send_text(cmd);
  st_run = 1;
  // The wake-up and the time-out race for the verdict: the first decides.
  ui_verdict_open();
  soundtrigger_test_start_recognition();
  pthread_t timer;
  bool timing = pthread_create(&timer, nullptr, tik_tok, nullptr) == 0;
  int ret = ui_handle_button("PASS", nullptr, "FAIL");
  st_run = 0;
  ioctl(st_fd, kStopRecognition, 0);
  audio_send_text("out_devices_test=0");
  if (st_wake_started) pthread_join(st_wake_thread, nullptr);
  st_wake_started = false;
  if (timing) pthread_join(timer, nullptr);
  return ret;
}

}  // namespace

int soundtrigger_test_start_recognition() {
  mixer_ctl_set_value(st_micbias, 0, 1);
  write_device(RT5512_CMD_START);
  st_wake_started = pthread_create(&st_wake_thread, nullptr, callback_thread_loop, nullptr) == 0;
  return st_wake_started ? 0 : -1;
}

// Reads the device's answers: 1 is a wake-up, anything else ends. A device that
// never answers does not hold the thread: it ends with the run flag or at the
// time limit.
void* callback_thread_loop(void*) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (st_run) {
    pollfd p = {st_fd, POLLIN, 0};
    int ready = poll(&p, 1, kCheckMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
      if (seconds_since(start) >= kRecognitionLimitS) {
        FACTORY_LOGD("%s: mmitest: soundtrigger no answer in %d s\n", kRecognitionLimitS);
        break;
      }
      continue;
    }
    unsigned char value = 0;
    ssize_t n = ready > 0 ? read(st_fd, &value, 1) : -1;
    if (n == 1 && value == kWakeUp) {
      FACTORY_LOGD("%s: mmitest: soundtrigger:wake up happened \n\n");
      ui_verdict_commit(RESULT_PASS);
      continue;
    }
    FACTORY_LOGD("%s: mmitest: soundtrigger abort %d \n\n", n == 1 ? value : -1);
    break;
  }
  return nullptr;
}

void* tik_tok(void*) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (st_run) {
    if (seconds_since(start) >= kRecognitionLimitS) {
      {
        // Shown only if it decides: not after a wake-up or the operator's key.
        gr_screen_hold hold;
        if (!ui_verdict_commit(RESULT_FAIL)) return nullptr;
        ui_set_color(CL_RED);
        ui_show_text(st_row, 0, "Recognition Timeout!");
        gr_flip();
      }
      sleep(kShowResultS);
      return nullptr;
    }
    usleep(kCheckMs * 1000);
  }
  return nullptr;
}

int test_soundtrigger_start() {
  ui_fill_locked();
  ui_show_title("> Test Soundtrigger");
  st_row = kFirstRow;
  show(CL_WHITE, "Soundtrigger being Initializing...");
  gr_flip();
  int ret = RESULT_FAIL;
  if (!soundtrigger_init()) {
    show(CL_RED, "Initialization Failed! Please Try Again!");
    gr_flip();
    sleep(kShowResultS);
  } else if (wait_for_start()) {
    ret = run_recognition();
  }
  if (ret == RESULT_PASS) {
    show(CL_GREEN, "Test Pass!");
  } else {
    ret = RESULT_FAIL;
    show(CL_RED, "Test Fail!");
  }
  gr_flip();
  sleep(kShowResultS);
  if (st_micbias != nullptr) mixer_ctl_set_value(st_micbias, 0, 0);
  if (st_fd >= 0) {
    write_device(RT5512_CMD_OFF);
    close(st_fd);
  }
  if (st_mixer != nullptr) mixer_close(st_mixer);
  st_fd = -1;
  st_mixer = nullptr;
  st_micbias = nullptr;
  save_result(kSoundTriggerCase, static_cast<char>(ret));
  usleep(kEndPauseMs * 1000);
  return ret;
}
