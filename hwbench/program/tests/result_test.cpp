// The result images on the simulated phone: the files created at start, the
// overall byte written when a list is left, the report lists, and result files
// that cannot be read.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;
using bench::ResultImage;
using bench::Results;
using bench::Support;

// Pairs of item id and support byte. The board list shows 1, 2, 3 and 14, and the phone list adds
// 0. Item 3 is listed but, with support 2, not counted in the overall byte. Item 26 is a
// suggestion, and record 63 has no result of its own: its last byte is 63 * 4 + 3 = 255, the
// overall byte.
const Support kSupport = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {14, 1}, {26, 1}, {63, 1}};

TEST(ResultFilesTest, MissingFilesAreCreatedWithTheirInitialImages) {
  Phone phone(kSupport);
  phone.Start();
  std::string board = phone.root.ReadFile(bench::kBoardFile);
  std::string whole = phone.root.ReadFile(bench::kPhoneFile);
  EXPECT_EQ(board, bench::FreshImage(bench::kBoardKind, kSupport));
  EXPECT_EQ(whole, bench::FreshImage(bench::kPhoneKind, kSupport));
  // Spot checks of the layout: kind, id, supported, result.
  EXPECT_EQ(board.substr(0, 8), std::string("\x01\x00\x00\x00\x01\x01\x01\x00", 8));
  // The board image above has support 0 for record 0, where this one has 1: initial_image clears
  // it for the board because the display is no board item.
  EXPECT_EQ(whole.substr(0, 8), std::string("\x00\x00\x01\x00\x00\x01\x01\x00", 8));
  // Record 3 starts at 3 * 4 = 12. Its support byte is copied from the configuration as 2, not
  // reduced to a yes or no.
  EXPECT_EQ(whole.substr(12, 4), std::string("\x00\x03\x02\x00", 4));
  // The images are written under a temporary name and renamed into place, so no temporary file may
  // remain.
  EXPECT_FALSE(phone.root.Exists(std::string(bench::kBoardFile) + ".tmp"));
  EXPECT_FALSE(phone.root.Exists(std::string(bench::kPhoneFile) + ".tmp"));
}

// test_result_mkdir asks only whether a file exists, not what it holds, so even a file of 100
// bytes is neither replaced nor filled up.
TEST(ResultFilesTest, ExistingFilesAreLeftAsTheyAre) {
  harness::PhoneDescription description = bench::Describe(kSupport);
  std::string board = ResultImage(bench::kBoardKind, {{5, 1}}, {{5, 2}}, 2);
  std::string truncated = ResultImage(bench::kPhoneKind, {{5, 1}}).substr(0, 100);
  description.files[bench::kBoardFile] = board;
  description.files[bench::kPhoneFile] = truncated;
  Phone phone(description);
  phone.Start();
  EXPECT_EQ(phone.root.ReadFile(bench::kBoardFile), board);
  EXPECT_EQ(phone.root.ReadFile(bench::kPhoneFile), truncated);
  // The short file is not taken for an image.
  EXPECT_TRUE(phone.WaitForLog("read_bin: read /productinfo/wholephonetest.txt failed,len = 100"));
}

TEST(ResultFilesTest, AProductInfoFolderThatCannotBeSetUpCreatesNoFiles) {
  harness::PhoneDescription description = bench::Describe(kSupport);
  Phone phone(description);
  // The folder has to go after the simulated root was built and before the program starts, so that
  // the chmod in test_result_mkdir fails and it returns before creating either file.
  std::filesystem::remove_all(phone.root.HostPath("/productinfo"));
  phone.Start();
  EXPECT_TRUE(phone.WaitForLog("mmitest chmod /productinfo failed."));
  EXPECT_FALSE(phone.root.Exists(bench::kBoardFile));
  // read_bin opens the phone file first and returns when that fails, so the phone file is the one
  // named.
  EXPECT_TRUE(phone.WaitForLog("mmitest open /productinfo/wholephonetest.txt failed"));
}

// The overall byte of the board image after leaving the board list.
struct OverallCase {
  const char* name;
  Support supported;  // the supported bytes of the stored image
  Results results;
  int old_overall;
  int overall;
};

class OverallByteTest : public testing::TestWithParam<OverallCase> {};

TEST_P(OverallByteTest, IsWrittenWhenTheBoardListIsLeft) {
  const OverallCase& c = GetParam();
  harness::PhoneDescription description = bench::Describe(kSupport);
  std::string stored = ResultImage(bench::kBoardKind, c.supported, c.results, c.old_overall);
  description.files[bench::kBoardFile] = stored;
  Phone phone(description);
  phone.Start();
  phone.ChooseRoot(bench::kBoardSingle);
  ASSERT_TRUE(phone.WaitForLog("PCBA_TEST_MENU: item_total = 4"));
  ASSERT_TRUE(bench::LeaveList(phone));
  std::string written = phone.root.ReadFile(bench::kBoardFile);
  ASSERT_EQ(written.size(), 256u);
  EXPECT_EQ(static_cast<int>(written[255]), c.overall);
  EXPECT_EQ(written.substr(0, 255), stored.substr(0, 255));
}

// UntestedKeepsAnOldFail counts 2 items with 1 passed and no failure, so the old 2 stays. In
// FailAfterUntestedStillCounts the scan goes past the untested item 1 and stores 2 at item 2. A
// failed item is counted but not passed, so the final comparison cannot turn that 2 back into a
// pass. SupportTwoDoesNotCount skips item 3 and sees 1 of 1 passed.
INSTANTIATE_TEST_SUITE_P(
    Images, OverallByteTest,
    testing::Values(
        OverallCase{"AllPassed", {{1, 1}, {2, 1}}, {{1, 1}, {2, 1}}, 0, 1},
        OverallCase{"OneFailed", {{1, 1}, {2, 1}}, {{1, 1}, {2, 2}}, 1, 2},
        OverallCase{"PassedAgainAfterAFail", {{1, 1}, {2, 1}}, {{1, 1}, {2, 1}}, 2, 1},
        OverallCase{"UntestedKeepsAnOldFail", {{1, 1}, {2, 1}}, {{1, 1}}, 2, 2},
        OverallCase{"UntestedKeepsUnset", {{1, 1}, {2, 1}}, {{1, 1}}, 0, 0},
        OverallCase{"FailAfterUntestedStillCounts", {{1, 1}, {2, 1}}, {{2, 2}}, 0, 2},
        OverallCase{"SupportTwoDoesNotCount", {{1, 1}, {3, 2}}, {{1, 1}, {3, 2}}, 0, 1},
        OverallCase{"SuggestionItemsDoNotCount", {{1, 1}, {26, 1}}, {{1, 1}, {26, 2}}, 0, 1},
        OverallCase{"NothingCounted", {}, {{4, 2}}, 0, 1}),
    [](const testing::TestParamInfo<OverallCase>& info) { return info.param.name; });

TEST(ResultFilesTest, LeavingThePhoneListWritesOnlyThePhoneFile) {
  harness::PhoneDescription description = bench::Describe(kSupport);
  std::string board = ResultImage(bench::kBoardKind, {{1, 1}}, {{1, 1}}, 0);
  description.files[bench::kBoardFile] = board;
  description.files[bench::kPhoneFile] = ResultImage(bench::kPhoneKind, {{1, 1}}, {{1, 2}}, 0);
  Phone phone(description);
  phone.Start();
  phone.ChooseRoot(bench::kPhoneSingle);
  ASSERT_TRUE(phone.WaitForLog("PHONE_TEST_MENU: item_total = 5"));
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(static_cast<int>(phone.root.ReadFile(bench::kPhoneFile)[255]), 2);
  EXPECT_EQ(phone.root.ReadFile(bench::kBoardFile), board);
}

// Report rows: the word of each stored result, in its colour.
TEST(ResultReportTest, ShowsEachResultInItsColour) {
  harness::PhoneDescription description = bench::Describe(kSupport);
  // Lcd passed, TP failed, Multi TP "NS", Key untested; Sdcard is not counted
  // in the phone report's records but is listed.
  description.files[bench::kPhoneFile] =
      ResultImage(bench::kPhoneKind, kSupport, {{0, 1}, {1, 2}, {2, 3}, {14, 1}});
  Phone phone(description);
  phone.Start();
  phone.ChooseRoot(bench::kPhoneReport);
  // Sdcard is the last row expected, so a screen that has it should have the rows before it too.
  ASSERT_TRUE(phone.WaitForScreen("- Test Sdcard:PASS"));
  const harness::JournalFrame* frame = phone.LastScreenWith("- Test Sdcard:PASS");
  ASSERT_NE(frame, nullptr);
  struct Row {
    const char* text;
    unsigned rgba;
  };
  // Green marks a pass and red a failure. The other two words share one colour: NS for a stored 3
  // and NA for a stored 0.
  const Row rows[] = {
      {"- Test Lcd:PASS", 0x00FF00FF},  {"- Test TP:FAIL", 0xFF0000FF},
      {"- Test Multi TP:NS", 0xEBD6E4FF}, {"- Test Key:NA", 0xEBD6E4FF},
      {"- Test Sdcard:PASS", 0x00FF00FF},
  };
  int last_y = 0;
  for (const Row& row : rows) {
    const harness::JournalEntry* entry = frame->FindText(row.text);
    ASSERT_NE(entry, nullptr) << row.text;
    EXPECT_EQ(entry->rgba, row.rgba) << row.text;
    EXPECT_GT(entry->y, last_y) << row.text;  // in table order
    last_y = entry->y;
  }
  // The root menu has a row with this same text, so it is looked for in the frame already known to
  // hold the report.
  EXPECT_NE(frame->FindText("> Phone Test Report"), nullptr);
  // Unsupported and suggestion items are not in the phone report.
  EXPECT_EQ(frame->FindText("- Test Tel:NA"), nullptr);
  EXPECT_EQ(frame->FindText("- Test Vibrator:NA"), nullptr);
}

TEST(ResultReportTest, BoardReportReadsTheBoardImageAndSuggestionsTheirOwnRecords) {
  harness::PhoneDescription description = bench::Describe(kSupport);
  description.files[bench::kBoardFile] = ResultImage(bench::kBoardKind, kSupport, {{1, 1}});
  // The failure of item 26 is stored in the phone image only and the pass of TP in the board image
  // only, so each report's text tells which image it was read from.
  description.files[bench::kPhoneFile] = ResultImage(bench::kPhoneKind, kSupport, {{26, 2}});
  Phone phone(description);
  phone.Start();
  phone.ChooseRoot(bench::kBoardReport);
  EXPECT_TRUE(phone.WaitForScreen("- Test TP:PASS"));
  phone.Back();
  ASSERT_TRUE(phone.WaitForScreen("* Corvanta Factory Test "));
  phone.ChooseRoot(bench::kProposedReport);
  ASSERT_TRUE(phone.WaitForScreen("- Test Tel:FAIL"));
  const harness::JournalFrame* frame = phone.LastScreenWith("- Test Tel:FAIL");
  EXPECT_NE(frame->FindText("> Proposed Test Report"), nullptr);
  EXPECT_EQ(frame->FindText("- Test TP:PASS"), nullptr);
}

// Running an item again from a report refreshes it and writes both files.
TEST(ResultReportTest, ARetestFromTheReportWritesBothFiles) {
  harness::PhoneDescription description = bench::Describe(kSupport);
  // The board image holds a counted pass with an overall byte of 0, so only a write can make that
  // byte 1.
  description.files[bench::kBoardFile] = ResultImage(bench::kBoardKind, {{1, 1}}, {{1, 1}}, 0);
  description.files[bench::kPhoneFile] = ResultImage(bench::kPhoneKind, {{1, 1}}, {{1, 2}}, 0);
  Phone phone(description);
  phone.Start();
  phone.ChooseRoot(bench::kPhoneReport);
  ASSERT_TRUE(phone.WaitForScreen("- Test Lcd:NA"));
  // Row 1 of the 5 rows is TP, after Lcd. Lcd is listed as NA because the rows follow the
  // configuration, although the stored image supports only item 1.
  phone.Choose(0, 1, 5);  // "- Test TP:FAIL"
  ASSERT_TRUE(phone.WaitForLog("tp_thread: mmitest no touch device configured"));
  // write_both_results writes the phone file before the board file, so this line means that both
  // are complete.
  ASSERT_TRUE(phone.WaitForLog("/productinfo/PCBAtest.txt pcba_phone = 1,len = 256"));
  // Without a touch device TP fails again, and one counted failure gives 2.
  EXPECT_EQ(static_cast<int>(phone.root.ReadFile(bench::kPhoneFile)[255]), 2);
  EXPECT_EQ(static_cast<int>(phone.root.ReadFile(bench::kBoardFile)[255]), 1);
}

// ---- Result files that cannot be read ----

// Support for Lcd, Key, Sdcard and Soundtrigger. The phone's sound-trigger
// device is missing: its test fails by itself.
const Support kDamageSupport = {{0, 1}, {3, 1}, {14, 1}, {46, 1}};
constexpr int kSoundtriggerId = 46;
// Records stored earlier: Sdcard failed in both files.
const std::string kStoredPhone =
    ResultImage(bench::kPhoneKind, kDamageSupport, {{0, 1}, {3, 1}, {14, 2}}, 2);
const std::string kStoredBoard =
    ResultImage(bench::kBoardKind, {{3, 1}, {14, 1}, {46, 1}}, {{3, 1}, {14, 2}}, 2);

constexpr int kFolder = -1;   // a folder stands at the file's path
constexpr int kMissing = -2;  // the file could not be created at start
constexpr int kErased = -3;   // 256 bytes of erased storage (0xFF)
constexpr int kOtherKind = -4;  // the other file's records

// One result file, the list whose results it keeps and the report that shows it.
struct ResultFile {
  const char* path;
  int kind;
  int list_row, report_row;
  int rows;                // of its single-test list
  int soundtrigger_row;    // in that list
  const char* list_shown;  // logged when the list is set up
};

const ResultFile kPhone = {bench::kPhoneFile, bench::kPhoneKind, bench::kPhoneSingle,
                           bench::kPhoneReport, 4, 3, "PHONE_TEST_MENU: item_total = 4"};
const ResultFile kBoard = {bench::kBoardFile, bench::kBoardKind, bench::kBoardSingle,
                           bench::kBoardReport, 3, 2, "PCBA_TEST_MENU: item_total = 3"};

struct DamagedCase {
  const char* name;
  bool board;         // the board file is damaged, else the phone file
  int damage;         // kFolder, kMissing, kErased, kOtherKind or the bytes the file holds
  bool fail_an_item;  // the sound-trigger test is run in the damaged file's list
};

// What the damaged file holds, for a damage that leaves a file.
std::string DamagedBytes(const DamagedCase& c) {
  if (c.damage == kErased) return std::string(256, '\xFF');
  if (c.damage == kOtherKind) return c.board ? kStoredPhone : kStoredBoard;
  return (c.board ? kStoredBoard : kStoredPhone).substr(0, static_cast<size_t>(c.damage));
}

// A file is written only when it was there to be opened at start.
bool LeavesAFile(const DamagedCase& c) { return c.damage != kFolder && c.damage != kMissing; }

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedResultFileTest : public testing::TestWithParam<DamagedCase> {};

// The other file's stored records are read, shown and kept; leaving the
// damaged file's list writes a whole image there: this run's results, the
// configured support bytes and no overall pass while a counted item failed or
// is untested. A file that cannot be written to is left as it is.
TEST_P(DamagedResultFileTest, TheOtherFileIsReadShownAndKept) {
  const DamagedCase& c = GetParam();
  const ResultFile& damaged = c.board ? kBoard : kPhone;
  const ResultFile& healthy = c.board ? kPhone : kBoard;
  const std::string& stored = c.board ? kStoredPhone : kStoredBoard;
  harness::PhoneDescription description = bench::Describe(kDamageSupport);
  description.files[healthy.path] = stored;
  if (LeavesAFile(c)) description.files[damaged.path] = DamagedBytes(c);
  Phone phone(description);
  if (c.damage == kFolder) std::filesystem::create_directory(phone.root.HostPath(damaged.path));
  // A folder in the way of the temporary file makes the file's creation fail.
  if (c.damage == kMissing)
    std::filesystem::create_directory(phone.root.HostPath(std::string(damaged.path) + ".tmp"));
  phone.Start();
  EXPECT_TRUE(phone.WaitForLog(std::string("read_bin: mmitest ") + damaged.path +
                               " not read, set up as a new image"));

  phone.ChooseRoot(healthy.report_row);
  ASSERT_TRUE(phone.WaitForScreen("- Test Sdcard:FAIL"));
  const harness::JournalFrame* report = phone.LastScreenWith("- Test Sdcard:FAIL");
  ASSERT_NE(report, nullptr);
  EXPECT_NE(report->FindText("- Test Key:PASS"), nullptr);
  phone.Back();
  ASSERT_TRUE(phone.WaitForScreen("* Corvanta Factory Test "));

  phone.ChooseRoot(healthy.list_row);
  ASSERT_TRUE(phone.WaitForLog(healthy.list_shown));
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(phone.root.ReadFile(healthy.path), stored);
  ASSERT_TRUE(phone.WaitForScreen("* Corvanta Factory Test "));

  phone.ChooseRoot(damaged.list_row);
  ASSERT_TRUE(phone.WaitForLog(damaged.list_shown));
  Results results;
  if (c.fail_an_item) {
    ASSERT_TRUE(bench::RunRow(phone, damaged.soundtrigger_row, damaged.rows));
    ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test Soundtrigger"));
    results[kSoundtriggerId] = 2;
  }
  if (!LeavesAFile(c)) {
    ASSERT_TRUE(bench::WaitForListAgain(phone));
    phone.Back();
    EXPECT_TRUE(phone.WaitForLog(std::string("write_bin: mmitest open ") + damaged.path +
                                 " failed."));
    EXPECT_EQ(std::filesystem::is_directory(phone.root.HostPath(damaged.path)),
              c.damage == kFolder);
    EXPECT_EQ(phone.root.Exists(damaged.path), c.damage == kFolder);
  } else {
    ASSERT_TRUE(bench::LeaveList(phone));
    Support supported = kDamageSupport;
    if (c.board) supported.erase(0);  // the display test is no board item
    EXPECT_EQ(phone.root.ReadFile(damaged.path),
              ResultImage(damaged.kind, supported, results, c.fail_an_item ? 2 : 0));
  }
  EXPECT_EQ(phone.root.ReadFile(healthy.path), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedResultFileTest,
    testing::Values(DamagedCase{"PhoneFolder", false, kFolder, true},
                    DamagedCase{"PhoneMissing", false, kMissing, true},
                    DamagedCase{"PhoneEmpty", false, 0, false},
                    DamagedCase{"PhoneShort", false, 100, true},
                    DamagedCase{"PhoneOneByteShort", false, 255, false},
                    DamagedCase{"PhoneHoldsBoardRecords", false, kOtherKind, true},
                    DamagedCase{"BoardEmpty", true, 0, true},
                    DamagedCase{"BoardShort", true, 100, false},
                    DamagedCase{"BoardOneByteShort", true, 255, true},
                    DamagedCase{"BoardErased", true, kErased, true},
                    DamagedCase{"BoardHoldsPhoneRecords", true, kOtherKind, false}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

// Erased storage holds no result records, so none of its support bytes can
// count: the image is set up as a new file's and the operator's fail makes the
// overall result a fail.
TEST(ResultFilesTest, AFailOverAnErasedFileIsAFailOverall) {
  constexpr int kLcd = 0;
  const Support support = {{kLcd, 1}};
  harness::PhoneDescription description = bench::Describe(support);
  description.files[bench::kPhoneFile] = std::string(256, '\xFF');
  Phone phone(description);
  phone.Start();
  EXPECT_TRUE(phone.WaitForLog(
      "read_bin: mmitest /productinfo/wholephonetest.txt holds no result records"));
  EXPECT_TRUE(phone.WaitForLog(
      "read_bin: mmitest /productinfo/wholephonetest.txt not read, set up as a new image"));
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("Test Finish!!"));
  ASSERT_TRUE(bench::Answer(phone, KEY_POWER));
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(phone.root.ReadFile(bench::kPhoneFile),
            ResultImage(bench::kPhoneKind, support, {{kLcd, 2}}, 2));
}

// Result files that can be read but not written to: the reports show what
// they hold, and the writes leave them as they are.
TEST(ResultFilesTest, ReadOnlyFilesAreReadAndLeftAsTheyAre) {
  harness::PhoneDescription description = bench::Describe(kDamageSupport);
  description.files[bench::kPhoneFile] = kStoredPhone;
  description.files[bench::kBoardFile] = kStoredBoard;
  Phone phone(description);
  const std::string folder = phone.root.HostPath("/productinfo");
  const std::string files[] = {phone.root.HostPath(bench::kPhoneFile),
                               phone.root.HostPath(bench::kBoardFile)};
  for (const std::string& file : files) chmod(file.c_str(), 0444);
  chmod(folder.c_str(), 0555);
  bool writable = access(files[0].c_str(), W_OK) == 0;
  if (!writable) {
    phone.Start();
    phone.ChooseRoot(bench::kPhoneReport);
    EXPECT_TRUE(phone.WaitForScreen("- Test Sdcard:FAIL"));
    const harness::JournalFrame* report = phone.LastScreenWith("- Test Sdcard:FAIL");
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->FindText("- Test Lcd:PASS"), nullptr);
    EXPECT_NE(report->FindText("- Test Key:PASS"), nullptr);
    phone.Back();
    EXPECT_TRUE(phone.WaitForScreen("* Corvanta Factory Test "));
    phone.ChooseRoot(bench::kPhoneSingle);
    EXPECT_TRUE(phone.WaitForLog(kPhone.list_shown));
    EXPECT_TRUE(bench::WaitForListAgain(phone));
    phone.Back();
    EXPECT_TRUE(phone.WaitForLog(std::string("write_bin: mmitest open ") + bench::kPhoneFile +
                                 " failed."));
    EXPECT_EQ(phone.root.ReadFile(bench::kPhoneFile), kStoredPhone);
    EXPECT_EQ(phone.root.ReadFile(bench::kBoardFile), kStoredBoard);
    EXPECT_EQ(phone.CountLog("set up as a new image"), 0);
    phone.program.reset();
  }
  // The root is removed after the test.
  chmod(folder.c_str(), 0755);
  for (const std::string& file : files) chmod(file.c_str(), 0644);
  if (writable) GTEST_SKIP() << "mode bits do not make files read-only for this user (root)";
}

}  // namespace
