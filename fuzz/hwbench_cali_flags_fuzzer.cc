// Fuzzes the reader of the modem's calibration-flag replies and the band-name
// rewriting of the calibration page: every entry stays within its 64-byte
// slot, also when the rewriting makes it longer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "items/phone_info_parse.h"

extern "C" int __android_log_print(int, const char*, const char*, ...) { return 0; }

namespace {

constexpr int kSlots = 64;
constexpr size_t kSlot = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The program's replies are terminated texts with "BIT" appended.
  std::string reply(reinterpret_cast<const char*>(data), size);
  reply = reply.c_str();
  reply += "BIT";
  char slots[kSlots][kSlot];
  int skipped = -1;
  int count = cali_entries_parse(reply.c_str(), &slots[0][0], kSlots, kSlot, &skipped);
  if (count < 0 || count > kSlots || skipped < 0) abort();
  for (int i = 0; i < count; ++i) {
    if (strnlen(slots[i], kSlot) >= kSlot) abort();
    char rewritten[kSlot];
    str_replace(rewritten, sizeof rewritten, slots[i], "BAND", "WCDMA BAND");
    if (strnlen(rewritten, kSlot) >= kSlot) abort();
    str_replace(rewritten, sizeof rewritten, slots[i], "calibrated", "cali");
    if (strlen(rewritten) > strlen(slots[i])) abort();
  }
  return 0;
}
