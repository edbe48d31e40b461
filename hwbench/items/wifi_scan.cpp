/*
 * Turns a terminated scan reply into wifi_ap values in two separate steps: wifi_split_scan_lines
 * copies the lines out, then wifi_parse_ap_line reads one copied line at a time through
 * copy_field. Neither keeps state between calls, so a rejected line does not affect the others.
 */
#include "items/wifi_scan.h"

#include <stdlib.h>
#include <string.h>

#define WIFI_FIELD_BSSID 0
#define WIFI_FIELD_FREQ 1
#define WIFI_FIELD_SIGNAL 2
#define WIFI_FIELD_SSID 4
#define WIFI_NUMBER_SIZE 16

int wifi_split_scan_lines(const char* reply, char lines[][WIFI_SCAN_LINE_SIZE]) {
  if (reply == nullptr) return 0;
  int count = 0;
  const char* p = reply;
  while (*p != '\0' && count < WIFI_SCAN_LINES) {
    const char* end = strchr(p, '\n');
    size_t len = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
    if (len > 0) {
      // A 250-byte line is cut to 199 bytes plus the terminator. p still moves past all 250, so
      // the cut rest never turns up as a line of its own.
      size_t kept = len < WIFI_SCAN_LINE_SIZE - 1 ? len : WIFI_SCAN_LINE_SIZE - 1;
      memcpy(lines[count], p, kept);
      lines[count][kept] = '\0';
      ++count;
    }
    if (end == nullptr) break;
    p = end + 1;
  }
  return count;
}

// Copies field `index` of the tab-separated `line` into `out` (cut to `size`);
// false when the line has fewer fields.
static bool copy_field(const char* line, int index, char* out, size_t size) {
  const char* p = line;
  for (int i = 0; i < index; ++i) {
    p = strchr(p, '\t');
    if (p == nullptr) return false;
    ++p;
  }
  size_t len = strcspn(p, "\t");
  size_t kept = len < size - 1 ? len : size - 1;
  memcpy(out, p, kept);
  out[kept] = '\0';
  return true;
}

int wifi_parse_ap_line(const char* line, wifi_ap* ap) {
  if (ap == nullptr) return -1;
  memset(ap, 0, sizeof *ap);
  if (line == nullptr) return -1;
  char freq[WIFI_NUMBER_SIZE];
  char signal[WIFI_NUMBER_SIZE];
  // A line that ends right after its fourth tab still has field 4, so an empty ssid is accepted.
  if (!copy_field(line, WIFI_FIELD_SSID, ap->ssid, sizeof ap->ssid) ||
      !copy_field(line, WIFI_FIELD_BSSID, ap->bssid, sizeof ap->bssid) ||
      !copy_field(line, WIFI_FIELD_FREQ, freq, sizeof freq) ||
      !copy_field(line, WIFI_FIELD_SIGNAL, signal, sizeof signal)) {
    memset(ap, 0, sizeof *ap);
    return -1;
  }
  ap->freq = atoi(freq);
  ap->signal = atoi(signal);
  return 0;
}
