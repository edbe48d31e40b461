// Fuzzes the Wi-Fi item's reading of the supplicant's scan results: the reply,
// cut to the item's reply buffer and terminated as the item does, is split into
// lines and each line into an access point. Every line and field must stay
// within its buffer, and a line either gives an access point or clears it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "items/wifi_scan.h"

namespace {

constexpr size_t kReplySize = 4096;  // the item's reply buffer

bool Terminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char reply[kReplySize];
  size_t len = size < kReplySize - 1 ? size : kReplySize - 1;
  memcpy(reply, data, len);
  reply[len] = '\0';

  static char lines[WIFI_SCAN_LINES][WIFI_SCAN_LINE_SIZE];
  int count = wifi_split_scan_lines(reply, lines);
  if (count < 0 || count > WIFI_SCAN_LINES) abort();
  for (int i = 0; i < count; ++i) {
    if (!Terminated(lines[i], sizeof lines[i]) || lines[i][0] == '\0') abort();
    wifi_ap ap;
    int ret = wifi_parse_ap_line(lines[i], &ap);
    if (!Terminated(ap.bssid, sizeof ap.bssid) || !Terminated(ap.ssid, sizeof ap.ssid)) abort();
    if (ret != 0 && (ap.bssid[0] != '\0' || ap.ssid[0] != '\0' || ap.freq != 0 || ap.signal != 0)) {
      abort();
    }
  }
  return 0;
}
