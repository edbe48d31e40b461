// The screen colour test and the key test on the simulated phone.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>
#include <vector>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;

// The first argument of PressKey: the number of the simulated input device that sends the key.
constexpr int kKeypad = 0;
constexpr int kLcdCase = 0;
// Case ids serve twice: as keys of the support table that decides which items hwbench offers, and
// as the number under which ResultOf looks up the recorded result.
constexpr int kKeyCase = 3;

TEST(LcdTest, FillsTheFiveColoursInOrderAndRecordsTheOperatorsAnswer) {
  Phone phone(bench::Support{{kLcdCase, 1}});
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("White/black/red/green/blue on Screen!"));
  // The press must come after the item has logged its key wait, so that the answer goes to this
  // item.
  ASSERT_TRUE(phone.WaitForLog("mmitest waite key"));
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  ASSERT_TRUE(bench::LeaveList(phone));
  // Volume down answers pass, recorded as 1; the power key answers fail, recorded as 2.
  EXPECT_EQ(bench::ResultOf(phone, kLcdCase), 1);

  // Whole-screen fills of the colour frames, in order.
  std::vector<unsigned> fills;
  for (const harness::JournalFrame& frame : harness::ReadJournal(phone.root)) {
    for (const harness::JournalEntry& e : frame.entries) {
      // The journal also holds partial fills and fills in other colours, so only those spanning
      // 0,0 to 720,1440 in one of the five test colours are kept. Colours are RGBA with alpha in
      // the low byte: 0xFF0000FF is opaque red.
      if (e.kind == "fill" && e.x == 0 && e.y == 0 && e.x2 == 720 && e.y2 == 1440 &&
          (e.rgba == 0xFFFFFFFF || e.rgba == 0x000000FF || e.rgba == 0xFF0000FF ||
           e.rgba == 0x00FF00FF || e.rgba == 0x0000FFFF)) {
        fills.push_back(e.rgba);
      }
    }
  }
  // Comparing whole vectors makes a missing, repeated or swapped colour fail, not just a wrong
  // one.
  EXPECT_EQ(fills, (std::vector<unsigned>{0xFFFFFFFF, 0x000000FF, 0xFF0000FF, 0x00FF00FF,
                                          0x0000FFFF}));
}

TEST(LcdTest, FailKeyRecordsAFail) {
  Phone phone(bench::Support{{kLcdCase, 1}});
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("Test Finish!!"));
  ASSERT_TRUE(phone.WaitForLog("mmitest waite key"));
  phone.program->PressKey(kKeypad, KEY_POWER);
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kLcdCase), 2);
}

// One run of the key item. The name becomes part of the test's name, so it must be unique and hold
// just letters, digits or underscores.
struct KeyCase {
  const char* name;
  std::string key_lines;  // key lines of the configuration file
  std::vector<int> presses;
  int result;
  const char* shown;
};

class KeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, EndsWithItsResult) {
  const KeyCase& c = GetParam();
  harness::PhoneDescription description = bench::Describe({{kKeyCase, 1}});
  // Appended, so that whatever Describe already put into the configuration stays in place.
  description.files["/vendor/etc/PCBA.conf"] += c.key_lines;
  Phone phone(description);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  // Without key lines the item passes at once, so the prompt is not required to appear.
  if (!c.key_lines.empty()) {
    ASSERT_TRUE(phone.WaitForScreen("Please Press the Keys!"));
  }
  for (int key : c.presses) {
    phone.MarkScreen();
    phone.program->PressKey(kKeypad, key);
    // Keys that do not count must be logged too: KEY_HOME is 102, so the last case waits for
    // "mmitest key = 102".
    ASSERT_TRUE(phone.WaitForLog("mmitest key = " + std::to_string(key)));
  }
  ASSERT_TRUE(phone.WaitForScreen(c.shown));
  const harness::JournalFrame* screen = phone.LastScreenWith(c.shown);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kKeyCase), c.result);
}

// One key per line: the word key, a label and the Linux key code, separated by tabs. 116, 114 and
// 115 are KEY_POWER, KEY_VOLUMEDOWN and KEY_VOLUMEUP.
const std::string kThreeKeys = "key\tPower\t116\nkey\tVolumeDown\t114\nkey\tVolumeUp\t115\n";

// With two lines for code 116, a single power press satisfies both and the item passes. In the
// failing case power is pressed twice, yet both volume keys stay open, so the item runs into its
// time limit.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    testing::Values(
        KeyCase{"EveryConfiguredKeyPressed", kThreeKeys,
                {KEY_VOLUMEUP, KEY_POWER, KEY_VOLUMEDOWN}, 1, "Test Pass!"},
        KeyCase{"NoKeyConfiguredPassesAtOnce", "", {}, 1, "Test Pass!"},
        KeyCase{"AKeyConfiguredTwiceCountsTwice", "key\tPower\t116\nkey\tPower\t116\n",
                {KEY_POWER}, 1, "Test Pass!"},
        // A key pressed again and an unlisted key do not count; 20 s without a
        // key fail.
        KeyCase{"TwentySecondsWithoutAKeyFail", kThreeKeys,
                {KEY_POWER, KEY_POWER, KEY_HOME}, 2, "Test Fail!"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(KeyTest, TestedKeysTurnGreen) {
  harness::PhoneDescription description = bench::Describe({{kKeyCase, 1}});
  description.files["/vendor/etc/PCBA.conf"] += kThreeKeys;
  Phone phone(description);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("Volumeup Key"));
  phone.MarkScreen();
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  ASSERT_TRUE(phone.WaitForLog("mmitest key = 114"));
  ASSERT_TRUE(phone.WaitForScreen("Volumedown Key"));
  const harness::JournalFrame* screen = phone.LastScreenWith("Volumedown Key");
  ASSERT_NE(screen, nullptr);
  // The journal keeps every drawing of a screen: the last label drawn counts.
  auto last_colour = [&](const std::string& label) {
    // Stays 0 when the label was not drawn, which matches neither expected colour, so a missing
    // label fails as well.
    unsigned rgba = 0;
    for (const harness::JournalEntry& e : screen->entries) {
      // No early exit: a later drawing of the same label overwrites the colour of an earlier one.
      if (e.kind == "text" && e.text == label) rgba = e.rgba;
    }
    return rgba;
  };
  // Only the pressed key is green; the two others must still be red, which shows that one press
  // does not mark its neighbours.
  EXPECT_EQ(last_colour("Volumedown Key"), 0x00FF00FFu);
  EXPECT_EQ(last_colour("Power Key"), 0xFF0000FFu);
  EXPECT_EQ(last_colour("Volumeup Key"), 0xFF0000FFu);
}

}  // namespace
