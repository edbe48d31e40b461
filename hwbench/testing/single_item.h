// Runs one test item from the phone's single-test list, for the end-to-end tests
// of the items: the support table holds only that item, so it is the list's only
// row; the result is read back from the phone's result file.
#pragma once

#include <string>

#include "harness/phone_process.h"
#include "testing/bench_phone.h"

namespace bench {

// Generous real-time limit for an item's run on a busy machine.
inline harness::milliseconds ItemLimit() { return harness::milliseconds(60000); }

// Starts hwbench and opens the single item of the phone list.
inline bool OpenOnlyPhoneItem(Phone& phone, double clock_rate = 20) {
  phone.Start(clock_rate);
  if (!phone.WaitForRootMenu()) return false;
  phone.ChooseRoot(kPhoneSingle);
  if (!phone.WaitForTitle("> Phone Single Test Item")) return false;
  phone.Choose(0, 0, 1);
  return true;
}

// Waits until the item titled `title` has returned.
inline bool WaitForItemEnd(Phone& phone, const std::string& title) {
  return phone.program->WaitForLog("********* " + title + " Test Time: ", ItemLimit());
}

// Leaves the list (which writes the phone file) and returns the result byte of
// case `id` in it, or -1 when the file was not written.
inline int LeaveAndReadPhoneResult(Phone& phone, int id) {
  if (!phone.WaitForListAgain("> Phone Single Test Item")) return -1;
  phone.Back();
  if (!phone.program->WaitForLog(std::string(kPhoneFile) + " pcba_phone = 0,len = 256",
                                 ItemLimit())) {
    return -1;
  }
  std::string image = phone.root.ReadFile(kPhoneFile);
  if (image.size() < 256) return -1;
  return static_cast<unsigned char>(image[4 * id + 3]);
}

}  // namespace bench
