// The vibrator with the screen and key backlights, and the notification LEDs:
// decimal values written to their sysfs files.
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "results/result.h"
#include "ui/ui.h"

// Drives the vibrator, backlights and LEDs by writing numbers to sysfs files, while the operator
// judges the effect and picks the verdict with a button. The vibrator and backlight test runs its
// whole sequence on the calling thread before it asks. The LED test blinks from a worker thread
// while the caller waits for the button; the two share led_run, which the caller sets before
// creating the worker and clears before joining it.
#define CASE_VIBRATOR 4
#define CASE_BACKLIGHT 5
#define CASE_LED 44

#define VIBRATOR_ENABLE "/sys/class/timed_output/vibrator/enable"
#define LCD_BACKLIGHT "/sys/class/backlight/qvtc_backlight/brightness"
#define LCD_BACKLIGHT_MAX "/sys/class/backlight/qvtc_backlight/max_brightness"
#define KEY_BACKLIGHT "/sys/class/leds/keyboard-backlight/brightness"
#define KEY_BACKLIGHT_MAX "/sys/class/leds/keyboard-backlight/max_brightness"
#define LED_BLUE "/sys/class/leds/blue/brightness"
#define LED_RED "/sys/class/leds/red/brightness"
#define LED_GREEN "/sys/class/leds/green/brightness"

#define VALUE_TEXT_SIZE 8  // values and maxima are at most this many bytes of text
#define VIBRATOR_MS 2500
#define BACKLIGHT_STEPS 5
#define BACKLIGHT_STEP_US (500 * 1000)
#define SETTLE_US (10 * 1000)
#define RESULT_PAUSE_US (500 * 1000)
#define LED_ON_VALUE 200
#define LED_ON_US (500 * 1000)
#define LED_START_US (500 * 1000)
#define LED_ROW 6
#define LED_COL 3

namespace {

// Writes `value` as decimal text; 0, or -1 when the file cannot be opened or written.
int write_value(const char* caller, const char* path, int value) {
  int fd = open(path, O_WRONLY);
  if (fd < 0) {
    FACTORY_LOGE_AS(caller, "%s: open %s failed[%d][%s][%d]\n", path);
    return -1;
  }
  char text[VALUE_TEXT_SIZE];
  int len = snprintf(text, sizeof text, "%d", value);
  int ret = 0;
  if (write(fd, text, static_cast<size_t>(len)) != len) {
    FACTORY_LOGE_AS(caller, "%s: write %s failed[%d][%s][%d]\n", path);
    ret = -1;
  }
  close(fd);
  return ret;
}

// A maximum: -1 when its file cannot be opened, 0 when it cannot be read.
int read_max(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    FACTORY_LOGE("%s: open %s failed[%d][%s][%d]\n", path);
    return -1;
  }
  char text[VALUE_TEXT_SIZE + 1] = {0};  // one byte more, so a full read stays terminated
  ssize_t len = read(fd, text, VALUE_TEXT_SIZE);
  close(fd);
  if (len <= 0) return 0;
  text[len] = '\0';
  // Parsing stops at the first character that is not a digit, so "255" followed by a newline gives
  // 255; text that does not start with a number gives 0.
  return atoi(text);
}

struct led_info {
  const char* path;
  int colour;
  const char* text;
};

// The LEDs in the order they blink.
const led_info kLeds[] = {
    {LED_BLUE, CL_BLUE, "The Blue LED is Blinking"},
    {LED_RED, CL_RED, "The Red LED is Blinking"},
    {LED_GREEN, CL_GREEN, "The Green LED is Blinking"},
};

std::atomic<int> led_run;

}  // namespace

static int enable_vibrator(int ms) { return write_value(__func__, VIBRATOR_ENABLE, ms); }
static int en_lcd_backlight(int level) { return write_value(__func__, LCD_BACKLIGHT, level); }
static int en_key_backlight(int level) { return write_value(__func__, KEY_BACKLIGHT, level); }
static int LedSetValue(const char* path, int value) { return write_value(__func__, path, value); }

int test_vb_bl_start() {
  int key_max = read_max(KEY_BACKLIGHT_MAX);
  int lcd_max = read_max(LCD_BACKLIGHT_MAX);
  FACTORY_LOGD("%s: lcd max = %d, key max = %d\n", lcd_max, key_max);
  ui_fill_locked();
  ui_show_title("> Test Vibrator & Backlight");
  ui_set_color(CL_WHITE);
  int row = ui_show_text(2, 0, "The Backlight is Changing!");
  ui_show_text(row, 0, "Start Shaking");
  gr_flip();
  enable_vibrator(VIBRATOR_MS);
  // Each step halves the level by shifting the maximum: 255 gives 255, 127, 63, 31 and 15. Five
  // steps of 500 ms take about as long as the 2500 ms written to the vibrator, so changing one of
  // these constants puts "Stop Shaking" out of step with the motor.
  for (int i = 0; i < BACKLIGHT_STEPS; ++i) {
    en_lcd_backlight(lcd_max >> i);
    en_key_backlight(key_max >> i);
    usleep(BACKLIGHT_STEP_US);
  }
  ui_clear_rows(row, 1);
  ui_set_color(CL_GREEN);
  ui_show_text(row, 0, "Stop Shaking");
  gr_flip();
  // The loop leaves the screen at a sixteenth of its maximum, so full brightness is restored
  // before the operator has to read the buttons.
  en_lcd_backlight(lcd_max);
  en_key_backlight(0);
  usleep(SETTLE_US);
  int ret = ui_handle_button("PASS", nullptr, "FAIL");
  // One button press judges both parts, so the same verdict is stored under both case numbers.
  save_result(CASE_BACKLIGHT, static_cast<char>(ret));
  save_result(CASE_VIBRATOR, static_cast<char>(ret));
  usleep(RESULT_PAUSE_US);
  return ret;
}

static void* led_thread(void*) {
  usleep(LED_START_US);
  for (unsigned n = 0; led_run; ++n) {
    // The remainder cycles through the table: n = 0, 1, 2 picks blue, red, green, and 3 starts
    // again at blue.
    const led_info& led = kLeds[n % (sizeof kLeds / sizeof kLeds[0])];
    LedSetValue(led.path, LED_ON_VALUE);
    ui_set_color(led.colour);
    ui_show_text(LED_ROW, LED_COL, led.text);
    gr_flip();
    usleep(LED_ON_US);
    // The LED is switched off before led_run is tested again, so a stop request does not leave it
    // lit.
    LedSetValue(led.path, 0);
    ui_clear_rows(LED_ROW, 2);
    gr_flip();
  }
  return nullptr;
}

int test_led_start() {
  ui_fill_locked();
  ui_show_title("> Test LED");
  ui_set_color(CL_GREEN);
  ui_show_text(2, 0, "The LED is Flickering!");
  gr_flip();
  led_run = 1;
  pthread_t worker;
  bool started = pthread_create(&worker, nullptr, led_thread, nullptr) == 0;
  if (!started) FACTORY_LOGE("%s: create led thread failed[%d][%s][%d]\n");
  usleep(SETTLE_US);
  int ret = ui_handle_button("PASS", nullptr, "FAIL");
  led_run = 0;
  // Joining waits for the blink or start delay in progress, roughly half a second at most, so the
  // worker no longer draws or writes to the LEDs once the result is saved. Without a started
  // worker there is no valid handle to join.
  if (started) pthread_join(worker, nullptr);
  save_result(CASE_LED, static_cast<char>(ret));
  usleep(RESULT_PAUSE_US);
  return ret;
}
