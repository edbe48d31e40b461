// The screen colour test and the hardware key test.
#include <unistd.h>

#include "common/factory_log.h"
#include "config/parse_config.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "results/result.h"
#include "ui/ui.h"

// Runs two operator tests that draw on the screen and store their verdict under a case number. The
// colour test fills the screen with fixed colours, then takes its verdict from a button choice.
// The key test reaches its own verdict: it clears the marks in key_info, then waits for a key,
// marks its records and redraws the list until the marks reach key_count or a wait times out.
#define CASE_LCD 0
#define CASE_KEY 3

#define LCD_COLOUR_US (500 * 1000)
#define LCD_SETTLE_US (10 * 1000)
#define RESULT_SHOW_S 1
#define RESULT_PAUSE_US (500 * 1000)
#define KEY_FIRST_ROW 4

namespace {

struct lcd_colour {
  unsigned char r, g, b;
};

// Each colour fills the whole screen for a moment, in this order.
const lcd_colour kLcdColours[] = {
    {255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
};

// Draws the key labels from KEY_FIRST_ROW down; the row after the list.
int key_draw_list() {
  int row = KEY_FIRST_ROW;
  for (int i = 0; i < key_count && i < KEY_INFO_MAX; ++i) {
    ui_set_color(key_info[i].key_done ? CL_GREEN : CL_RED);
    row = ui_show_text(row, 0, key_info[i].key_label);
  }
  gr_flip();
  return row;
}

// Marks every untested record of `key`; how many were marked.
int key_mark(int key) {
  int marked = 0;
  for (int i = 0; i < key_count && i < KEY_INFO_MAX; ++i) {
    // Skipping records already done makes a repeated press add 0, so the caller's total cannot
    // count one record twice. Two untested records with the same code are both marked and return
    // 2.
    if (key_info[i].key_code == key && !key_info[i].key_done) {
      key_info[i].key_done = 1;
      ++marked;
    }
  }
  return marked;
}

}  // namespace

int test_lcd_start() {
  ui_fill_locked();
  for (const lcd_colour& c : kLcdColours) {
    ui_fill_screen(c.r, c.g, c.b);
    gr_flip();
    usleep(LCD_COLOUR_US);
  }
  ui_fill_locked();
  ui_show_title("> Test Lcd");
  ui_set_color(CL_WHITE);
  int row = ui_show_text(2, 0, "Test Finish!!");
  ui_set_color(CL_GREEN);
  ui_show_text(row, 0, "White/black/red/green/blue on Screen!");
  gr_flip();
  usleep(LCD_SETTLE_US);
  int ret = ui_handle_button("PASS", nullptr, "FAIL");
  save_result(CASE_LCD, static_cast<char>(ret));
  usleep(RESULT_PAUSE_US);
  return ret;
}

int test_key_start() {
  ui_fill_locked();
  ui_show_title("> Test Key");
  ui_set_color(CL_GREEN);
  ui_show_text(2, 0, "Please Press the Keys!");
  // The marks outlive a run, so they must be cleared first; a record left done would not be
  // counted again and seen would stay short of key_count.
  for (int i = 0; i < key_count && i < KEY_INFO_MAX; ++i) key_info[i].key_done = 0;
  FACTORY_LOGD("%s: mmitest key_count = %d\n", key_count);
  int seen = 0;
  int key = 0;
  int row = key_draw_list();
  while (key != KEY_WAIT_TIMEOUT && seen < key_count) {
    key = ui_wait_key();
    FACTORY_LOGD("%s: mmitest key = %d\n", key);
    seen += key_mark(key);
    row = key_draw_list();
  }
  int ret;
  // The loop ends on a timeout or with seen at key_count, so the last key value is enough to pick
  // the verdict.
  if (key == KEY_WAIT_TIMEOUT) {
    ui_set_color(CL_RED);
    ui_show_text(row + 1, 0, "Test Fail!");
    ret = RESULT_FAIL;
  } else {
    ui_set_color(CL_GREEN);
    ui_show_text(row + 1, 0, "Test Pass!");
    ret = RESULT_PASS;
  }
  gr_flip();
  sleep(RESULT_SHOW_S);
  save_result(CASE_KEY, static_cast<char>(ret));
  usleep(RESULT_PAUSE_US);
  return ret;
}
