// Helpers of the item tests: run one item from a single-test list that holds
// only it, leave the list so that its result image is written, and read the
// result byte of a case.
#pragma once

#include <string>

#include "testing/bench_phone.h"

namespace bench {

// Opens the root row `list_row` (kPhoneSingle, kBoardSingle or kProposed) and
// starts its only item.
inline bool RunOnlyItem(Phone& phone, int list_row = kPhoneSingle) {
  const char* list = list_row == kPhoneSingle  ? "PHONE_TEST_MENU: item_total = 1"
                     : list_row == kProposed   ? "SUGGEST_TEST_MENU: item_total = 1"
                                               : "PCBA_TEST_MENU: item_total = 1";
  phone.ChooseRoot(list_row);
  if (!phone.WaitForLog(list)) return false;
  phone.Choose(0, 0, 1);
  return phone.WaitForLog("enter function:");
}

// Waits for the item to end, then leaves the list until the image of
// `image_file` has been written. Keys sent while the item still ends are
// dropped by the list, so the back key is repeated until the write shows.
inline bool LeaveList(Phone& phone, const char* image_file = kPhoneFile) {
  if (!phone.program->WaitForLog("Test Time:", harness::milliseconds(30000))) return false;
  std::string written = std::string(image_file) + " pcba_phone = ";
  for (int tries = 0; tries < 20; ++tries) {
    phone.Back();
    if (phone.program->WaitForLog(written, harness::milliseconds(1000))) return true;
  }
  return false;
}

// The result byte of case `id` in the image file (-1 when it is not there).
inline int ResultOf(const Phone& phone, int id, const char* image_file = kPhoneFile) {
  std::string image = phone.root.ReadFile(image_file);
  size_t at = static_cast<size_t>(4 * id + 3);
  return at < image.size() ? static_cast<unsigned char>(image[at]) : -1;
}

}  // namespace bench
