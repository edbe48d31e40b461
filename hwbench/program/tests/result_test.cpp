// The result images on the simulated phone: the files created at start, the
// overall byte written when a list is left, and the report lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;
using bench::ResultImage;
using bench::Results;
using bench::Support;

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
  EXPECT_EQ(whole.substr(0, 8), std::string("\x00\x00\x01\x00\x00\x01\x01\x00", 8));
  EXPECT_EQ(whole.substr(12, 4), std::string("\x00\x03\x02\x00", 4));
  EXPECT_FALSE(phone.root.Exists(std::string(bench::kBoardFile) + ".tmp"));
  EXPECT_FALSE(phone.root.Exists(std::string(bench::kPhoneFile) + ".tmp"));
}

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
  std::filesystem::remove_all(phone.root.HostPath("/productinfo"));
  phone.Start();
  EXPECT_TRUE(phone.WaitForLog("mmitest chmod /productinfo failed."));
  EXPECT_FALSE(phone.root.Exists(bench::kBoardFile));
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
  ASSERT_TRUE(phone.WaitForScreen("- Test Sdcard:PASS"));
  const harness::JournalFrame* frame = phone.LastScreenWith("- Test Sdcard:PASS");
  ASSERT_NE(frame, nullptr);
  struct Row {
    const char* text;
    unsigned rgba;
  };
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
  EXPECT_NE(frame->FindText("> Phone Test Report"), nullptr);
  // Unsupported and suggestion items are not in the phone report.
  EXPECT_EQ(frame->FindText("- Test Tel:NA"), nullptr);
  EXPECT_EQ(frame->FindText("- Test Vibrator:NA"), nullptr);
}

TEST(ResultReportTest, BoardReportReadsTheBoardImageAndSuggestionsTheirOwnRecords) {
  harness::PhoneDescription description = bench::Describe(kSupport);
  description.files[bench::kBoardFile] = ResultImage(bench::kBoardKind, kSupport, {{1, 1}});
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
  description.files[bench::kBoardFile] = ResultImage(bench::kBoardKind, {{1, 1}}, {{1, 1}}, 0);
  description.files[bench::kPhoneFile] = ResultImage(bench::kPhoneKind, {{1, 1}}, {{1, 2}}, 0);
  Phone phone(description);
  phone.Start();
  phone.ChooseRoot(bench::kPhoneReport);
  ASSERT_TRUE(phone.WaitForScreen("- Test Lcd:NA"));
  phone.Choose(0, 1, 5);  // "- Test TP:FAIL"
  ASSERT_TRUE(phone.WaitForLog("tp_thread: mmitest no touch device configured"));
  ASSERT_TRUE(phone.WaitForLog("/productinfo/PCBAtest.txt pcba_phone = 1,len = 256"));
  EXPECT_EQ(static_cast<int>(phone.root.ReadFile(bench::kPhoneFile)[255]), 2);
  EXPECT_EQ(static_cast<int>(phone.root.ReadFile(bench::kBoardFile)[255]), 1);
}

}  // namespace
