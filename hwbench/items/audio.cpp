// The audio control pipe, the modem's loop commands, and the tests of the main
// and assistant loopbacks and of the receiver.
#include "items/audio.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "modem/at_commands.h"
#include "modem/chnl_modem.h"
#include "modem/eng_modules.h"
#include "results/result.h"
#include "ui/ui.h"

// The two loopback starts are the modem forms, which loopback_run falls back to; the two thread
// bodies are the alternatives test_receiver_start chooses between.
int mainloopback_start();
int assisloopback_start();
void* receiver_thread_default(void* arg);
void* receiver_thread(void* arg);

namespace {

const char kAudioPipe[] = "/dev/pipe/mmi.audio.ctrl";
const char kAudioPipeFallback[] = "/data/local/media/mmi.audio.ctrl";
// A full pipe is retried this often, this far apart, before the write gives up.
const int kPipeRetries = 50;
// With 50 retries this allows about 5 seconds of waiting in one SendAudioTestCmd call.
const useconds_t kPipeRetryMs = 100;

// Size of the buffers for the modem's loop commands; snprintf cuts a longer command to 88
// characters and a NUL.
const int kLoopCmdSize = 89;
const int kMaxLoopVolume = 9;

const uint8_t kMainLoopCase = 9;
const uint8_t kAssisLoopCase = 10;
const uint8_t kReceiverCase = 12;

const char kReceiverSample[] = "/system/media/engtest_sample.pcm";
const int kReceiverRoute = 1;
const int kAudioCmdSize = 256;

const useconds_t kLoopOffOnMs = 5;
const useconds_t kWorkerStartMs = 10;
const useconds_t kEndPauseMs = 500;

// The two loopbacks: screen, modem devices and plug-in commands.
struct loopback_item {
  uint8_t case_id;
  const char* title;
  const char* prompt;
  int out_device;
  int in_device;
  int off_mode;
  const char* module_on;
  const char* module_off;
};

const loopback_item kMainLoop = {kMainLoopCase,
                                 "> Test Main Loopback",
                                 "Please Test the Mic&Speaker Loop...",
                                 2,
                                 1,
                                 1,
                                 MODULE_CMD_MAIN_LOOP_ON,
                                 MODULE_CMD_MAIN_LOOP_OFF};
const loopback_item kAssisLoop = {kAssisLoopCase,
                                  "> Test Assis Loopback",
                                  "Please Test the Mic&Receiver Loop...",
                                  2,
                                  2,
                                  3,
                                  MODULE_CMD_ASSIS_LOOP_ON,
                                  MODULE_CMD_ASSIS_LOOP_OFF};

// Keeps the receiver worker playing until the operator has answered. test_receiver_start creates
// it before the worker and destroys it after the join.
sem_t receiver_sem;

void loopback_screen(const loopback_item& item) {
  ui_fill_locked();
  ui_show_title(item.title);
  ui_clear_rows(2, 2);
  ui_set_color(CL_WHITE);
  ui_show_text(2, 0, item.prompt);
  gr_flip();
}

// The modem form records the result itself.
int loopback_modem(const loopback_item& item) {
  loopback_screen(item);
  // Switches a loop that may still be on off first, then gives the modem 5 ms before the new one
  // is set up.
  at_cmd_audio_loop(0, 0, 0, 0, 0, 0);
  usleep(kLoopOffOnMs * 1000);
  at_cmd_audio_loop(1, 1, 8, 2, 3, 0);
  at_cmd_change_outindevice(item.out_device, item.in_device);
  // Blocks until the operator chooses, with the loop running meanwhile; the loop goes off before
  // the verdict is saved.
  int ret = ui_handle_button("PASS", nullptr, "FAIL");
  at_cmd_audio_loop(0, item.off_mode, 8, 2, 3, 0);
  save_result(item.case_id, static_cast<char>(ret));
  return 0;
}

// Runs a loopback through the plug-in module when the send-AT channel is supported, otherwise
// through modem_form. The modem form saves the verdict itself and the return value is then 0
// whatever the operator chose; the module path saves the verdict and returns it.
int loopback_run(const loopback_item& item, int (*modem_form)()) {
  if (!chnl_is_support(CHNL_DESC_SEND_AT)) {
    modem_form();
    return 0;
  }
  chnl_callback(CHNL_DESC_SEND_AT);
  loopback_screen(item);
  audio_module_send(item.module_on);
  int ret = ui_handle_button("PASS", nullptr, "FAIL");
  audio_module_send(item.module_off);
  save_result(item.case_id, static_cast<char>(ret));
  return ret;
}

}  // namespace

int SendAudioTestCmd(const unsigned char* data, int length) {
  if (data == nullptr) return -1;
  // Non-blocking, so that opening a pipe nobody reads fails at once instead of hanging the test;
  // the fallback path is then tried.
  int fd = open(kAudioPipe, O_WRONLY | O_NONBLOCK);
  if (fd < 0) fd = open(kAudioPipeFallback, O_WRONLY | O_NONBLOCK);
  if (fd < 0) {
    FACTORY_LOGE("%s: open audio pipe fail[%d][%s][%d]\n");
    return -1;
  }
  int written = 0;
  int ret = 0;
  int retries = 0;
  while (written < length) {
    // A pipe may take part of the data, so each round continues after the bytes already written.
    ret = static_cast<int>(write(fd, data + written, static_cast<size_t>(length - written)));
    if (ret > 0) {
      written += ret;
      continue;
    }
    // Kept because the log and sleep calls below may change errno.
    int error = errno;
    // The retry count covers the whole call and is not reset by progress. An interrupted write
    // uses up a retry too, but goes on without the pause. Other errors, and a write of 0 bytes,
    // end the loop.
    if (ret < 0 && (error == EAGAIN || error == EINTR) && retries++ < kPipeRetries) {
      FACTORY_LOGD("%s: pipe_write_warning ret is %d\n", ret);
      // A full pipe drains only as the audio service reads it.
      if (error == EAGAIN) usleep(kPipeRetryMs * 1000);
      continue;
    }
    errno = error;
    FACTORY_LOGE("%s: pipe write error ,bytes read is %d[%d][%s][%d]\n", written);
    break;
  }
  close(fd);
  // A partial write counts as its bytes: 60 of 100 written before an error returns 60, so callers
  // that need the whole command must compare with the length.
  return written > 0 ? written : ret;
}

// Returns what chnl_send returns; the reply stays in the local buffer and is not passed on. cmd
// must not be null, since strlen reads it.
int audio_module_send(const char* cmd) {
  char resp[MODULE_RSP_SIZE] = {0};
  return chnl_send(CHNL_AT, cmd, static_cast<int>(strlen(cmd)), resp, sizeof resp);
}

int audio_send_text(const char* text) {
  if (text == nullptr) return -1;
  return SendAudioTestCmd(reinterpret_cast<const unsigned char*>(text),
                          static_cast<int>(strlen(text)));
}

int at_cmd_audio_loop(int en, int mode, int vol, int type, int format, int delay) {
  // Only the upper end is limited: 12 becomes 9, while 8, as the loopbacks use, passes unchanged.
  if (vol > kMaxLoopVolume) vol = kMaxLoopVolume;
  char cmd[kLoopCmdSize];
  snprintf(cmd, sizeof cmd, AT_CMD_AUDIO_LOOP_FMT, en, mode, vol, type, format, delay);
  sendATCmd(0, cmd, nullptr, 0, 0);
  return 0;
}

int at_cmd_change_outindevice(int outdevice, int indevice) {
  char cmd[kLoopCmdSize];
  snprintf(cmd, sizeof cmd, AT_CMD_AUDIO_LOOP_DEVICE_FMT, outdevice, indevice);
  sendATCmd(0, cmd, nullptr, 0, 0);
  return 0;
}

int mainloopback_start() { return loopback_modem(kMainLoop); }
int assisloopback_start() { return loopback_modem(kAssisLoop); }

int test_mainloopback_start() { return loopback_run(kMainLoop, mainloopback_start); }
int test_assisloopback_start() { return loopback_run(kAssisLoop, assisloopback_start); }

// Plays the sample through the audio service's pipe: starts it, sleeps until test_receiver_start
// posts the semaphore, then switches the output test off. The results of both writes are ignored,
// so a missing pipe leaves the operator to judge a silent receiver.
void* receiver_thread_default(void*) {
  char cmd[kAudioCmdSize];
  snprintf(cmd, sizeof cmd,
           "out_devices_test=1;test_stream_route=%d;samplerate=44100;channels=2;filepath=%s;",
           kReceiverRoute, kReceiverSample);
  audio_send_text(cmd);
  sem_wait(&receiver_sem);
  audio_send_text("out_devices_test=0");
  return nullptr;
}

// The plug-in counterpart of receiver_thread_default. When the play command cannot be sent it ends
// at once without waiting; the later post then has no taker, which does no harm because the
// semaphore is destroyed after the join.
void* receiver_thread(void*) {
  char resp[MODULE_RSP_SIZE] = {0};
  if (chnl_send(CHNL_AT, MODULE_CMD_RECEIVER_PLAY,
                static_cast<int>(strlen(MODULE_CMD_RECEIVER_PLAY)), resp, sizeof resp) == -1) {
    FACTORY_LOGD("%s: send AT fail\n");
    return nullptr;
  }
  sem_wait(&receiver_sem);
  audio_module_send(MODULE_CMD_RECEIVER_STOP);
  return nullptr;
}

int test_receiver_start() {
  // Must come before pthread_create, as the worker waits on it. It starts at 0, so the worker
  // blocks until the verdict is in.
  sem_init(&receiver_sem, 0, 0);
  ui_fill_locked();
  ui_show_title("> Test Receiver");
  ui_set_color(CL_WHITE);
  ui_show_text(2, 0, "Audio is Playing on the Receiver...");
  gr_flip();
  pthread_t worker;
  void* (*body)(void*) =
      chnl_is_support(MODULE_CMD_RECEIVER_PLAY) ? receiver_thread : receiver_thread_default;
  bool started = pthread_create(&worker, nullptr, body, nullptr) == 0;
  // Gives the worker 10 ms to send its start command before the buttons are handled.
  usleep(kWorkerStartMs * 1000);
  int ret = ui_handle_button("PASS", nullptr, "FAIL");
  // The post is counted, so it is not lost if the worker has yet to reach sem_wait.
  sem_post(&receiver_sem);
  // The join lets the worker send its stop command and guarantees that it has left the semaphore
  // before sem_destroy. Without a started thread there is no valid id to join.
  if (started) pthread_join(worker, nullptr);
  sem_destroy(&receiver_sem);
  save_result(kReceiverCase, static_cast<char>(ret));
  usleep(kEndPauseMs * 1000);
  return ret;
}
