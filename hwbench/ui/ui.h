// The screen UI of hwbench: geometry from the screen size, titles, menus, text
// rows and the button bar drawn through the graphics layer, the operator's key
// queue fed by the input thread, and the mapping of keys to menu actions.
#pragma once

#include <stdbool.h>

#include <atomic>

struct menu;

// Geometry, set once by ui_init (pixels).
extern int text_size;      // the font unit u: min(width, height) / 20
extern int row_height;     // a text row
extern int item_height;    // a menu row
extern int title_height;   // the title band
extern int button_width;
extern int button_height;
extern int max_items;      // menu rows a page holds
extern int max_rows;       // text rows a screen holds

// While 1 the button bar has no pass button and the pass keys are ignored; the
// button waits clear it when they return. Items' workers set and clear it while
// the menu thread waits for a button, through ui_set_pass_disabled.
extern std::atomic<int> pass_disabled;

// Colour codes of ui_set_color.
enum {
  CL_WHITE = 0,
  CL_RED = 2,
  CL_BLUE = 3,
  CL_GREEN = 4,
  CL_YELLOW = 5,
  CL_SCREEN_BG = 6,
  CL_WHITE_ALT = 7,
  CL_TITLE_BG = 8,
  CL_TITLE_FG = 9,
  CL_MENU_HL = 10,
  CL_DARK = 11,
};

// Key codes of the UI besides the keys of linux/input.h: the touched buttons and
// the value of a key wait that timed out (ETIMEDOUT).
#define VIR_PASS 105
#define VIR_FAIL 106
#define VIR_NEXT_PAGE 107
#define KEY_WAIT_TIMEOUT 110
// A touched menu row queues its row number 1..max_items.

// Results of ui_handle_button.
#define BUTTON_BACK 0
#define BUTTON_PASS 1
#define BUTTON_FAIL 2
#define BUTTON_NEXT 4
#define BUTTON_VOLUME_UP 5

// Menu actions of device_handle_key (a row number 1..max_items is an action too)
// and the answer of menu_change that leaves the menu.
#define ACTION_NONE -1
#define ACTION_LEAVE -2
#define ACTION_HIGHLIGHT_DOWN -3
#define ACTION_SELECT -4
#define ACTION_BACK -5
#define ACTION_HOME -6
#define ACTION_NEXT_PAGE -7

// Brings up the screen and the input thread.
void ui_init(void);

// Drawing; nothing is visible before gr_flip.
void draw_menu(menu* m);
void ui_fill_locked(void);
void ui_show_title(const char* title);
void ui_show_page(unsigned page, unsigned total);
// Draws text from text row `row` (2 is the first under the title) at column
// `col`, wrapping onto the next rows; the row after the last one used.
int ui_show_text(int row, int col, const char* text);
// Fills `count` text rows from `row` with the background, down to the top of
// the button bar at most; the drawing colour stays as it was.
void ui_clear_rows(int row, int count);
void ui_set_color(int code);
void ui_show_button(const char* pass, const char* next, const char* fail);
void ui_fill_screen(unsigned char r, unsigned char g, unsigned char b);
void ui_draw_line_mid(int x1, int y1, int x2, int y2);

// The operator's answer: shows the buttons whose labels are given and waits for a
// key that matches one. BUTTON_* for ui_handle_button, the key code for
// ui_wait_button.
int ui_handle_button(const char* pass, const char* next, const char* fail);
int ui_wait_button(const char* pass, const char* next, const char* fail);
// For a worker while its item waits: sets pass_disabled and redraws the bar with
// these labels (the pass label dropped while disabled) in one step under the
// screen lock, so the bar on the screen and the keys the wait takes agree.
void ui_set_pass_disabled(int disabled, const char* pass, const char* next, const char* fail);

// The key queue.
// Queues a synthetic key: 0 back, 1 pass (volume down), 2 fail (power).
void ui_push_result(int index);

// A worker's verdict against its item's button wait: whichever comes first
// decides, so the verdict on the screen and the result recorded agree. The item
// opens the verdict before it starts the worker. The worker, holding the screen
// lock, commits its verdict (the index of ui_push_result) and draws it only when
// ui_verdict_commit returns true; it returns false once a button wait has taken
// a key. A button wait that begins or runs after the commit answers with the
// worker's key, whatever keys were pressed before it; one that takes a key
// first ends the verdict. A pass is not committed while pass_disabled is set,
// as the wait would not take its key.
void ui_verdict_open(void);
bool ui_verdict_commit(int index);
// The next key, or KEY_WAIT_TIMEOUT after 20 s without one.
int ui_wait_key(void);
void ui_clear_key_queue(void);

// The headset media key: 1 when it was pressed within about a second. While
// headset_key_wait is set the key is not queued but marks headset_key_seen
// (both flags are guarded by the key-queue lock).
extern int headset_key_wait;
extern int headset_key_seen;
int wait_headset_key(void);

// Menu keys: the action of a key, and the menu's answer to it (the chosen row,
// or negative).
int device_handle_key(int key);
int menu_change(menu* m, int action);
