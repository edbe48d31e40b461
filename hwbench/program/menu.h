// The menu framework of hwbench: the static menu tables, the lists of supported
// items built at start, and the menu loops themselves (the rows and the menu
// state they fill in are in ui/menu_types.h).
#pragma once

#include <stdint.h>

#include "config/parse_config.h"
#include "ui/menu_types.h"

// Case ids the automatic sequences run in the background.
#define CASE_ID_BT 21
#define CASE_ID_WIFI 22
#define CASE_ID_GPS 23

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
