// Entry functions of every test item of hwbench, named by the menu tables.
// Each takes nothing and returns its result (1 pass, 2 fail; see
// results/result.h); each is defined in the file of its test.
#pragma once

// Display, touch, keys, vibrator, backlight, LED, RTC.
int test_lcd_start();
int test_tp_start();
int test_multi_touch_start();
int test_vb_bl_start();
int test_led_start();
int test_key_start();
int test_rtc_start();
// Cameras and flashlight.
int test_fcamera_start();
int test_facamera_start();
int test_bcamera_start();
int test_acamera_start();
int test_flashlight_start();
// Audio.
int test_mainloopback_start();
int test_assisloopback_start();
int test_receiver_start();
int test_headset_start();
int test_soundtrigger_start();
// Charging and storage.
int test_charge_start();
int test_sdcard_start();
int test_emmc_start();
int test_otg_start();
// Radios, SIM and call.
int test_sim_start();
int test_tel_start();
int test_fm_start();
int test_bt_start();
int test_wifi_start();
int test_gps_start();
int test_nfc_start();
// Sensors and their calibrations.
int test_lsensor_start();
int test_gsensor_start();
int test_asensor_start();
int test_msensor_start();
int test_psensor_start();
int cali_gsensor_start();
int cali_asensor_start();
int cali_msensor_start();
int cali_prosensor_start();
int cali_auto_prosensor_start();
// Fingerprint sensor.
int test_fingersor_start();
// Phone information pages.
int test_cali_info();
int test_version_show();
int test_phone_info_show();

// Pre-tests of the automatic sequences: collect what the background threads
// left (or check at once); 1 pass, anything else fail.
int test_sdcard_pretest();
int test_sim_pretest();
int test_wifi_pretest();
int test_bt_pretest();
int test_gps_pretest();

// What the background threads of an automatic sequence run.
// 0 or -1 (also when another Wi-Fi scan runs: this one is then skipped).
int eng_wifi_scan_start();
// One whole Bluetooth scan, skipped while another scan runs.
void eng_bt_scan_start();
int gpsOpen();              // 0 or -1
int gpsClose();
