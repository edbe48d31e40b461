// The static menu tables: ids, titles and entry functions of every row.
#include "items/eng_items.h"
#include "program/menu.h"
#include "program/reboot.h"

// These rows are shown as they stand, without a check against the support table, and their id of 0
// does not refer to the display test, which has the same id in the test tables. Choosing one of
// the list or report rows enters a nested menu loop that returns here when the operator leaves it.
// The last row is bound to phone_shutdown, which does not power the phone off: it writes the wipe
// command for recovery and reboots into it. set_menu takes the length from MENU_ROOT_ROWS, so a
// new row needs that count raised, and a count set too high would show empty rows.
const menu_info menu_root[MENU_ROOT_ROWS] = {
    {0, "> Board Auto Test", PCBA_auto_all_test},
    {0, "> Phone Auto Test", auto_all_test},
    {0, "> Board Single Test Item", show_pcba_test_menu},
    {0, "> Phone Single Test Item", show_phone_test_menu},
    {0, "> Proposed Items", show_suggestion_test_menu},
    {0, "> Phone Information", show_phone_info_menu},
    {0, "> Board Test Report", show_pcba_test_result},
    {0, "> Phone Test Report", show_phone_test_result},
    {0, "> Proposed Test Report", show_suggestion_test_result},
    {0, "< Reboot", phone_reboot},
    {0, "< Factory Reset", phone_shutdown},
};

// The order of the automatic sequences.
const menu_info menu_auto_test[MENU_AUTO_TEST_ROWS] = {
    {0, "> Test Lcd", test_lcd_start},
    {1, "> Test TP", test_tp_start},
    {2, "> Test Multi TP", test_multi_touch_start},
    {5, "> Test Vibrator & Backlight", test_vb_bl_start},
    {44, "> Test LED", test_led_start},
    {3, "> Test Key", test_key_start},
    {6, "> Test Front Camera", test_fcamera_start},
    {49, "> Test Front Aux Camera", test_facamera_start},
    {7, "> Test Back Camera", test_bcamera_start},
    {50, "> Test Back Aux Camera", test_acamera_start},
    {9, "> Test Main Loopback", test_mainloopback_start},
    {10, "> Test Assis Loopback", test_assisloopback_start},
    {12, "> Test Receiver", test_receiver_start},
    {16, "> Test Charge", test_charge_start},
    {14, "> Test Sdcard", test_sdcard_start},
    {15, "> Test SIM Card", test_sim_start},
    {13, "> Test Headset", test_headset_start},
    {18, "> Test FM", test_fm_start},
    {52, "> Gyroscope Cali", cali_gsensor_start},
    {51, "> Acceler Cali", cali_asensor_start},
    {54, "> Proximity Auto Cali", cali_auto_prosensor_start},
    {35, "> Test Light&Proximity", test_lsensor_start},
    {34, "> Test Gyroscope", test_gsensor_start},
    {31, "> Test Accelerometer", test_asensor_start},
    {32, "> Test Magnetic", test_msensor_start},
    {36, "> Test Pressure", test_psensor_start},
    {21, "> Test Bluetooth", test_bt_start},
    {22, "> Test WiFi", test_wifi_start},
    {23, "> Test GPS", test_gps_start},
    {47, "> Test FlashLight", test_flashlight_start},
};

// The order of the single-test lists. The vibrator and backlight row has id 4
// here and 5 above; its test stores both.
const menu_info menu_phone_test[MENU_PHONE_TEST_ROWS] = {
    {0, "> Test Lcd", test_lcd_start},
    {1, "> Test TP", test_tp_start},
    {2, "> Test Multi TP", test_multi_touch_start},
    {4, "> Test Vibrator & Backlight", test_vb_bl_start},
    {44, "> Test LED", test_led_start},
    {3, "> Test Key", test_key_start},
    {6, "> Test Front Camera", test_fcamera_start},
    {49, "> Test Front Aux Camera", test_facamera_start},
    {7, "> Test Back Camera", test_bcamera_start},
    {50, "> Test Back Aux Camera", test_acamera_start},
    {9, "> Test Main Loopback", test_mainloopback_start},
    {10, "> Test Assis Loopback", test_assisloopback_start},
    {12, "> Test Receiver", test_receiver_start},
    {16, "> Test Charge", test_charge_start},
    {14, "> Test Sdcard", test_sdcard_start},
    {45, "> Test EMMC", test_emmc_start},
    {15, "> Test SIM Card", test_sim_start},
    {24, "> Test RTC", test_rtc_start},
    {13, "> Test Headset", test_headset_start},
    {18, "> Test FM", test_fm_start},
    {35, "> Test Light&Proximity", test_lsensor_start},
    {34, "> Test Gyroscope", test_gsensor_start},
    {31, "> Test Accelerometer", test_asensor_start},
    {32, "> Test Magnetic", test_msensor_start},
    {36, "> Test Pressure", test_psensor_start},
    {21, "> Test Bluetooth", test_bt_start},
    {22, "> Test WiFi", test_wifi_start},
    {23, "> Test GPS", test_gps_start},
    {47, "> Test FlashLight", test_flashlight_start},
    {46, "> Test Soundtrigger", test_soundtrigger_start},
};

// Suggestion items: never in the automatic sequences, never in the overall
// byte, kept in the board image too.
const menu_info menu_not_auto_test[MENU_NOT_AUTO_TEST_ROWS] = {
    {26, "> Test Tel", test_tel_start},
    {25, "> Test OTG", test_otg_start},
    {27, "> Test NFC", test_nfc_start},
    {51, "> Acceler Cali", cali_asensor_start},
    {52, "> Gyroscope Cali", cali_gsensor_start},
    {53, "> Magnetic Cali", cali_msensor_start},
    {54, "> Proximity Manual Cali", cali_prosensor_start},
    {54, "> Proximity Auto Cali", cali_auto_prosensor_start},
    {41, "> Test Fingersor", test_fingersor_start},
};

// As in the root menu, the ids are 0 and the rows are not filtered by the support table. set_menu
// uses this table directly with its fixed row count, so the three entries appear on every phone.
// Their results are not saved on leaving, and the loop neither times them nor clears the key queue
// after them.
const menu_info menu_phone_info_testmenu[MENU_PHONE_INFO_ROWS] = {
    {0, "> Cali Info", test_cali_info},
    {0, "> Version", test_version_show},
    {0, "> Phone Info Test", test_phone_info_show},
};

// Background pre-tests of the automatic sequences: their rows are skipped in
// the sequence and reported at its end.
const menu_info multi_test_item[MULTI_TEST_ROWS] = {
    {14, "> Test Sdcard", test_sdcard_pretest},
    {15, "> Test SIM Card", test_sim_pretest},
    {22, "> Test WiFi", test_wifi_pretest},
    {21, "> Test Bluetooth", test_bt_pretest},
    {23, "> Test GPS", test_gps_pretest},
};

// The source of the result lists: records 0..30 feed the board list, 0..31
// the phone list, 32..40 the suggestion list.
result_menu_info result_menu_items[RESULT_MENU_ITEMS] = {
    {0, "> Test Lcd", test_lcd_start, ""},
    {1, "> Test TP", test_tp_start, ""},
    {2, "> Test Multi TP", test_multi_touch_start, ""},
    {4, "> Test Vibrator", test_vb_bl_start, ""},
    {5, "> Test Backlight", test_vb_bl_start, ""},
    {47, "> Test FlashLight", test_flashlight_start, ""},
    {44, "> Test LED", test_led_start, ""},
    {3, "> Test Key", test_key_start, ""},
    {6, "> Test Front Camera", test_fcamera_start, ""},
    {49, "> Test Front Aux Camera", test_facamera_start, ""},
    {7, "> Test Back Camera", test_bcamera_start, ""},
    {50, "> Test Back Aux Camera", test_acamera_start, ""},
    {8, "> Test Flash", test_bcamera_start, ""},
    {9, "> Test Main Loopback", test_mainloopback_start, ""},
    {10, "> Test Assis Loopback", test_assisloopback_start, ""},
    {12, "> Test Receiver", test_receiver_start, ""},
    {16, "> Test Charge", test_charge_start, ""},
    {14, "> Test Sdcard", test_sdcard_start, ""},
    {45, "> Test EMMC", test_emmc_start, ""},
    {15, "> Test SIM Card", test_sim_start, ""},
    {24, "> Test RTC", test_rtc_start, ""},
    {13, "> Test Headset", test_headset_start, ""},
    {18, "> Test FM", test_fm_start, ""},
    {35, "> Test Light&Proximity", test_lsensor_start, ""},
    {34, "> Test Gyroscope", test_gsensor_start, ""},
    {31, "> Test Accelerometer", test_asensor_start, ""},
    {32, "> Test Magnetic", test_msensor_start, ""},
    {36, "> Test Pressure", test_psensor_start, ""},
    {21, "> Test Bluetooth", test_bt_start, ""},
    {22, "> Test WiFi", test_wifi_start, ""},
    {23, "> Test GPS", test_gps_start, ""},
    {46, "> Test Soundtrigger", test_soundtrigger_start, ""},
    {41, "> Test Fingersor", test_fingersor_start, ""},
    {26, "> Test Tel", test_tel_start, ""},
    {25, "> Test OTG", test_otg_start, ""},
    {27, "> Test NFC", test_nfc_start, ""},
    {51, "> Acceler Cali", cali_asensor_start, ""},
    {52, "> Gyroscope Cali", cali_gsensor_start, ""},
    {53, "> Magnetic Cali", cali_msensor_start, ""},
    {54, "> Proximity Manual Cali", cali_prosensor_start, ""},
    {54, "> Proximity Auto Cali", cali_auto_prosensor_start, ""},
};

// Looks the function up by its address, so the answer depends on which function is asked for and
// not on a case id. The title comes back with its leading mark, as in "> Test Lcd", so a caller
// that wants the plain name has to skip it. It points at a string literal and stays valid for the
// whole run.
const char* menu_title_of(eng_test_fn fn) {
  // The order decides which title wins when a function stands in several tables. test_lcd_start is
  // found in menu_phone_test, while cali_asensor_start is missing there and is found in
  // menu_auto_test before menu_not_auto_test is reached. The pre-test functions stand only in
  // multi_test_item, so they are found last. menu_root and result_menu_items are left out: a menu
  // function such as show_pcba_test_menu gets null, and the separate "> Test Vibrator" and "> Test
  // Backlight" titles are never returned.
  const struct {
    const menu_info* rows;
    int count;
  } tables[] = {
      {menu_phone_test, MENU_PHONE_TEST_ROWS},
      {menu_auto_test, MENU_AUTO_TEST_ROWS},
      {menu_not_auto_test, MENU_NOT_AUTO_TEST_ROWS},
      {menu_phone_info_testmenu, MENU_PHONE_INFO_ROWS},
      {multi_test_item, MULTI_TEST_ROWS},
  };
  for (const auto& table : tables) {
    for (int i = 0; i < table.count; ++i) {
      // A null fn matches nothing as long as the tables are completely filled. If a row count were
      // larger than the number of rows written, the spare rows would be zeroed, and a null fn
      // would then match the first of them.
      if (table.rows[i].func == fn) return table.rows[i].title;
    }
  }
  // Reached when no table holds the function, so callers must be ready for null before they print
  // the title.
  return nullptr;
}
