// The fingerprint test on the simulated phone: the factory library's entry points
// called in order, the finger wait, the missing-symbol and failure rules, the
// screens and the result recorded under case 41.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;

// Runs the item once for each row of kCases against a simulated factory library whose answers a
// script sets, then compares the library's call log, the last screen, the program's log and the
// recorded result with the row. ReadBuilt fetches the library variant, Calls reads what was
// called, and Expand unrolls the expected calls into the same form. The library and the script are
// put in the phone's root before it starts. A second test shows that the hardware keys do not
// begin the run.
constexpr int kFingersorId = 41;
constexpr const char* kLibPath = "/vendor/lib/libbenchlib.so";
constexpr unsigned kGreen = 0x00FF00FFu;
constexpr unsigned kRed = 0xFF0000FFu;

// Whichever variant is named, callers install its bytes under kLibPath, so the program sees one
// library name and only the contents differ.
std::string ReadBuilt(const std::string& name) {
  std::ifstream in(std::string(HWBENCH_VENDOR_LIB_DIR) + "/lib" + name + ".so",
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The entry points called, in order ("symbol<TAB>answer" lines of the library's log).
std::vector<std::string> Calls(const Phone& phone) {
  std::ifstream in(phone.root.SimPath("benchlib.log"));
  std::vector<std::string> calls;
  // The answer after the tab is dropped, so factory_init, a tab and 0 become factory_init. If no
  // entry point ran and there is no log, the stream yields no lines and the list is empty.
  for (std::string line; std::getline(in, line);) calls.push_back(line.substr(0, line.find('\t')));
  return calls;
}

// The counts keep the table short: finger_detect with 31 becomes 31 equal entries in a row.
std::vector<std::string> Expand(const std::vector<std::pair<std::string, int>>& runs) {
  std::vector<std::string> calls;
  for (const auto& run : runs) calls.insert(calls.end(), run.second, run.first);
  return calls;
}

// The screen texts are listed from top to bottom, as the test checks their heights as well as
// their presence.
struct Case {
  const char* name;
  const char* library;  // built variant, or null: no library in the root
  const char* script;   // ROOT/.sim/benchlib
  int result;
  std::vector<std::pair<std::string, int>> calls;  // entry point, times
  std::vector<std::string> screen;                 // texts of the last screen
  const char* log;                                 // a line the test logs, or null
};

// In a script, 30*-1 0 means thirty answers of -1 and then 0, so the finger is found on call 31; a
// lone -1 answers all 100 tries. An entry point the script does not name succeeds. Only the
// passing rows list factory_exit, and a missing symbol fails where it is needed, after the earlier
// calls have run.
const Case kCases[] = {
    {"finger after 30 misses passes", "benchlib_sim", "finger_detect = 30*-1 0\n", 1,
     {{"factory_init", 1}, {"spi_test", 1}, {"interrupt_test", 1}, {"deadpixel_test", 1},
      {"finger_detect", 31}, {"factory_exit", 1}},
     {"initialization success", "Please put finger on Fingersensor in 10s!", "Test Pass!"},
     "not detect fingerprint, try again..."},
    {"a failing exit call is only logged", "benchlib_sim", "factory_exit = -1\n", 1,
     {{"factory_init", 1}, {"spi_test", 1}, {"interrupt_test", 1}, {"deadpixel_test", 1},
      {"finger_detect", 1}, {"factory_exit", 1}},
     {"Test Pass!"}, "factory_exit fail["},
    {"no finger in 100 tries fails", "benchlib_sim", "finger_detect = -1\n", 2,
     {{"factory_init", 1}, {"spi_test", 1}, {"interrupt_test", 1}, {"deadpixel_test", 1},
      {"finger_detect", 100}},
     {"Test Fail!"}, "finger_detect 100 times but failed["},
    {"another negative answer fails at once", "benchlib_sim", "finger_detect = 2*-1 -2\n", 2,
     {{"factory_init", 1}, {"spi_test", 1}, {"interrupt_test", 1}, {"deadpixel_test", 1},
      {"finger_detect", 3}},
     {"Test Fail!"}, "finger_detect 3 times but failed["},
    {"missing factory_exit fails after a finger", "benchlib_sim_no_factory_exit", "", 2,
     {{"factory_init", 1}, {"spi_test", 1}, {"interrupt_test", 1}, {"deadpixel_test", 1},
      {"finger_detect", 1}},
     {"Test Fail!"}, "could not find symbol 'factory_exit'"},
    {"missing finger_detect fails", "benchlib_sim_no_finger_detect", "", 2,
     {{"factory_init", 1}, {"spi_test", 1}, {"interrupt_test", 1}, {"deadpixel_test", 1}},
     {"Test Fail!"}, "could not find symbol 'finger_detect'"},
    {"missing factory_init fails", "benchlib_sim_no_factory_init", "", 2, {},
     {"Fingersor is initializing...", "Test Fail!"}, "could not find symbol 'factory_init'"},
    {"failed init", "benchlib_sim", "factory_init = -1\n", 2, {{"factory_init", 1}},
     {"initialization failed!", "Test Fail!"}, nullptr},
    {"failed spi test stops before the interrupt test", "benchlib_sim", "spi_test = -1\n", 2,
     {{"factory_init", 1}, {"spi_test", 1}},
     {"initialization success", "Test Fail!"}, "spi_test fail["},
    {"failed interrupt test", "benchlib_sim", "interrupt_test = -1\n", 2,
     {{"factory_init", 1}, {"spi_test", 1}, {"interrupt_test", 1}},
     {"Test Fail!"}, "interrupt_test fail["},
    {"failed dead-pixel test", "benchlib_sim", "deadpixel_test = -1\n", 2,
     {{"factory_init", 1}, {"spi_test", 1}, {"interrupt_test", 1}, {"deadpixel_test", 1}},
     {"Please put finger on Fingersensor in 10s!", "Test Fail!"}, nullptr},
    {"no library", nullptr, "", 2, {}, {"Fingersor Lib Open Failed!", "Test Fail!"}, nullptr},
};

TEST(FingersorTest, RunsTheEntryPointsInOrderAndDecides) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    harness::PhoneDescription description = bench::Describe({{kFingersorId, 1}});
    if (c.library != nullptr) description.files[kLibPath] = ReadBuilt(c.library);
    Phone phone(description);
    phone.root.WriteFile("/.sim/benchlib", c.script);
    phone.Start();
    ASSERT_TRUE(bench::RunOnlyItem(phone, bench::kProposed));
    // The first row wraps: its end shows on the next one.
    ASSERT_TRUE(phone.WaitForScreen("\"Start\" to Init"));
    // A touch sent before this line appears could be thrown away, as the wait empties the key
    // queue when it starts.
    ASSERT_TRUE(phone.WaitForLog("ui_wait_button: mmitest waite key"));
    phone.TouchNext();
    const char* last = c.result == 1 ? "Test Pass!" : "Test Fail!";
    ASSERT_TRUE(phone.WaitForScreen(last));
    // The lists must be equal, so an extra call after a failed step is caught as well as a missing
    // or misplaced one.
    EXPECT_EQ(Calls(phone), Expand(c.calls));

    const harness::JournalFrame* screen = phone.LastScreenWith(last);
    ASSERT_NE(screen, nullptr);
    int last_y = 0;
    for (const std::string& text : c.screen) {
      const harness::JournalEntry* entry = screen->FindText(text);
      ASSERT_NE(entry, nullptr) << text;
      // Texts lower on the screen have a larger y, so strictly growing values prove the order; two
      // texts at the same height fail too.
      EXPECT_GT(entry->y, last_y) << text;
      last_y = entry->y;
    }
    EXPECT_EQ(screen->FindText(last)->rgba, c.result == 1 ? kGreen : kRed);
    if (c.log != nullptr) {
      EXPECT_TRUE(phone.WaitForLog(c.log)) << c.log;
    }

    // Leaving the list writes both images; the suggestion item is in the board one.
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kFingersorId), c.result);
  }
}

TEST(FingersorTest, OnlyTheStartButtonBeginsTheTest) {
  harness::PhoneDescription description = bench::Describe({{kFingersorId, 1}});
  description.files[kLibPath] = ReadBuilt("benchlib_sim");
  Phone phone(description);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone, bench::kProposed));
  ASSERT_TRUE(phone.WaitForLog("ui_wait_button: mmitest waite key"));
  // Each wait empties the key queue when it starts: one key at a time.
  const struct {
    int code;
    const char* name;
  } keys[] = {{KEY_POWER, "KEY_POWER"}, {KEY_VOLUMEDOWN, "KEY_VOLUMEDOWN"},
              {KEY_VOLUMEUP, "KEY_VOLUMEUP"}};
  for (const auto& key : keys) {
    // The count is taken before the key goes out. Taken afterwards, it could already include the
    // new wait, and the check for a higher count would then run out of patience.
    int waits = phone.CountLog("ui_wait_button: mmitest waite key");
    phone.program->PressKey(0, key.code);
    ASSERT_TRUE(phone.WaitForLog(std::string("ui_wait_button: mmitest ") + key.name + " solved"));
    ASSERT_TRUE(harness::WaitUntil(
        [&] { return phone.CountLog("ui_wait_button: mmitest waite key") > waits; },
        harness::kPatience));
  }
  // None of the three keys may have reached the library, which logs the calls it gets.
  EXPECT_TRUE(Calls(phone).empty());
  // The start button still works after the ignored keys, and with no script written the library's
  // calls succeed.
  phone.TouchNext();
  ASSERT_TRUE(phone.WaitForScreen("Test Pass!"));
}

}  // namespace
