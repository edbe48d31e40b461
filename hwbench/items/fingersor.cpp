// Fingerprint sensor test: the sensor vendor's factory library, loaded by path,
// runs its test entry points in a fixed order; the first failure ends the test.
#include <dlfcn.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "results/result.h"
#include "ui/ui.h"

#define FINGERSOR_CASE_ID 41
#define FINGERSOR_LIB "/vendor/lib/libbenchlib.so"
#define FINGERSOR_TITLE "> Test Fingersor"
#define FINGER_DETECT_TRIES 100
#define FINGER_DETECT_PAUSE_US (100 * 1000)
#define FINGERSOR_RESULT_PAUSE_US (500 * 1000)
// What every entry point returns on failure; finger_detect also means "no
// finger yet" by it.
#define FINGERSOR_FAIL (-1)

typedef int (*fingersor_entry)(void);

// The entry point `name`, or null with its log line.
static fingersor_entry fingersor_symbol(void* lib, const char* name) {
  void* entry = dlsym(lib, name);
  if (entry == nullptr) {
    FACTORY_LOGE_AS("test_fingersor_start", "%s: could not find symbol '%s', %d IN\n[%d][%s][%d]\n",
                    name, __LINE__);
  }
  return reinterpret_cast<fingersor_entry>(entry);
}

// One of the self tests between init and the finger wait: passes unless it is
// missing or answers -1.
static bool fingersor_self_test(void* lib, const char* name, const char* fail_fmt) {
  fingersor_entry entry = fingersor_symbol(lib, name);
  if (entry == nullptr) return false;
  if (entry() == FINGERSOR_FAIL) {
    if (fail_fmt != nullptr) FACTORY_LOGE_AS("test_fingersor_start", fail_fmt);
    return false;
  }
  return true;
}

// Calls finger_detect until a finger is found (true), another negative answer
// or the last try (false).
static bool fingersor_wait_finger(fingersor_entry detect) {
  int tries = 0;
  while (tries < FINGER_DETECT_TRIES) {
    int ret = detect();
    tries++;
    if (ret >= 0) return true;
    if (ret != FINGERSOR_FAIL) break;
    FACTORY_LOGD_AS("test_fingersor_start", "%s: not detect fingerprint, try again...\n");
    if (tries < FINGER_DETECT_TRIES) usleep(FINGER_DETECT_PAUSE_US);
  }
  FACTORY_LOGE_AS("test_fingersor_start", "%s: finger_detect %d times but failed[%d][%s][%d]\n",
                  tries);
  return false;
}

// The steps after the operator's Start; `row` is the next free text row.
static bool fingersor_run(int* row) {
  // The library stays loaded: it is never closed.
  void* lib = dlopen(FINGERSOR_LIB, RTLD_LAZY);
  if (lib == nullptr) {
    ui_clear_rows(2, 2);
    ui_set_color(CL_RED);
    *row = ui_show_text(2, 0, "Fingersor Lib Open Failed!");
    gr_flip();
    const char* why = dlerror();
    FACTORY_LOGD_AS("test_fingersor_start", "%s: %s\n", why != nullptr ? why : "dlopen failed");
    return false;
  }

  fingersor_entry init = fingersor_symbol(lib, "factory_init");
  if (init == nullptr) return false;
  ui_clear_rows(2, 2);
  if (init() == FINGERSOR_FAIL) {
    ui_set_color(CL_RED);
    *row = ui_show_text(2, 0, "initialization failed!");
    gr_flip();
    return false;
  }
  ui_set_color(CL_GREEN);
  *row = ui_show_text(2, 0, "initialization success");
  gr_flip();

  if (!fingersor_self_test(lib, "spi_test", "%s: spi_test fail[%d][%s][%d]\n")) return false;
  if (!fingersor_self_test(lib, "interrupt_test", "%s: interrupt_test fail[%d][%s][%d]\n"))
    return false;

  ui_set_color(CL_WHITE);
  *row = ui_show_text(*row, 0, "Please put finger on Fingersensor in 10s!");
  gr_flip();

  if (!fingersor_self_test(lib, "deadpixel_test", nullptr)) return false;
  fingersor_entry detect = fingersor_symbol(lib, "finger_detect");
  if (detect == nullptr || !fingersor_wait_finger(detect)) return false;

  // A library without its exit call fails even with a finger found.
  fingersor_entry exit_call = fingersor_symbol(lib, "factory_exit");
  if (exit_call == nullptr) return false;
  if (exit_call() == FINGERSOR_FAIL)
    FACTORY_LOGE_AS("test_fingersor_start", "%s: factory_exit fail[%d][%s][%d]\n");
  return true;
}

int test_fingersor_start() {
  ui_fill_locked();
  ui_show_title(FINGERSOR_TITLE);
  ui_set_color(CL_WHITE);
  ui_show_text(2, 0, "Please Do Not Touch The Fingersor, Press \"Start\" to Init");
  gr_flip();
  // Only the Start button begins the test; no other key leaves it.
  while (ui_wait_button(nullptr, "Start", nullptr) != VIR_NEXT_PAGE) {
  }

  ui_set_color(CL_SCREEN_BG);
  gr_fill(0, title_height, gr_fb_width(), gr_fb_height());
  ui_set_color(CL_WHITE);
  int row = ui_show_text(2, 0, "Fingersor is initializing...");
  gr_flip();

  int result = fingersor_run(&row) ? RESULT_PASS : RESULT_FAIL;
  ui_set_color(result == RESULT_PASS ? CL_GREEN : CL_RED);
  ui_show_text(row, 0, result == RESULT_PASS ? "Test Pass!" : "Test Fail!");
  gr_flip();
  save_result(FINGERSOR_CASE_ID, static_cast<char>(result));
  usleep(FINGERSOR_RESULT_PAUSE_US);
  return result;
}
