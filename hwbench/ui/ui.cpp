// Screen geometry and the drawing helpers every screen of hwbench is made of:
// background, title band, page mark, text rows and the button bar.
#include "ui/ui.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "common/factory_log.h"
#include "display/events.h"
#include "display/gr_text.h"
#include "display/graphics.h"
#include "ui/input.h"

int text_size;
int row_height;
int item_height;
int title_height;
int button_width;
int button_height;
int max_items;
int max_rows;
std::atomic<int> pass_disabled{0};

namespace {

struct rgb {
  unsigned char r, g, b;
};

const rgb kBackground = {33, 16, 28};
const rgb kTitleBand = {62, 10, 51};
const rgb kTitleText = {235, 214, 228};
const rgb kHighlight = {201, 143, 182};
const rgb kWhite = {255, 255, 255};
const rgb kRed = {255, 0, 0};
const rgb kGreen = {0, 255, 0};
const rgb kBlue = {0, 0, 255};
const rgb kYellow = {255, 255, 0};
const rgb kDark = {17, 9, 14};
const rgb kBlack = {0, 0, 0};

// Geometry in font units u (min(width, height) / 20).
const int kUnitsPerShortSide = 20;
const double kRowUnits = 1.3;
const double kItemUnits = 2.2;
const double kTitleUnits = 3.3;
const int kButtonsPerShortSide = 4;
const double kButtonAspect = 0.8;
// A screen too small for a font unit, or no screen at all, still gets a unit
// of one pixel and a page of one menu row and one text row: nothing divides by
// a size of 0, and the menus still move and select by keys.
const int kMinTextSize = 1;
const int kMinRowsPerPage = 1;
// Longer text is not drawn past this many bytes.
const int kTextMax = 255;
const int kPageMarkMax = 9;

void set_rgb(const rgb& c) { gr_color(c.r, c.g, c.b, 255); }

int max_int(int a, int b) { return a > b ? a : b; }

// Sets the geometry of a width x height screen.
void ui_set_geometry(int width, int height) {
  int short_side = width < height ? width : height;
  text_size = max_int(short_side / kUnitsPerShortSide, kMinTextSize);
  row_height = static_cast<int>(text_size * kRowUnits);
  item_height = static_cast<int>(text_size * kItemUnits);
  title_height = static_cast<int>(text_size * kTitleUnits);
  button_width = short_side / kButtonsPerShortSide;
  button_height = static_cast<int>(button_width * kButtonAspect);
  int rows_room = height - button_height - title_height;
  max_items = max_int(rows_room / item_height, kMinRowsPerPage);
  max_rows = max_int(rows_room / row_height, kMinRowsPerPage);
}

// Baseline of text row `row`; row 2 is the first under the title.
int row_baseline(int row) {
  return title_height + row_height * (row - 2) + (row_height + text_size) / 2;
}

// One button of the bar: a rectangle from x1, one button wide, with its label
// centred in white.
void draw_button(int x1, const rgb& colour, const char* label) {
  int height = gr_fb_height();
  set_rgb(colour);
  gr_fill(x1, height - button_height, x1 + button_width, height);
  set_rgb(kWhite);
  gr_text(x1 + (button_width - get_string_room_size(label)) / 2,
          height - (button_height - text_size) / 2, label);
}

}  // namespace

void ui_init(void) {
  FACTORY_LOGD("%s: mmitest ui_init!!\n");
  // Without a screen the program runs on: drawing does nothing and keys still
  // drive the menus.
  if (gr_init() != 0) FACTORY_LOGD("%s: mmitest no display, nothing can be shown\n");
  ev_init();
  FACTORY_LOGD("%s: mmitest lcd_size=%d*%d\n", gr_fb_width(), gr_fb_height());
  ui_set_geometry(gr_fb_width(), gr_fb_height());
  freetype_setunit(text_size);
  freetype_setsize(text_size);
  FACTORY_LOGD("%s: mmitest max_rows=%d,max_items=%d\n", max_rows, max_items);
  input_thread_start();
}

void ui_set_color(int code) {
  switch (code) {
    case CL_WHITE:
    case CL_WHITE_ALT: set_rgb(kWhite); break;
    case CL_RED: set_rgb(kRed); break;
    case CL_BLUE: set_rgb(kBlue); break;
    case CL_GREEN: set_rgb(kGreen); break;
    case CL_YELLOW: set_rgb(kYellow); break;
    case CL_SCREEN_BG: set_rgb(kBackground); break;
    case CL_TITLE_BG: set_rgb(kTitleBand); break;
    case CL_TITLE_FG: set_rgb(kTitleText); break;
    case CL_MENU_HL: set_rgb(kHighlight); break;
    case CL_DARK: set_rgb(kDark); break;
    default: set_rgb(kBlack); break;
  }
}

void ui_fill_screen(unsigned char r, unsigned char g, unsigned char b) {
  gr_color(r, g, b, 255);
  gr_clear();
}

// The caller holds the screen lock.
static void draw_background_locked(void) {
  ui_fill_screen(kBackground.r, kBackground.g, kBackground.b);
}

void ui_fill_locked(void) {
  gr_screen_hold hold;
  draw_background_locked();
}

void ui_show_title(const char* title) {
  set_rgb(kTitleBand);
  gr_fill(0, 0, gr_fb_width(), title_height);
  set_rgb(kTitleText);
  gr_text(0, (title_height + text_size) / 2, title);
}

void ui_show_page(unsigned page, unsigned total) {
  if (page > kPageMarkMax || total > kPageMarkMax) return;
  // " / P " with the page digit and the total digit in its blanks: "1/2P ".
  char mark[] = " / P ";
  mark[0] = static_cast<char>('0' + page);
  mark[2] = static_cast<char>('0' + total);
  // No other thread's text may come out at the mark's size.
  gr_screen_hold hold;
  freetype_setsize(text_size / 2);
  set_rgb(kTitleText);
  gr_text(gr_fb_width() - get_string_room_size(mark), title_height - text_size / 4, mark);
  freetype_setsize(text_size);
}

int ui_show_text(int row, int col, const char* text) {
  if (text == nullptr) return row;
  char line[kTextMax + 1];
  strncpy(line, text, kTextMax);
  line[kTextMax] = '\0';
  const char* rest = line;
  while (rest != nullptr && *rest != '\0') {
    const char* left = gr_text(col * text_size, row_baseline(row), rest);
    row++;
    // Not even the first glyph fits from this column: stop rather than loop.
    if (left == rest) break;
    rest = left;
  }
  return row;
}

void ui_clear_rows(int row, int count) {
  // The text of a row reaches from a glyph's full height (one font unit) above
  // its baseline to the descenders below it, which pass the row's band. The
  // cleared band is therefore each row's band moved down to start one unit above
  // its baseline: these bands tile, so the text of the rows above and below
  // stays, and within row_height - u below the baseline every descender is cut.
  // The band of the last rows may pass the top of the button bar, which stays
  // up while an item's rows change: the band ends where the bar begins.
  int top = row_baseline(row) - text_size;
  int bottom = top + row_height * count;
  int rows_end = gr_fb_height() - button_height;
  if (bottom > rows_end) bottom = rows_end;
  if (bottom <= top) return;
  // Text drawn next keeps the colour it was given, not the background's.
  uint32_t colour = gr_current_rgba();
  set_rgb(kBackground);
  gr_fill(0, top, gr_fb_width(), bottom);
  gr_color(colour >> 24, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

void ui_show_button(const char* pass, const char* next, const char* fail) {
  int width = gr_fb_width();
  int height = gr_fb_height();
  if (pass != nullptr) {
    draw_button(0, kGreen, pass);
  } else if (pass_disabled) {
    set_rgb(kBackground);
    gr_fill(0, height - button_height, button_width, height);
  }
  if (fail != nullptr) draw_button(width - button_width, kRed, fail);
  if (next != nullptr) draw_button((width - button_width) / 2, kBlue, next);
}

void ui_draw_line_mid(int x1, int y1, int x2, int y2) {
  int dx = x2 - x1;
  int dy = y2 - y1;
  int steps = abs(dx) > abs(dy) ? abs(dx) : abs(dy);
  if (steps == 0) {
    gr_draw_point(x1, y1);
    return;
  }
  for (int i = 0; i <= steps; i++) {
    gr_draw_point(x1 + static_cast<int>(lround(static_cast<double>(dx) * i / steps)),
                  y1 + static_cast<int>(lround(static_cast<double>(dy) * i / steps)));
  }
}
