// The supplicant's scan results as the Wi-Fi item reads them: the reply is
// split into lines (a header, then one access point per line) and each line
// into its tab-separated fields. Lines and fields longer than their buffers are
// cut; a line with too few fields is not an access point.
#pragma once

#define WIFI_SCAN_LINES 20      // lines looked at: the header and 19 access points
#define WIFI_SCAN_LINE_SIZE 200
#define WIFI_BSSID_SIZE 32
#define WIFI_SSID_SIZE 64

struct wifi_ap {
  char bssid[WIFI_BSSID_SIZE];
  char ssid[WIFI_SSID_SIZE];
  int signal;  // dBm
  int freq;    // MHz
};

// Splits the terminated `reply` at newlines into `lines` (empty lines do not
// count), each cut to WIFI_SCAN_LINE_SIZE - 1 bytes; returns the number of
// lines looked at (at most WIFI_SCAN_LINES, the header included).
int wifi_split_scan_lines(const char* reply, char lines[][WIFI_SCAN_LINE_SIZE]);

// Reads one access-point line: bssid, frequency, signal, flags (skipped), ssid.
// 0 when it has those five fields, -1 otherwise (`ap` is then cleared).
int wifi_parse_ap_line(const char* line, wifi_ap* ap);
