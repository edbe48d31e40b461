// The menus on the simulated phone: the root menu at start, the lists of
// supported items, and walking into and out of a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;
using bench::Support;

// The order is that of the screen, and row 0 is the one highlighted at start. The number of
// entries has to agree with the item_total of 11 checked in the log.
const std::vector<std::string> kRootRows = {
    "> Board Auto Test",        "> Phone Auto Test",   "> Board Single Test Item",
    "> Phone Single Test Item", "> Proposed Items",    "> Phone Information",
    "> Board Test Report",      "> Phone Test Report", "> Proposed Test Report",
    "< Reboot",                 "< Factory Reset",
};
// The bytes are red C9 = 201, green 8F = 143, blue B6 = 182 and alpha FF.
constexpr unsigned kHighlight = 0xC98FB6FF;  // 201,143,182

TEST(RootMenuTest, StartsIntoTheRootMenuWithItsRowsAndTheFirstHighlighted) {
  Phone phone(Support{});
  phone.Start();
  ASSERT_TRUE(phone.WaitForTitle("* Corvanta Factory Test "));
  const harness::JournalFrame* frame = phone.LastScreenTitled("* Corvanta Factory Test ");
  ASSERT_NE(frame, nullptr);
  int last_y = 0;
  int row_step = 0;
  for (size_t i = 0; i < kRootRows.size(); ++i) {
    const harness::JournalEntry* row = frame->FindText(kRootRows[i]);
    ASSERT_NE(row, nullptr) << kRootRows[i];
    // At i = 1 last_y still holds the y of row 0, so this is the distance every later pair must
    // keep. With rows 0 and 1 at 100 and 160 the step is 60, and row 2 has to be at 220.
    if (i == 1) row_step = row->y - last_y;
    if (i > 1) {
      EXPECT_EQ(row->y - last_y, row_step) << kRootRows[i];
    }
    last_y = row->y;
  }
  // One highlight band, behind the first row; no back button in the root.
  int bands = 0;
  const harness::JournalEntry* first = frame->FindText(kRootRows[0]);
  for (const harness::JournalEntry& entry : frame->entries) {
    if (entry.kind != "fill" || entry.rgba != kHighlight) continue;
    ++bands;
    // The band has to start above the text's y and reach at least down to it, which ties it to the
    // first row without fixing its exact height.
    EXPECT_LT(entry.y, first->y);
    EXPECT_GE(entry.y2, first->y);
  }
  EXPECT_EQ(bands, 1);
  EXPECT_EQ(frame->FindText("Back"), nullptr);
  EXPECT_TRUE(phone.WaitForLog("set_menu: ROOT_MENU: item_total = 11, page_total = 1"));
}

TEST(RootMenuTest, TheHighlightMovesAndComesBackToTheChosenRow) {
  Phone phone(Support{});
  phone.Start();
  phone.ChooseRoot(bench::kPhoneInfo);
  // "> Phone Information" is also a row of the root menu, so waiting for it could match the screen
  // just left. "> Cali Info" appears in no root row.
  ASSERT_TRUE(phone.WaitForScreen("> Cali Info"));
  const harness::JournalFrame* info = phone.LastScreenWith("> Cali Info");
  EXPECT_NE(info->FindText("> Phone Information"), nullptr);  // its title
  EXPECT_NE(info->FindText("Back"), nullptr);
  phone.Back();
  ASSERT_TRUE(phone.WaitForTitle("* Corvanta Factory Test "));
  const harness::JournalFrame* root = phone.LastScreenTitled("* Corvanta Factory Test ");
  const harness::JournalEntry* chosen = root->FindText("> Phone Information");
  ASSERT_NE(chosen, nullptr);
  bool highlighted = false;
  for (const harness::JournalEntry& entry : root->entries) {
    if (entry.kind == "fill" && entry.rgba == kHighlight) {
      // Each highlight band overwrites the answer, so the last one drawn decides. A band left on
      // the first row would not enclose the chosen row's y.
      highlighted = entry.y < chosen->y && entry.y2 >= chosen->y;
    }
  }
  EXPECT_TRUE(highlighted);
  EXPECT_TRUE(phone.WaitForLog("show_phone_info_menu: back to father Menu"));
}

// The lists built from the configuration, as the single-test menus show them.
struct ListCase {
  // The cases are filled by position: the phone rows come before the board rows. The name becomes
  // part of the test name, so it may hold only letters, digits and underscores.
  const char* name;
  Support support;
  std::vector<std::string> phone;
  std::vector<std::string> board;
  std::vector<std::string> suggestion;
};

class SupportedListTest : public testing::TestWithParam<ListCase> {};

// The rows of the list behind root row `row`, in the order shown.
std::vector<std::string> ListRows(Phone& phone, int row, const char* title) {
  // Starts at the root menu and returns to it, so calls can follow each other in one test. The
  // checks are EXPECTs because an ASSERT cannot be used in a function that returns a value.
  phone.ChooseRoot(row);
  EXPECT_TRUE(phone.WaitForTitle(title));
  const harness::JournalFrame* frame = phone.LastScreenTitled(title);
  std::vector<std::string> rows;
  for (const harness::JournalEntry& entry : frame->entries) {
    // rfind with position 0 matches only at the very start, so this is a prefix test. The list's
    // title starts with "> " too and has to be left out by name.
    if (entry.kind == "text" && entry.text.rfind("> ", 0) == 0 && entry.text != title) {
      rows.push_back(entry.text);
    }
  }
  phone.Back();
  EXPECT_TRUE(phone.WaitForScreen("* Corvanta Factory Test "));
  return rows;
}

TEST_P(SupportedListTest, ShowsTheSupportedItemsInTableOrder) {
  const ListCase& c = GetParam();
  Phone phone(c.support);
  phone.Start();
  EXPECT_EQ(ListRows(phone, bench::kPhoneSingle, "> Phone Single Test Item"), c.phone);
  EXPECT_EQ(ListRows(phone, bench::kBoardSingle, "> Board Single Test Item"), c.board);
  EXPECT_EQ(ListRows(phone, bench::kProposed, "> Proposed Items"), c.suggestion);
  // Building the lists logs one line per supported item, so the counts must equal the lengths of
  // the lists shown; with nothing supported all three are 0.
  const int phone_rows = static_cast<int>(c.phone.size());
  EXPECT_EQ(phone.WaitForLogCount("phone test supported: ", phone_rows), phone_rows);
  const int board_rows = static_cast<int>(c.board.size());
  EXPECT_EQ(phone.WaitForLogCount("PCBA test supported: ", board_rows), board_rows);
  const int suggestion_rows = static_cast<int>(c.suggestion.size());
  EXPECT_EQ(phone.WaitForLogCount("suggest test supported: ", suggestion_rows), suggestion_rows);
}

// Support values 2 and 3 put an item in a list just as 1 does. Ids 4 and 5 together give a single
// vibrator row, while the three suggestion ids give four rows. Item 0 appears on the phone list
// but not on the board list.
INSTANTIATE_TEST_SUITE_P(
    Configurations, SupportedListTest,
    testing::Values(
        ListCase{"NothingSupported", {}, {}, {}, {}},
        ListCase{"DisplayOnlyOnThePhone", {{0, 1}}, {"> Test Lcd"}, {}, {}},
        ListCase{"TableOrderNotIdOrder",
                 {{45, 1}, {14, 1}, {24, 2}, {15, 1}},
                 {"> Test Sdcard", "> Test EMMC", "> Test SIM Card", "> Test RTC"},
                 {"> Test Sdcard", "> Test EMMC", "> Test SIM Card", "> Test RTC"},
                 {}},
        ListCase{"VibratorByItsPhoneId", {{4, 1}, {5, 1}},
                 {"> Test Vibrator & Backlight"}, {"> Test Vibrator & Backlight"}, {}},
        ListCase{"SuggestionsOnlyInTheirList",
                 {{26, 1}, {54, 1}, {41, 3}},
                 {},
                 {},
                 {"> Test Tel", "> Proximity Manual Cali", "> Proximity Auto Cali",
                  "> Test Fingersor"}}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST(SingleTestListTest, RunsTheChosenItemAndTimesIt) {
  Phone phone(Support{{1, 1}, {3, 1}});
  phone.Start();
  ASSERT_TRUE(bench::OpenList(phone, bench::kBoardSingle, "> Test Key"));
  ASSERT_TRUE(bench::RunRow(phone, 1, 2));
  // With no key configured the key test passes at once.
  ASSERT_TRUE(phone.WaitForScreen("Please Press the Keys!"));
  EXPECT_NE(phone.LastScreenWith("Please Press the Keys!")->FindText("> Test Key"), nullptr);
  ASSERT_TRUE(phone.WaitForLog("show_pcba_test_menu: ********* > Test Key Test Time: "));
  EXPECT_TRUE(phone.WaitForLog("show_pcba_test_menu: enter function:> Test Key"));
  // The list comes back once the key queue was emptied behind the test.
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(phone.root.ReadFile(bench::kBoardFile),
            bench::ResultImage(bench::kBoardKind, {{1, 1}, {3, 1}}, {{3, 1}}, 0));
}

// Item 26 is supported with 1 but is a suggestion item, so compute_overall skips it. Counted and
// passed both stay 0, and their equality sets the overall byte to pass.
TEST(SingleTestListTest, LeavingTheProposedListWritesBothFiles) {
  Phone phone(Support{{26, 1}});
  phone.Start();
  phone.ChooseRoot(bench::kProposed);
  ASSERT_TRUE(phone.WaitForScreen("> Test Tel"));
  phone.Back();
  ASSERT_TRUE(phone.WaitForLog("/productinfo/wholephonetest.txt pcba_phone = 0,len = 256"));
  ASSERT_TRUE(phone.WaitForLog("/productinfo/PCBAtest.txt pcba_phone = 1,len = 256"));
  // Nothing counted in either image: both overall bytes become 1.
  EXPECT_EQ(static_cast<int>(phone.root.ReadFile(bench::kPhoneFile)[255]), 1);
  EXPECT_EQ(static_cast<int>(phone.root.ReadFile(bench::kBoardFile)[255]), 1);
}

}  // namespace
