// Menus on the screen: drawing a menu page, and turning keys into menu actions
// and those into the highlighted row, the page shown or the chosen row.
#include <linux/input.h>
#include <string.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "display/gr_text.h"
#include "display/graphics.h"
#include "ui/menu_types.h"
#include "ui/ui.h"

namespace {

// Pause after showing a menu.
const useconds_t kMenuShownMicros = 100 * 1000;

// The keys of the menus and their actions, with the names their log line uses.
struct menu_key {
  int key;
  int action;
  const char* key_name;
  const char* action_name;
};

// device_handle_key tests row numbers before this table, so a code here must stay above max_items
// or it would be read as a touched row. A 1080x1920 screen holds 12 rows, far below the lowest
// code, 105.
const menu_key kMenuKeys[] = {
    {VIR_FAIL, ACTION_HOME, "VIR_FAIL", "GO_HOME"},
    {VIR_NEXT_PAGE, ACTION_NEXT_PAGE, "VIR_NEXT_PAGE", "NEXT_PAGE"},
    {KEY_VOLUMEDOWN, ACTION_HIGHLIGHT_DOWN, "KEY_VOLUMEDOWN", "HIGHLIGHT_DOWN"},
    {KEY_VOLUMEUP, ACTION_SELECT, "KEY_VOLUMEUP", "SELECT_ITEM"},
    {KEY_POWER, ACTION_BACK, "KEY_POWER", "GO_BACK"},
};

int min_int(int a, int b) { return a < b ? a : b; }

// Back to page 1.
void first_page(menu* m) {
  // The page is the half-open range page_start to page_end, so a short menu stops at item_total.
  m->page_start = 0;
  m->page_end = static_cast<uint8_t>(min_int(max_items, m->item_total));
  m->cur_page = 1;
}

void draw_menu_row(const menu* m, int row) {
  int d = row - m->page_start;
  if (row == m->cur_item) {
    ui_set_color(CL_MENU_HL);
    gr_fill(0, title_height + d * item_height, gr_fb_width(),
            title_height + (d + 1) * item_height + 1);
  }
  const char* title = m->rows[row].title;
  if (title == nullptr || title[0] == '\0') return;
  // PASS is tested first, so a title holding both words is green.
  if (strstr(title, "PASS") != nullptr) {
    ui_set_color(CL_GREEN);
  } else if (strstr(title, "FAIL") != nullptr) {
    ui_set_color(CL_RED);
  } else {
    ui_set_color(CL_TITLE_FG);
  }
  // The baseline lies half the spare height above the row's bottom edge: 32 pixels with text_size
  // 54 and item_height 118.
  gr_text(0, title_height + (d + 1) * item_height + (text_size - item_height) / 2, title);
}

}  // namespace

void draw_menu(menu* m) {
  // Takes ui_screen_lock itself, so a caller already holding that plain mutex would deadlock.
  ui_fill_locked();
  ui_set_color(CL_SCREEN_BG);
  gr_clear();
  ui_show_title(m->title);
  if (m->page_total >= 2) ui_show_page(m->cur_page, m->page_total);
  for (int row = m->page_start; row < m->page_end; row++) draw_menu_row(m, row);
  int separator = title_height + (m->page_end - m->page_start) * item_height;
  ui_set_color(CL_WHITE);
  gr_fill(0, separator + 2, gr_fb_width(), separator + 4);
  ui_show_button(nullptr, m->page_total > 1 ? "Next" : nullptr,
                 m->menu_id == MENU_ROOT ? nullptr : "Back");
  gr_flip();
  usleep(kMenuShownMicros);
}

int device_handle_key(int key) {
  if (key >= 1 && key <= max_items) {
    FACTORY_LOGD("%s: press item No = %d\n", key);
    return key;
  }
  for (const menu_key& row : kMenuKeys) {
    if (row.key != key) continue;
    FACTORY_LOGD("%s: press %s, the action: %s\n", row.key_name, row.action_name);
    return row.action;
  }
  FACTORY_LOGD("%s: press key %d, the action: NO_ACTION\n", key);
  return ACTION_NONE;
}

// A positive action counts rows of the page from 1, while the result counts rows of the whole menu
// from 0, so 0 is a valid choice and only negative results are not.
int menu_change(menu* m, int action) {
  int n = max_items;
  if (action > 0) {
    // A touch below the last row of a short page chooses nothing.
    if (action > m->page_end - m->page_start) return ACTION_NONE;
    m->cur_item = static_cast<uint8_t>(m->page_start + action - 1);
    return m->cur_item;
  }
  switch (action) {
    case ACTION_NEXT_PAGE:
      m->cur_page++;
      // With 12 rows a page and 30 items the pages are 0-12, 12-24 and 24-30, the last cut back
      // from 36. One more step would start at 36, so it wraps to page 1.
      m->page_start = static_cast<uint8_t>(m->page_start + n);
      m->page_end = static_cast<uint8_t>(m->page_end + n);
      if (m->page_start >= m->item_total) {
        first_page(m);
      } else if (m->page_end >= m->item_total) {
        m->page_end = m->item_total;
      }
      if (m->page_total >= 2) m->cur_item = m->page_start;
      return ACTION_NONE;
    case ACTION_HOME:
    case ACTION_BACK:
      return ACTION_LEAVE;
    case ACTION_SELECT:
      return m->cur_item;
    case ACTION_HIGHLIGHT_DOWN: {
      m->cur_item++;
      if (m->cur_item - m->page_start >= n) {
        int old_start = m->page_start;
        m->page_start = static_cast<uint8_t>(old_start + n);
        m->page_end = static_cast<uint8_t>(min_int(old_start + 2 * n, m->item_total));
        m->cur_page++;
      }
      // Must follow the page step: with exactly 12 items on a 12-row page, leaving row 11 first
      // steps to an empty page 2, and this wrap restores page 1.
      if (m->cur_item >= m->item_total) {
        m->cur_item = 0;
        first_page(m);
      }
      return ACTION_NONE;
    }
    default:
      return ACTION_NONE;
  }
}
