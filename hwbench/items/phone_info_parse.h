// Readers of the stored texts and records that the phone information pages
// show: the production line's phase-check record, the modem's calibration
// replies and version reply, the chip UID text and MAC address texts. Each
// reads a bounded input and writes only within the buffers it is given.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Phase-check record ("miscdata"): its two layouts.
#define PHASE_MAGIC_KQ05 0x4B513035u  // "KQ05", most significant byte first
#define PHASE_MAGIC_KQ09 0x4B513039u
#define PHASE_MAGIC_KQ15 0x4B513135u
#define PHASE_SMALL_SIZE 256  // KQ05 and KQ09
#define PHASE_LARGE_SIZE 492  // KQ15
#define PHASE_SN_MAX 64
#define PHASE_STATIONS_MAX 20  // the size of the station table
#define PHASE_NAME_MAX 15

struct phase_check_state {
  int valid;
  int sn_len;  // 24 or 64
  char sn1[PHASE_SN_MAX + 1];  // terminated copies of the serial fields
  char sn2[PHASE_SN_MAX + 1];
  int32_t station_num;  // as stored
  int station_count;    // names read: what fits in the table and before the bit fields
  int sign_bits;        // 16 or 32: stations past these have no bit
  uint32_t test_sign;   // bit i set: station i not tested
  uint32_t item;        // bit i set: station i failed
  char station_name[PHASE_STATIONS_MAX][PHASE_NAME_MAX + 1];
};

// Reads a record of `len` bytes into `state`; 0 when it holds one of the
// layouts whole, -1 otherwise (state->valid says the same).
int phase_check_parse(const unsigned char* data, size_t len, phase_check_state* state);
// The record's layout size for its first four bytes, or 0 for another magic.
size_t phase_check_size(const unsigned char* magic);

enum { STATION_PASS = 0, STATION_FAILED = 1, STATION_NOT_TESTED = 2 };
int phase_check_station_result(const phase_check_state* state, int station);

// Copies `src` into `dst` (`size` bytes with the terminator) with every `from`
// replaced by `to`; what does not fit is cut.
void str_replace(char* dst, size_t size, const char* src, const char* from, const char* to);

// Calibration entries: each text between a ":" and the next "BIT" after it,
// cut to `slot` - 1 bytes. Fills at most `max` slots of `slot` bytes each and
// returns how many; entries past `max` are counted in *skipped.
int cali_entries_parse(const char* reply, char* slots, int max, size_t slot, int* skipped);

// The modem version to show: the reply's first non-empty line, cut to fit.
void modem_version_text(const char* reply, char* dst, size_t size);

// The UID of a "name: value\n" text; false when it has no ":" and newline.
bool uid_parse(const char* text, char* dst, size_t size);

// Six hex bytes "%02x:%02x:..." into mac; a text that does not hold them
// gives all zeros.
void mac_parse(const char* text, unsigned char mac[6]);
