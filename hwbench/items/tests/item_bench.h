// What the end-to-end tests of the items share: running the one supported item
// of the phone's single-test list, and reading its result once the list is left.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testing/bench_phone.h"

namespace items_test {

// Generous real-time limits for waits on a busy machine.
constexpr harness::milliseconds kLongWait(30000);

// Opens "> Phone Single Test Item" and starts its first row (the only item the
// support table lists).
inline void StartOnlyItem(bench::Phone& phone) {
  phone.ChooseRoot(bench::kPhoneSingle);
  ASSERT_TRUE(phone.program->WaitForLog("PHONE_TEST_MENU: item_total = 1", kLongWait));
  phone.Choose(0, 0, 1);
  ASSERT_TRUE(phone.program->WaitForLog("enter function:", kLongWait));
}

// Waits for the item to end, leaves the list (which writes the phone image) and
// returns the result byte of case `id` in the phone image.
inline int ResultAfterLeaving(bench::Phone& phone, int id) {
  EXPECT_TRUE(phone.program->WaitForLog("Test Time:", kLongWait));
  EXPECT_TRUE(phone.WaitForListAgain("> Phone Single Test Item"));
  phone.Back();
  EXPECT_TRUE(phone.program->WaitForLog("wholephonetest.txt pcba_phone = 0,len = 256", kLongWait));
  std::string image = phone.root.ReadFile(bench::kPhoneFile);
  if (image.size() != 256u) return -1;
  return image[4 * id + 3];
}

// The lines of a log that start with `prefix`, each without it, joined by "|".
inline std::string LinesAfter(const std::string& log, const std::string& prefix) {
  std::string out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) out += (out.empty() ? "" : "|") + line.substr(prefix.size());
    at = end + 1;
  }
  return out;
}

}  // namespace items_test
