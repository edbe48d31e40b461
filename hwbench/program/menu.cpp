/*
 * Drives the operator's menus: it fills the lists of supported tests, shows one menu at a time,
 * runs the chosen row and rebuilds the result lists. config_supported_item has to run before a
 * test list is opened, since set_menu counts the rows it finds there. A menu function switches the
 * shared cur_menu to its own menu, stays in run_menu_loop until the operator leaves, then goes
 * back to the parent menu. Test lists save results on leaving where their entry asks for it;
 * result lists are rebuilt on entry and rebuilt and saved after a chosen row.
 */
#include "program/menu.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "common/factory_log.h"
#include "results/result.h"
#include "ui/ui.h"

menu_info phone_test_list[MENU_LIST_SIZE];
menu_info pcba_test_list[MENU_LIST_SIZE];
menu_info suggestion_test_list[MENU_LIST_SIZE];
menu_info pcba_result_list[MENU_LIST_SIZE];
menu_info phone_result_list[MENU_LIST_SIZE];
menu_info suggestion_result_list[MENU_LIST_SIZE];
menu* cur_menu;

// What set_menu shows for each menu id. `rows_total` is 0 for the lists,
// whose length is counted up to their first row without func.
struct menu_def {
  uint8_t id;
  const char* title;
  const menu_info* rows;
  uint8_t rows_total;
  const char* log_name;
};

static const menu_def kMenus[] = {
    {MENU_ROOT, "* Corvanta Factory Test ", menu_root, MENU_ROOT_ROWS, "ROOT_MENU"},
    {MENU_PCBA_TEST, "> Board Single Test Item", pcba_test_list, 0, "PCBA_TEST_MENU"},
    {MENU_PHONE_TEST, "> Phone Single Test Item", phone_test_list, 0, "PHONE_TEST_MENU"},
    {MENU_SUGGEST_TEST, "> Proposed Items", suggestion_test_list, 0, "SUGGEST_TEST_MENU"},
    {MENU_PHONE_INFO, "> Phone Information", menu_phone_info_testmenu, MENU_PHONE_INFO_ROWS,
     "PHONE_VERSION_MENU"},
    {MENU_PCBA_RESULT, "> Board Test Report", pcba_result_list, 0, "PCBA_RESULT_MENU"},
    {MENU_PHONE_RESULT, "> Phone Test Report", phone_result_list, 0, "PHONE_RESULT_MENU"},
    {MENU_SUGGEST_RESULT, "> Proposed Test Report", suggestion_result_list, 0,
     "SUGGEST_RESULT_MENU"},
};

// Stops at MENU_LIST_SIZE as well as at a row without func, so a list with all 64 rows filled
// needs no end row.
static uint8_t list_length(const menu_info* rows) {
  uint8_t n = 0;
  while (n < MENU_LIST_SIZE && rows[n].func != nullptr) ++n;
  return n;
}

void set_menu(menu* m, uint8_t id) {
  const menu_def* def = nullptr;
  for (const menu_def& d : kMenus) {
    if (d.id == id) def = &d;
  }
  if (def == nullptr) {
    FACTORY_LOGD("%s: unknow MENU\n");
    return;
  }
  // Rows per page; a screen too small for one row still shows one.
  int n = max_items > 0 ? max_items : 1;
  uint8_t total = def->rows_total ? def->rows_total : list_length(def->rows);
  m->title = def->title;
  m->rows = def->rows;
  m->item_total = total;
  m->cur_item = id == MENU_ROOT ? m->root_item : 0;
  m->page_start = 0;
  m->cur_page = 1;
  // Rounds up: 11 rows at 4 per page give (4 + 11 - 1) / 4 = 3 pages. An empty list gives 0 pages
  // and a page_end of 0.
  m->page_total = static_cast<uint8_t>((n + total - 1) / n);
  m->page_end = static_cast<uint8_t>(total < n ? total : n);
  // Has to be taken before menu_id is overwritten, and it remembers one step only. Opening the
  // board list from the root stores MENU_ROOT here; going back stores MENU_PCBA_TEST, which the
  // next menu opened from the root replaces with MENU_ROOT again.
  m->parent_id = m->menu_id;
  m->menu_id = id;
  FACTORY_LOGD("%s: %s: item_total = %d, page_total = %d\n", def->log_name, m->item_total,
            m->page_total);
}

// Appends to `list` the rows of `rows` whose case is supported.
static void add_supported(menu_info* list, const menu_info* rows, int count, const char* fmt) {
  int n = list_length(list);
  for (int i = 0; i < count && n < MENU_LIST_SIZE; ++i) {
    if (!test_case_support(rows[i].id)) continue;
    list[n++] = rows[i];
    FACTORY_LOGD_AS("config_supported_item", fmt, rows[i].id, rows[i].title);
  }
}

void config_supported_item() {
  // The lists are cleared first because add_supported appends behind the rows it finds: without
  // this a second call would list the supported tests twice.
  memset(phone_test_list, 0, sizeof phone_test_list);
  memset(pcba_test_list, 0, sizeof pcba_test_list);
  memset(suggestion_test_list, 0, sizeof suggestion_test_list);
  add_supported(phone_test_list, menu_phone_test, MENU_PHONE_TEST_ROWS,
                "%s: phone test supported: [%d]:%s\n");
  // The display test is no board item.
  add_supported(pcba_test_list, menu_phone_test + 1, MENU_PHONE_TEST_ROWS - 1,
                "%s: PCBA test supported: [%d]:%s\n");
  add_supported(suggestion_test_list, menu_not_auto_test, MENU_NOT_AUTO_TEST_ROWS,
                "%s: suggest test supported: [%d]:%s\n");
}

// The time is the difference of two whole-second readings, so a test shorter than a second is
// logged as 0 or 1. func is called without a check, so the caller must rule out a null one.
int menu_run_timed(const char* name, const menu_info* row) {
  time_t start = time(nullptr);
  int result = row->func();
  FACTORY_LOGD_AS(name, "%s: ********* %s Test Time: %ds *********\n", row->title,
                  static_cast<int>(time(nullptr) - start));
  return result;
}

// How a menu loop treats a chosen row.
#define LOOP_TIMED 1       // log the entry and the time the test took
#define LOOP_CLEAR_KEYS 2  // empty the key queue after the test
#define LOOP_RESULTS 4     // refresh the result list and save both images

// Runs the current menu until the operator leaves it.
static void run_menu_loop(const char* name, unsigned flags) {
  for (;;) {
    draw_menu(cur_menu);
    int row = menu_change(cur_menu, device_handle_key(ui_wait_key()));
    // Tested before the sign check below, which treats other negative values as "no row chosen"
    // and goes on to the next key.
    if (row == ACTION_LEAVE) return;
    if (row < 0) continue;
    draw_menu(cur_menu);
    const menu_info* item = &cur_menu->rows[row];
    if (item->func != nullptr && (flags & LOOP_TIMED)) {
      FACTORY_LOGD_AS(name, "%s: enter function:%s\n", item->title);
      menu_run_timed(name, item);
    } else if (item->func != nullptr) {
      item->func();
    }
    if (flags & LOOP_CLEAR_KEYS) ui_clear_key_queue();
    // cur_menu->rows already points at the list rebuilt here, so the next draw shows the new words
    // without another set_menu. item_total is not counted again, which holds as long as the set of
    // supported cases stays the same.
    if (flags & LOOP_RESULTS) updata_test_result(cur_menu->menu_id, true);
  }
}

// The single-test lists and the phone information menu. `board` is the
// pcba_phone value while it is shown (-1 leaves it); `save` writes the image
// of the mode (1) or both images (2) when the list is left.
struct test_list_def {
  uint8_t menu_id;
  int board;
  unsigned flags;
  int save;
};

#define SAVE_NONE 0
#define SAVE_CURRENT 1
#define SAVE_BOTH 2

static void show_test_list(const char* name, const test_list_def& def) {
  // Set before the menu opens and not put back on leaving, so the save at the end runs under the
  // same value as the tests did.
  if (def.board >= 0) pcba_phone = static_cast<uint8_t>(def.board);
  set_menu(cur_menu, def.menu_id);
  FACTORY_LOGD_AS(name, "%s: show phone test menu\n");
  run_menu_loop(name, def.flags);
  FACTORY_LOGD_AS(name, "%s: back to father Menu\n");
  set_menu(cur_menu, cur_menu->parent_id);
  if (def.save == SAVE_CURRENT) write_current_result();
  if (def.save == SAVE_BOTH) write_both_results();
}

int show_pcba_test_menu() {
  show_test_list(__func__, {MENU_PCBA_TEST, 1, LOOP_TIMED | LOOP_CLEAR_KEYS, SAVE_CURRENT});
  return 0;
}

int show_phone_test_menu() {
  show_test_list(__func__, {MENU_PHONE_TEST, 0, LOOP_TIMED | LOOP_CLEAR_KEYS, SAVE_CURRENT});
  return 0;
}

int show_suggestion_test_menu() {
  show_test_list(__func__, {MENU_SUGGEST_TEST, 0, LOOP_TIMED, SAVE_BOTH});
  return 0;
}

int show_phone_info_menu() {
  show_test_list(__func__, {MENU_PHONE_INFO, -1, 0, SAVE_NONE});
  return 0;
}

// Result lists: which records of result_menu_items feed them.
struct result_list_def {
  int menu_id;
  int first;
  int last;
  menu_info* list;
};

// Both ends of a range are included. The board list stops one record before the phone list and so
// leaves out Soundtrigger. The longest range has 32 records, so a list of 64 rows cannot overflow
// and keeps an empty row as its end.
static const result_list_def kResultLists[] = {
    {MENU_PCBA_RESULT, 0, 30, pcba_result_list},
    {MENU_PHONE_RESULT, 0, 31, phone_result_list},
    {MENU_SUGGEST_RESULT, 32, 40, suggestion_result_list},
};

static const char* result_word(uint8_t id) {
  // Keeps result_of from being asked for an id beyond the records.
  if (id >= RESULT_RECORDS) return "NA";
  switch (result_of(id)) {
    case RESULT_PASS: return "PASS";
    case RESULT_FAIL: return "FAIL";
    case RESULT_NS: return "NS";
    default: return "NA";
  }
}

void updata_test_result(int menu_id, bool save) {
  FACTORY_LOGD("%s: updata test result\n");
  for (const result_list_def& def : kResultLists) {
    if (def.menu_id != menu_id) continue;
    memset(def.list, 0, sizeof(menu_info) * MENU_LIST_SIZE);
    int n = 0;
    for (int i = def.first; i <= def.last; ++i) {
      result_menu_info* record = &result_menu_items[i];
      if (!test_case_support(record->id)) continue;
      memset(record->text, 0, sizeof record->text);
      // The mark at the start of the title is replaced by a dash: "> Test Lcd" with a pass becomes
      // "- Test Lcd:PASS". A longer text is cut to the size of the buffer.
      snprintf(record->text, sizeof record->text, "-%s:%s", record->title + 1,
               result_word(record->id));
      // The row points at the record's text instead of holding its own. The board and phone lists
      // share records 0 to 30, so rebuilding one also changes the words behind the other, which is
      // why a list is rebuilt each time it is opened.
      def.list[n++] = {0, record->text, record->func};
    }
  }
  if (save) write_both_results();
}

static void show_result_list(const char* name, int menu_id, uint8_t board) {
  pcba_phone = board;
  read_bin();
  // Must come before set_menu, which counts the rows of the list. No test has run from this menu
  // yet, so nothing is saved.
  updata_test_result(menu_id, false);
  set_menu(cur_menu, static_cast<uint8_t>(menu_id));
  run_menu_loop(name, LOOP_CLEAR_KEYS | LOOP_RESULTS);
  set_menu(cur_menu, cur_menu->parent_id);
}

int show_pcba_test_result() {
  FACTORY_LOGD("%s: show PCBA test result\n");
  show_result_list(__func__, MENU_PCBA_RESULT, 1);
  return 0;
}

int show_phone_test_result() {
  FACTORY_LOGD("%s: show phone test result\n");
  show_result_list(__func__, MENU_PHONE_RESULT, 0);
  return 0;
}

int show_suggestion_test_result() {
  FACTORY_LOGD("%s: show suggestion test result\n");
  show_result_list(__func__, MENU_SUGGEST_RESULT, 0);
  return 0;
}
