// Test items and background functions that are not built yet. An item here
// shows on the screen that it is not built and records nothing; the file of a
// test, once written, takes its line out of this one.
#include <unistd.h>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "program/menu.h"
#include "ui/ui.h"

#define PENDING_PAUSE_S 1

// The screen of an item that is not built: its title and two lines, shown for
// a moment; no result is stored (0 is neither pass nor fail).
static int eng_item_pending(eng_test_fn self, const char* name) {
  FACTORY_LOGD("%s: %s is not built yet\n", name);
  const char* title = menu_title_of(self);
  ui_fill_locked();
  ui_show_title(title != nullptr ? title : name);
  ui_set_color(CL_WHITE);
  int row = ui_show_text(2, 0, "This test is not built yet.");
  ui_show_text(row, 0, "No result is recorded.");
  gr_flip();
  sleep(PENDING_PAUSE_S);
  return 0;
}

// A pre-test draws nothing: it runs under the report of the sequence.
static int eng_pretest_pending(const char* name) {
  FACTORY_LOGD("%s: %s is not built yet\n", name);
  return 0;
}

#define PENDING_ITEM(fn) \
  int fn() { return eng_item_pending(fn, #fn); }
#define PENDING_PRETEST(fn) \
  int fn() { return eng_pretest_pending(#fn); }

PENDING_ITEM(test_lcd_start)
PENDING_ITEM(test_tp_start)
PENDING_ITEM(test_multi_touch_start)
PENDING_ITEM(test_vb_bl_start)
PENDING_ITEM(test_led_start)
PENDING_ITEM(test_key_start)
PENDING_ITEM(test_rtc_start)
PENDING_ITEM(test_fcamera_start)
PENDING_ITEM(test_facamera_start)
PENDING_ITEM(test_bcamera_start)
PENDING_ITEM(test_acamera_start)
PENDING_ITEM(test_flashlight_start)
PENDING_ITEM(test_mainloopback_start)
PENDING_ITEM(test_assisloopback_start)
PENDING_ITEM(test_receiver_start)
PENDING_ITEM(test_headset_start)
PENDING_ITEM(test_soundtrigger_start)
PENDING_ITEM(test_charge_start)
PENDING_ITEM(test_sdcard_start)
PENDING_ITEM(test_emmc_start)
PENDING_ITEM(test_otg_start)
PENDING_ITEM(test_sim_start)
PENDING_ITEM(test_tel_start)
PENDING_ITEM(test_nfc_start)
PENDING_ITEM(test_lsensor_start)
PENDING_ITEM(test_gsensor_start)
PENDING_ITEM(test_asensor_start)
PENDING_ITEM(test_msensor_start)
PENDING_ITEM(test_psensor_start)
PENDING_ITEM(cali_gsensor_start)
PENDING_ITEM(cali_asensor_start)
PENDING_ITEM(cali_msensor_start)
PENDING_ITEM(cali_prosensor_start)
PENDING_ITEM(cali_auto_prosensor_start)
PENDING_ITEM(test_fingersor_start)
PENDING_ITEM(test_cali_info)
PENDING_ITEM(test_version_show)
PENDING_ITEM(test_phone_info_show)

PENDING_PRETEST(test_sdcard_pretest)
PENDING_PRETEST(test_sim_pretest)
