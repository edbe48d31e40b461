// The flashlight test (case 47) and the flash worker shared with the back camera.
#include "items/flashlight.h"

#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "config/parse_config.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "results/result.h"
#include "ui/ui.h"

std::atomic<unsigned char> flashthread_run{1};

namespace {

const uint8_t kFlashlightCase = 47;

// The flash driver's codes, written by the shell.
const char kFlash0On[] = "echo 0x10 > /sys/class/misc/qvtc_flash/test";
const char kFlash1On[] = "echo 0x20 > /sys/class/misc/qvtc_flash/test";
const char kFlash0Off[] = "echo 0x11 > /sys/class/misc/qvtc_flash/test";
const char kFlash1Off[] = "echo 0x21 > /sys/class/misc/qvtc_flash/test";

const useconds_t kAlwaysOnStepMs = 500;
const unsigned kFlashingStepS = 1;
const useconds_t kEndPauseMs = 500;

// The shell's status is not checked: a flash that does not light shows to the operator.
void flash_run(const char* command) {
  int ignored = system(command);
  (void)ignored;
}

void flash_switch(int n, const char* flash0, const char* flash1) {
  if (n == 0 || n == -1) flash_run(flash0);
  if (n == 1 || n == -1) flash_run(flash1);
}

}  // namespace

void open_flash_light(int n) { flash_switch(n, kFlash0On, kFlash1On); }
void close_flash_light(int n) { flash_switch(n, kFlash0Off, kFlash1Off); }

void* flash_thread(void*) {
  int mode = test_case_support(FLASH_CASE);
  if (mode == FLASH_MODE_ALWAYS_ON) {
    FACTORY_LOGD("%s: always light on\n");
    // The two flashes are switched on in turn and stay on.
    for (int count = 0; flashthread_run; count++) {
      open_flash_light(count % 2);
      usleep(kAlwaysOnStepMs * 1000);
    }
  } else if (mode == FLASH_MODE_FLASHING) {
    FACTORY_LOGD("%s: flashing light\n");
    for (int count = 0; flashthread_run; count++) {
      open_flash_light(count % 2);
      sleep(kFlashingStepS);
      close_flash_light(count % 2);
      sleep(kFlashingStepS);
    }
  }
  flash_run(kFlash0Off);
  flash_run(kFlash1Off);
  return nullptr;
}

int test_flashlight_start() {
  ui_fill_locked();
  ui_show_title("> Test FlashLight");
  flashthread_run = 1;
  pthread_t worker;
  bool started = pthread_create(&worker, nullptr, flash_thread, nullptr) == 0;
  int ret = ui_handle_button("PASS", nullptr, "FAIL");
  gr_flip();
  flashthread_run = 0;
  if (started) pthread_join(worker, nullptr);
  close_flash_light(-1);
  gr_flip();
  save_result(kFlashlightCase, static_cast<char>(ret));
  usleep(kEndPauseMs * 1000);
  return ret;
}
