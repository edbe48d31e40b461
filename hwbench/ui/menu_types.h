// The menu rows and the one menu state of hwbench: what the menu loops fill in
// and the screen code draws and moves through.
#pragma once

#include <stdint.h>

// A test entry function: no arguments; 1 pass, 2 fail (see result.h), and in
// an automatic sequence the next button and the volume-up key of the
// operator's button wait (BUTTON_NEXT, BUTTON_VOLUME_UP of ui.h) stop it.
typedef int (*eng_test_fn)(void);

// One menu row. `id` is the case id of a test item, 0 in other rows.
struct menu_info {
  uint8_t id;
  const char* title;
  eng_test_fn func;
};

// One record of the result lists; `text` holds the row shown ("- Test Lcd:PASS").
#define RESULT_TEXT_SIZE 64
struct result_menu_info {
  uint8_t id;
  const char* title;
  eng_test_fn func;
  char text[RESULT_TEXT_SIZE];
};

// The menu shown: its rows, the highlighted row and the page on the screen.
struct menu {
  const char* title;
  uint8_t item_total;
  uint8_t cur_item;
  uint8_t page_start;  // first row of the page shown
  uint8_t page_end;    // one past the last row shown
  uint8_t page_total;
  uint8_t cur_page;    // 1-based
  const menu_info* rows;
  uint8_t parent_id;   // menu id to return to
  uint8_t root_item;   // highlighted root row, restored when the root is shown again
  uint8_t menu_id;
};

// Menu ids of set_menu.
#define MENU_ROOT 1
#define MENU_PCBA_TEST 11
#define MENU_PHONE_TEST 12
#define MENU_SUGGEST_TEST 13
#define MENU_PHONE_INFO 14
#define MENU_PCBA_RESULT 15
#define MENU_PHONE_RESULT 16
#define MENU_SUGGEST_RESULT 17
