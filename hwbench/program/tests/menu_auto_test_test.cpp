// The automatic sequences on the simulated phone: the supported items in
// sequence order, the pre-test report, the retest of failed items and the
// result file written at the end.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>
#include <vector>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;
using bench::ResultImage;
using bench::Support;

// Lcd, TP, Key, Sdcard (a pre-test), Headset, WiFi and GPS (pre-tests).
const Support kSupport = {{0, 1}, {1, 1}, {3, 1}, {13, 1}, {14, 1}, {22, 1}, {23, 1}};

// Where each line first appears in the log, in the order given.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t last = 0;
  for (const std::string& line : lines) {
    size_t at = log.find(line, last);
    ASSERT_NE(at, std::string::npos) << line;
    last = at;
  }
}

TEST(AutoTestTest, TheBoardSequenceRunsItsItemsThenReportsThePreTests) {
  harness::PhoneDescription description = bench::Describe(kSupport);
  std::string stored = ResultImage(bench::kBoardKind, kSupport, {{1, 1}, {3, 1}});
  description.files[bench::kBoardFile] = stored;
  Phone phone(description);
  phone.Start();
  phone.ChooseRoot(bench::kBoardAuto);
  // The headset test waits for the operator, who fails it.
  ASSERT_TRUE(phone.WaitForLogAfter("PCBA_auto_all_test: mmitest Do id=13", "mmitest waite key"));
  phone.program->PressKey(0, KEY_POWER);
  ASSERT_TRUE(phone.WaitForTitle("> Multi Test Report"));
  ExpectInOrder(phone.root.LogText(),
                {"PCBA_auto_all_test: mmitest pmenu[0].title=> Test TP",
                 "PCBA_auto_all_test: mmitest Do id=1",
                 "PCBA_auto_all_test: ********* > Test TP Test Time: ",
                 "PCBA_auto_all_test: mmitest Do id=3",
                 "PCBA_auto_all_test: ********* > Test Key Test Time: ",
                 "PCBA_auto_all_test: mmitest break, id=14",
                 "PCBA_auto_all_test: mmitest Do id=13",
                 "PCBA_auto_all_test: ********* > Test Headset Test Time: ",
                 "PCBA_auto_all_test: mmitest break, id=22",
                 "PCBA_auto_all_test: mmitest break, id=23"});
  EXPECT_EQ(phone.CountLog("test_lcd_start"), 0);  // no board item
  // The background threads ran what the configuration supports.
  EXPECT_TRUE(phone.WaitForLog("eng_bt_wifi_start: ==== eng_bt_wifi_start ===="));
  EXPECT_TRUE(phone.WaitForLog("eng_wifi_scan_start: eng_wifi_scan_start exit"));
  EXPECT_TRUE(phone.WaitForLog("eng_bt_wifi_start: ==== eng_bt_wifi_end ===="));
  EXPECT_TRUE(phone.WaitForLog("gpsOpen: mmitest sGpsIntrfc->start() success"));
  EXPECT_EQ(phone.CountLog("eng_bt_scan_start"), 0);

  // The pre-tests found no card, access point or satellite: FAIL, in table order, in red.
  ASSERT_TRUE(phone.WaitForScreen("Retest Fail"));
  const harness::JournalFrame* report = phone.LastScreenTitled("> Multi Test Report");
  ASSERT_NE(report, nullptr);
  const char* rows[] = {" Test Sdcard: FAIL", " Test WiFi: FAIL", " Test GPS: FAIL"};
  int last_y = 0;
  for (const char* row : rows) {
    const harness::JournalEntry* entry = report->FindText(row);
    ASSERT_NE(entry, nullptr) << row;
    EXPECT_EQ(entry->rgba, 0xFF0000FFu) << row;
    EXPECT_GT(entry->y, last_y) << row;
    last_y = entry->y;
  }
  EXPECT_EQ(report->FindText(" Test SIM Card: FAIL"), nullptr);

  // "Back": no retest; the board file is written with its overall byte.
  ASSERT_TRUE(bench::LeaveReport(phone));
  EXPECT_EQ(phone.CountLog("retest fail cases"), 0);
  std::string written = phone.root.ReadFile(bench::kBoardFile);
  // TP found no touch device, the operator failed the headset test, and the
  // pre-tests stored their failures (no card, no access point, no satellite).
  EXPECT_EQ(written.substr(0, 255),
            ResultImage(bench::kBoardKind, kSupport,
                        {{1, 2}, {3, 1}, {13, 2}, {14, 2}, {22, 2}, {23, 2}})
                .substr(0, 255));
  EXPECT_EQ(static_cast<int>(written[255]), 2);
}

// The retest runs every failed entry of the sequence's list, the first one too.
TEST(AutoTestTest, RetestRunsTheFailedItemsFromTheFirstEntry) {
  struct Sequence {
    int row;
    const char* name;
    const char* file;
    int kind;
    const char* first;  // a log line of the first entry's function
  };
  const Sequence sequences[] = {
      {bench::kBoardAuto, "PCBA_auto_all_test", bench::kBoardFile, bench::kBoardKind,
       "tp_thread: mmitest no touch device configured"},
      {bench::kPhoneAuto, "auto_all_test", bench::kPhoneFile, bench::kPhoneKind,
       "tp_thread: mmitest no touch device configured"},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    const Support support = {{1, 1}, {3, 1}};
    harness::PhoneDescription description = bench::Describe(support);
    // TP and Key failed before; Key (no key configured) passes in the
    // sequence and is not run again.
    description.files[s.file] = ResultImage(s.kind, support, {{1, 2}, {3, 2}});
    Phone phone(description);
    phone.Start();
    phone.ChooseRoot(s.row);
    ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
    phone.TouchNext();
    ASSERT_TRUE(phone.WaitForLog(std::string(s.name) + ": mmitest retest fail cases!"));
    ASSERT_TRUE(phone.WaitForLog(std::string(s.file) + " pcba_phone"));
    EXPECT_EQ(phone.WaitForLogCount(s.first, 2), 2);
    EXPECT_EQ(phone.WaitForLogCount("test_key_start: mmitest key_count = 0", 1), 1);
  }
}

}  // namespace
