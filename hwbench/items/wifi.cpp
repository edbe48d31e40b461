// The Wi-Fi item: loads the driver module, starts the supplicant, scans and
// passes when at least one access point was found. The automatic sequences run
// the same scan in the background (eng_wifi_scan_start); the pre-test then only
// collects its count.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "display/gr_text.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "items/wifi_scan.h"
#include "items/wifi_supplicant.h"
#include "modem/chnl_modem.h"
#include "results/result.h"
#include "ui/ui.h"

#define WIFI_CASE_ID 22
#define WIFI_DRIVER_MODULE "/lib/modules/qvtcwl_ng.ko"
#define WIFI_REPLY_SIZE 4096
#define WIFI_SHELL_SIZE 128
#define WIFI_CONNECT_PAUSE_S 2
#define WIFI_SCAN_PAUSE_S 3
#define WIFI_SHOWN_APS 5
#define WIFI_RESULT_COLUMN_BACK 5  // the verdict sits this far left of the middle
#define WIFI_TEXT_SIZE 128
#define RENDER_BOLD 1
#define RENDER_PLAIN 0

// The last scan's count and lines, guarded by the layer lock (wifi_lock),
// which a scan holds for its whole run.
static int sAPNum;
static char wifi_lines[WIFI_SCAN_LINES][WIFI_SCAN_LINE_SIZE];
static int wifi_line_count;

// Runs a shell command on the driver module; true when it exited with 0.
static bool wifi_run_module_command(const char* format) {
  char command[WIFI_SHELL_SIZE];
  snprintf(command, sizeof command, format, WIFI_DRIVER_MODULE);
  int status = system(command);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static int wifiOpen() {
  if (!wifi_run_module_command("insmod %s")) {
    FACTORY_LOGE("%s: load wifi driver failed\n[%d][%s][%d]\n");
    return -1;
  }
  FACTORY_LOGE("%s: load wifi driver success\n[%d][%s][%d]\n");
  if (wifi_start_supplicant(0) != 0) FACTORY_LOGE("%s: wifi_start_supplicant failed\n[%d][%s][%d]\n");
  sleep(WIFI_CONNECT_PAUSE_S);
  wifi_connect_to_supplicant();
  return 0;
}

static int wifiClose() {
  int ret = wifi_stop_supplicant(0);
  if (ret != 0) FACTORY_LOGE("%s: wifi_stop_supplicant failed\n[%d][%s][%d]\n");
  wifi_close_supplicant_connection();
  if (!wifi_run_module_command("rmmod %s")) {
    FACTORY_LOGE("%s: remove wifi driver failed\n[%d][%s][%d]\n");
    return -1;
  }
  FACTORY_LOGE("%s: wificlose ret=%d\n[%d][%s][%d]\n", ret);
  return ret;
}

// Sends one command with the reply buffer of the scan, terminated.
static int wifi_scan_command(const char* cmd, char* reply) {
  size_t len = WIFI_REPLY_SIZE - 1;  // room for the terminator
  int ret = wifi_command(cmd, reply, &len);
  reply[ret == 0 ? len : 0] = '\0';
  return ret;
}

static int wifi_ScanAP() {
  static char reply[WIFI_REPLY_SIZE];
  int ret = wifi_scan_command("IFNAME=wlan0 REMOVE_NETWORK all", reply);
  FACTORY_LOGD("%s: REMOVE_NETWORK ret=%d, reply=%s\n", ret, reply);
  ret = wifi_scan_command("IFNAME=wlan0 SCAN", reply);
  FACTORY_LOGD("%s: SCAN ret=%d, reply=%s\n", ret, reply);
  sleep(WIFI_SCAN_PAUSE_S);
  ret = wifi_scan_command("IFNAME=wlan0 SCAN_RESULTS", reply);
  if (ret != 0) {
    FACTORY_LOGE("%s: wifi_command failed ret= %d\n[%d][%s][%d]\n", ret);
    wifi_line_count = 0;
    return ret;
  }
  wifi_line_count = wifi_split_scan_lines(reply, wifi_lines);
  for (int i = 0; i < wifi_line_count; ++i) {
    FACTORY_LOGD("%s: line = %d ,result is \"%s\"\n\n", i, wifi_lines[i]);
    if (i > 0) FACTORY_LOGD("%s: wifiinfo[%d]=%s\n\n", i, wifi_lines[i]);
  }
  return ret;
}

int eng_wifi_scan_start() {
  // The scan is claimed in one step, taking the layer lock now or not at all.
  // Every scan holds it for its whole run (the item, which took it first, is
  // let in again), so a thread that finds it held skips rather than scan after
  // the running one. Its only other holder is a report's pre-test closing
  // Wi-Fi, after which no one would close a scan started then.
  if (!wifi_trylock()) {
    FACTORY_LOGD("%s: wifi scan running, this scan is skipped\n");
    return -1;
  }
  // A failed scan leaves no count of an earlier one behind for the pre-test.
  sAPNum = 0;
  int ret = wifiOpen() < 0 || wifi_ScanAP() < 0 ? -1 : 0;
  if (ret == 0) {
    sAPNum = wifi_line_count > 0 ? wifi_line_count - 1 : 0;
    FACTORY_LOGD("%s: sAPNum = %d;line-1  =%d \n", sAPNum, wifi_line_count - 1);
  }
  wifi_unlock();
  FACTORY_LOGD("%s: eng_wifi_scan_start exit\n");
  return ret;
}

static void wifi_show_verdict(bool pass) {
  ui_set_color(pass ? CL_GREEN : CL_RED);
  set_render_mode(RENDER_BOLD);
  ui_show_text(max_rows / 2, (gr_fb_width() / text_size) / 2 - WIFI_RESULT_COLUMN_BACK,
               pass ? "Test Pass!" : "Test Fail!");
  set_render_mode(RENDER_PLAIN);
  gr_flip();
}

// The access points of the last scan, at most five, while rows remain.
static void wifi_show_aps() {
  ui_clear_rows(2, 2);
  ui_set_color(CL_YELLOW);
  set_render_mode(RENDER_BOLD);
  int row = ui_show_text(2, 0, "bssid  freq  signal  ssid");
  set_render_mode(RENDER_PLAIN);
  gr_flip();
  int shown = 0;
  char text[WIFI_TEXT_SIZE];
  for (int i = 1; i < wifi_line_count && shown < WIFI_SHOWN_APS && row + 1 <= max_rows + 1; ++i) {
    wifi_ap ap;
    // A malformed line is no access point to show.
    if (wifi_parse_ap_line(wifi_lines[i], &ap) != 0) {
      FACTORY_LOGD("%s: malformed scan line %d skipped\n", i);
      continue;
    }
    FACTORY_LOGD("%s: ap[%d] bssid=%s freq=%d signal=%d ssid=%s\n", i, ap.bssid, ap.freq,
                 ap.signal, ap.ssid);
    ui_set_color(CL_RED);
    snprintf(text, sizeof text, "%s %d", ap.bssid, ap.freq);
    row = ui_show_text(row, 0, text);
    ui_set_color(CL_BLUE);
    snprintf(text, sizeof text, "%d %s", ap.signal, ap.ssid);
    row = ui_show_text(row, 0, text);
    ++shown;
  }
  gr_flip();
}

int test_wifi_start() {
  FACTORY_LOGD("%s: enter\n");
  ui_fill_locked();
  ui_show_title("> Test WiFi");
  ui_set_color(CL_WHITE);
  gr_flip();

  int result = RESULT_FAIL;
  wifi_lock();
  if (eng_wifi_scan_start() == 0 && sAPNum >= 1) {
    wifi_show_aps();
    result = RESULT_PASS;
  }
  wifi_show_verdict(result == RESULT_PASS);
  flush_wcn_log();
  wifiClose();
  wifi_unlock();
  save_result(WIFI_CASE_ID, static_cast<char>(result));
  return result;
}

int test_wifi_pretest() {
  flush_wcn_log();
  // Waits for a background scan that still runs: its count is final here.
  wifi_lock();
  int result = sAPNum < 1 ? RESULT_FAIL : RESULT_PASS;
  wifiClose();
  wifi_unlock();
  save_result(WIFI_CASE_ID, static_cast<char>(result));
  return result;
}
