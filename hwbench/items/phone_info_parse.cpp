/*
 * Decodes the phase-check record and the texts shown on the phone information pages, reading
 * memory only and opening no file. For a record, phase_check_size first tells from the magic how
 * many bytes to read, phase_check_parse then fills a state from them, and
 * phase_check_station_result answers from that state. The functions that copy text cut it to the
 * given size and terminate it.
 */
#include "items/phone_info_parse.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "common/factory_log.h"

namespace {

// Where the fields of one record version lie, as offsets from its start with the 4-byte magic
// included. The two serial numbers follow the magic directly, so station_num_at is 4 + 2 * sn_len:
// 52 for the small layout and 132 for the large.
struct phase_layout {
  size_t size;
  int sn_len;
  size_t station_num_at;
  size_t names_at;
  int name_len;
  size_t test_sign_at;
  size_t item_at;
  int sign_bits;
};

const phase_layout kSmallLayout = {PHASE_SMALL_SIZE, 24, 52, 56, 10, 252, 254, 16};
const phase_layout kLargeLayout = {PHASE_LARGE_SIZE, 64, 132, 136, 15, 484, 488, 32};

// Puts the bytes together from the last to the first, so 34 12 (hex) gives 0x1234 whatever the
// byte order or alignment rules of the processor. At most 4 bytes fit the result.
uint32_t read_le(const unsigned char* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

const phase_layout* layout_of(const unsigned char* magic) {
  switch (read_le(magic, 4)) {
    case PHASE_MAGIC_KQ05:
    case PHASE_MAGIC_KQ09:
      return &kSmallLayout;
    case PHASE_MAGIC_KQ15:
      return &kLargeLayout;
    default:
      return nullptr;
  }
}

}  // namespace

// Needs 4 readable bytes at `magic`; 0 means the magic is unknown.
size_t phase_check_size(const unsigned char* magic) {
  const phase_layout* layout = layout_of(magic);
  return layout ? layout->size : 0;
}

int phase_check_parse(const unsigned char* data, size_t len, phase_check_state* state) {
  memset(state, 0, sizeof *state);
  // Must come before layout_of, which reads 4 bytes.
  if (len < 4) return -1;
  const phase_layout* layout = layout_of(data);
  if (layout == nullptr || len < layout->size) return -1;
  state->sn_len = layout->sn_len;
  memcpy(state->sn1, data + 4, static_cast<size_t>(layout->sn_len));
  memcpy(state->sn2, data + 4 + layout->sn_len, static_cast<size_t>(layout->sn_len));
  state->station_num = static_cast<int32_t>(read_le(data + layout->station_num_at, 4));
  state->sign_bits = layout->sign_bits;
  // The field is as wide as its number of bits: 2 bytes for 16 stations, 4 for 32.
  state->test_sign = read_le(data + layout->test_sign_at, layout->sign_bits / 8);
  state->item = read_le(data + layout->item_at, layout->sign_bits / 8);
  // Names are read only where they fit: in the table and before the bit fields.
  int fit = static_cast<int>((layout->test_sign_at - layout->names_at) /
                             static_cast<size_t>(layout->name_len));
  // Before this limit the small layout has room for (252 - 56) / 10 = 19 names and the large one
  // for (484 - 136) / 15 = 23.
  if (fit > PHASE_STATIONS_MAX) fit = PHASE_STATIONS_MAX;
  int count = state->station_num;
  if (count < 0) {
    FACTORY_LOGD("%s: mmitest station count %d is negative\n", count);
    count = 0;
  } else if (count > fit) {
    FACTORY_LOGD("%s: mmitest station count %d cut to %d\n", count, fit);
    count = fit;
  }
  // station_num keeps the number as recorded, while station_count is the one that may be used as a
  // loop bound.
  state->station_count = count;
  for (int i = 0; i < count; ++i) {
    memcpy(state->station_name[i], data + layout->names_at + i * layout->name_len,
           static_cast<size_t>(layout->name_len));
  }
  // Set last, so `valid` is 1 only for a completely parsed record.
  state->valid = 1;
  return 0;
}

int phase_check_station_result(const phase_check_state* state, int station) {
  // A station whose bit lies past the fields was never marked.
  if (station < 0 || station >= state->sign_bits) return STATION_NOT_TESTED;
  // The range check above also keeps the shift below 32. With test_sign 0x4 and item 0x2, station
  // 0 has passed, station 1 failed and station 2 was not tested; a set test_sign bit wins over
  // item.
  uint32_t bit = 1u << station;
  if (state->test_sign & bit) return STATION_NOT_TESTED;
  if (state->item & bit) return STATION_FAILED;
  return STATION_PASS;
}

void str_replace(char* dst, size_t size, const char* src, const char* from, const char* to) {
  if (size == 0) return;
  size_t from_len = strlen(from);
  size_t to_len = strlen(to);
  size_t n = 0;
  while (*src != '\0' && n + 1 < size) {
    if (from_len > 0 && strncmp(src, from, from_len) == 0) {
      size_t copy = to_len < size - 1 - n ? to_len : size - 1 - n;
      memcpy(dst + n, to, copy);
      n += copy;
      // Goes on after the match and never searches the inserted text, so replacing "BAND" with
      // "WCDMA BAND" ends although the new text contains the old.
      src += from_len;
    } else {
      dst[n++] = *src++;
    }
  }
  dst[n] = '\0';
}

// An entry is the text between a colon and the next "BIT": "BIT0:aa BIT1:bb BIT" gives "aa " and
// "bb ". Entries beyond `max` are only counted in `skipped`.
int cali_entries_parse(const char* reply, char* slots, int max, size_t slot, int* skipped) {
  int count = 0;
  *skipped = 0;
  const char* cur = reply;
  for (;;) {
    const char* colon = strchr(cur, ':');
    if (colon == nullptr) break;
    const char* end = strstr(colon + 1, "BIT");
    if (end == nullptr) break;
    if (count < max) {
      size_t len = static_cast<size_t>(end - (colon + 1));
      if (len > slot - 1) len = slot - 1;
      memcpy(slots + static_cast<size_t>(count) * slot, colon + 1, len);
      slots[static_cast<size_t>(count) * slot + len] = '\0';
      ++count;
    } else {
      ++*skipped;
    }
    // Continues at "BIT" itself, so the label that ended this entry leads to the colon of the
    // next.
    cur = end;
  }
  return count;
}

void modem_version_text(const char* reply, char* dst, size_t size) {
  if (size == 0) return;
  while (*reply == '\r' || *reply == '\n') ++reply;
  // Only the first line that is not empty is kept: "\r\nV1\r\nOK" gives "V1".
  size_t len = strcspn(reply, "\r\n");
  if (len > size - 1) len = size - 1;
  memcpy(dst, reply, len);
  dst[len] = '\0';
}

bool uid_parse(const char* text, char* dst, size_t size) {
  const char* colon = strchr(text, ':');
  if (colon == nullptr || colon[1] == '\0') return false;
  // Steps over the colon and the one character after it, so "UID: AB12\n" gives "AB12". The check
  // above keeps this step inside the string.
  const char* start = colon + 2;
  const char* end = strchr(start, '\n');
  if (end == nullptr || size == 0) return false;
  size_t len = static_cast<size_t>(end - start);
  if (len > size - 1) len = size - 1;
  memcpy(dst, start, len);
  dst[len] = '\0';
  return true;
}

void mac_parse(const char* text, unsigned char mac[6]) {
  unsigned int b[6];
  memset(mac, 0, 6);
  // Parsed into a separate array and copied only when all six fields were read, so "9e:3b:17"
  // leaves zeros, not half an address.
  if (sscanf(text, "%02x:%02x:%02x:%02x:%02x:%02x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) !=
      6) {
    return;
  }
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<unsigned char>(b[i]);
}
