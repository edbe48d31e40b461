// The menu framework of hwbench: menu rows and the menu state shared by the
// menu loops and the screen drawing, the menu ids, the static menu tables, the
// lists of supported items built at start, and the menu loops themselves.
#pragma once

#include <stdint.h>

// A test entry function: no arguments; 1 pass, 2 fail (see result.h), and in
// an automatic sequence the next button and the volume-up key of the
// operator's button wait (BUTTON_NEXT, BUTTON_VOLUME_UP of ui.h) stop it.
typedef int (*eng_test_fn)(void);

// Case ids the automatic sequences run in the background.
#define CASE_ID_BT 21
#define CASE_ID_WIFI 22
#define CASE_ID_GPS 23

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

// Support table: pair n holds {case id, support byte} of the n-th case line of
// the configuration file (parse_config fills it); 0 means not supported.
#define CASE_SUPPORT_SIZE 64
struct support_pair {
  uint8_t id;
  uint8_t support;
};
extern support_pair case_support[CASE_SUPPORT_SIZE];
// The support byte of case `id`; 0 for an id past the table.
uint8_t test_case_support(uint8_t id);

// Static tables (menu_tables.cpp).
#define MENU_ROOT_ROWS 11
#define MENU_AUTO_TEST_ROWS 30
#define MENU_PHONE_TEST_ROWS 30
#define MENU_NOT_AUTO_TEST_ROWS 9
#define MENU_PHONE_INFO_ROWS 3
#define MULTI_TEST_ROWS 5
#define RESULT_MENU_ITEMS 41
extern const menu_info menu_root[MENU_ROOT_ROWS];
extern const menu_info menu_auto_test[MENU_AUTO_TEST_ROWS];
extern const menu_info menu_phone_test[MENU_PHONE_TEST_ROWS];
extern const menu_info menu_not_auto_test[MENU_NOT_AUTO_TEST_ROWS];
extern const menu_info menu_phone_info_testmenu[MENU_PHONE_INFO_ROWS];
extern const menu_info multi_test_item[MULTI_TEST_ROWS];
extern result_menu_info result_menu_items[RESULT_MENU_ITEMS];

// Whether `id` is the case id of a suggestion item (a menu_not_auto_test row).
bool is_suggestion_item(uint8_t id);
// The title of the first table row that runs `fn`, or null.
const char* menu_title_of(eng_test_fn fn);

// Lists of supported items and result lists; a list ends at its first row
// without func.
#define MENU_LIST_SIZE 64
extern menu_info phone_test_list[MENU_LIST_SIZE];
extern menu_info pcba_test_list[MENU_LIST_SIZE];
extern menu_info suggestion_test_list[MENU_LIST_SIZE];
extern menu_info pcba_result_list[MENU_LIST_SIZE];
extern menu_info phone_result_list[MENU_LIST_SIZE];
extern menu_info suggestion_result_list[MENU_LIST_SIZE];

// The one menu state, allocated by main.
extern menu* cur_menu;

// Makes menu `id` current; an unknown id changes nothing.
void set_menu(menu* m, uint8_t id);
// Builds the board, phone and suggestion lists from the support table.
void config_supported_item();
// Rebuilds the result list of menu 15, 16 or 17; with `save` it then writes
// both result files.
void updata_test_result(int menu_id, bool save);

// Runs a row's test and logs the seconds it took under `name` (the list or
// sequence that ran it); its result.
int menu_run_timed(const char* name, const menu_info* row);

// Menu loops (rows of the root menu); each returns 0.
int show_pcba_test_menu();
int show_phone_test_menu();
int show_suggestion_test_menu();
int show_phone_info_menu();
int show_pcba_test_result();
int show_phone_test_result();
int show_suggestion_test_result();

// Starts a detached thread running body(arg); 0 or the error number.
int eng_start_detached(void* (*body)(void*), void* arg);

// Automatic sequences (menu_auto_test.cpp); each returns 0.
int PCBA_auto_all_test();
int auto_all_test();
void* eng_bt_wifi_start(void* arg);
void* test_gps_open(void* arg);
void show_multi_test_result();
void fail_retest(const menu_info* list, int count);
