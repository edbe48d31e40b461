// Fuzzes the board configuration reader: each input is the whole
// /vendor/etc/PCBA.conf of a scratch phone root, read by parse_config into
// fresh tables. The reader must return 0 or -1, keep every text of its tables
// terminated inside its slot, never pass the key table's capacity, and give
// support bytes only to ids inside the table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config/parse_config.h"
#include "fuzz/hwbench_fuzz_root.h"

namespace {

// Every support lookup a caller can make (case ids are unsigned 8-bit).
constexpr int kCaseIds = 256;

bool Terminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

void ResetTables() {
  memset(case_support, 0, sizeof(case_support));
  memset(sensor_names, 0, sizeof(sensor_names));
  memset(key_info, 0, sizeof(key_info));
  key_count = 0;
}

void CheckTables() {
  for (const auto& name : sensor_names) {
    if (!Terminated(name, sizeof(name))) abort();
  }
  if (key_count < 0 || key_count > KEY_INFO_MAX) abort();
  for (int i = 0; i < key_count; i++) {
    const key_info_t& key = key_info[i];
    if (key.key_done != 0 || !Terminated(key.key_name, sizeof(key.key_name)) ||
        !Terminated(key.key_label, sizeof(key.key_label))) {
      abort();
    }
    // A known key name has its label, any other none.
    if ((get_key_Num(key.key_name) < 0) != (key.key_label[0] == '\0')) abort();
  }
  for (int id = 0; id < kCaseIds; id++) {
    uint8_t support = test_case_support(static_cast<uint8_t>(id));
    if (id >= CASE_SUPPORT_SIZE && support != 0) abort();
  }
  (void)config_has_menu_key();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  vantra::fuzz::KeepArtifactPathsOffRoot(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantra::fuzz::WriteRootFile(PCBA_CONF_PATH,
                              std::string_view(reinterpret_cast<const char*>(data), size));
  ResetTables();
  int ret;
  {
    vantra::fuzz::RootedRun rooted;
    ret = parse_config();
  }
  if (ret != 0 && ret != -1) abort();
  CheckTables();
  return 0;
}
