// Fuzzes the phase-check record reader of the phone information page: any
// bytes either give no record or a record whose serial numbers and station
// names are terminated within their buffers and whose station results read
// only the bit fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "items/phone_info_parse.h"

extern "C" int __android_log_print(int, const char*, const char*, ...) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  phase_check_state state;
  if (phase_check_parse(data, size, &state) != 0) {
    if (state.valid) abort();
    return 0;
  }
  if (!state.valid || size < phase_check_size(data)) abort();
  if (strlen(state.sn1) > PHASE_SN_MAX || strlen(state.sn2) > PHASE_SN_MAX) abort();
  if (state.station_count < 0 || state.station_count > PHASE_STATIONS_MAX) abort();
  for (int i = 0; i < state.station_count; ++i) {
    if (strlen(state.station_name[i]) > PHASE_NAME_MAX) abort();
  }
  for (int i = -1; i <= 40; ++i) {
    int result = phase_check_station_result(&state, i);
    if (result != STATION_PASS && result != STATION_FAILED && result != STATION_NOT_TESTED) {
      abort();
    }
  }
  return 0;
}
