// The vibrator and backlight test and the LED test on the simulated phone: the
// values written to their nodes, in order, and the operator's result.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>
#include <vector>

#include "sim_files.h"
#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;

constexpr int kKeypad = 0;
constexpr int kVibratorCase = 4;
// Not listed as supported in the test below, yet its result is checked, because the vibrator item
// records under both ids.
constexpr int kBacklightCase = 5;
constexpr int kLedCase = 44;

const char kVibrator[] = "/sys/class/timed_output/vibrator/enable";
const char kLcd[] = "/sys/class/backlight/qvtc_backlight/brightness";
const char kLcdMax[] = "/sys/class/backlight/qvtc_backlight/max_brightness";
const char kKey[] = "/sys/class/leds/keyboard-backlight/brightness";
const char kKeyMax[] = "/sys/class/leds/keyboard-backlight/max_brightness";
const char kBlue[] = "/sys/class/leds/blue/brightness";
const char kRed[] = "/sys/class/leds/red/brightness";
const char kGreen[] = "/sys/class/leds/green/brightness";

// One string per write, in the order the writes reached the simulated nodes, each in the form that
// Write builds.
std::vector<std::string> WriteLines(const Phone& phone) {
  return host::SplitLines(phone.root.WritesLog());
}

// Builds a line as the write log holds it, path and value separated by a tab, so expected and
// logged lines compare as plain strings.
std::string Write(const std::string& path, const std::string& value) {
  return path + "\t" + value;
}

// Adds a "write-fails" line to the node's script in the simulated tree. Writes to such a node are
// missing from the write log, which the expected lists rely on.
void MakeWritesFail(const Phone& phone, const char* path) {
  host::AppendHostFile(phone.root.SimPath(std::string("nodes") + path), "write-fails\n");
}

// The files present, the faults set and the exact writes that must follow.
struct BacklightCase {
  const char* name;
  const char* lcd_max;  // null: no file
  // Null and "" differ, as for lcd_max: null creates no file, "" creates an empty one.
  const char* key_max;
  bool vibrator;        // the vibrator node exists
  bool key_writes_fail;
  std::vector<std::string> writes;
  // Null when no particular log line is expected.
  const char* logged;
};

class VibratorBacklightTest : public testing::TestWithParam<BacklightCase> {};

TEST_P(VibratorBacklightTest, WritesTheLevelsInOrder) {
  const BacklightCase& c = GetParam();
  Phone phone(bench::Support{{kVibratorCase, 1}});
  // Left unscripted, the node is absent and opening it fails; the backlight levels must still be
  // written.
  if (c.vibrator) phone.root.ScriptNode(kVibrator, {"0"});
  phone.root.ScriptNode(kLcd, {"0"});
  phone.root.ScriptNode(kKey, {"0"});
  if (c.key_writes_fail) MakeWritesFail(phone, kKey);
  // Null skips the file, while an empty string still creates it, so the missing and the empty
  // maximum stay two separate cases.
  if (c.lcd_max) phone.root.WriteFile(kLcdMax, c.lcd_max);
  if (c.key_max) phone.root.WriteFile(kKeyMax, c.key_max);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("Stop Shaking"));
  ASSERT_TRUE(phone.WaitForLog("mmitest waite key"));
  // Compared before any key is pressed: the sequence must run to its end by itself. Waiting for
  // the text and the key wait first ensures that the list is complete.
  EXPECT_EQ(WriteLines(phone), c.writes);
  if (c.logged) {
    EXPECT_TRUE(phone.WaitForLog(c.logged));
  }
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  ASSERT_TRUE(bench::LeaveList(phone));
  // One answer stands for both the vibrator and the backlight.
  EXPECT_EQ(bench::ResultOf(phone, kVibratorCase), 1);
  EXPECT_EQ(bench::ResultOf(phone, kBacklightCase), 1);
}

// Interleaves the two backlights, screen first at each step. The screen list sets the number of
// steps, and a shorter key list just ends early: Levels({255, 127}, {255}) gives screen 255, key
// 255, screen 127. An empty key list leaves screen writes alone.
std::vector<std::string> Levels(const std::vector<int>& lcd, const std::vector<int>& key) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < lcd.size(); ++i) {
    lines.push_back(Write(kLcd, std::to_string(lcd[i])));
    if (i < key.size()) lines.push_back(Write(kKey, std::to_string(key[i])));
  }
  return lines;
}

// The vibrator's single write of 2500 comes before the first backlight level. The list is taken by
// value, so the caller's copy is untouched.
std::vector<std::string> WithVibrator(std::vector<std::string> lines) {
  lines.insert(lines.begin(), Write(kVibrator, "2500"));
  return lines;
}

// Each level is half the one before, rounded down: 100, 50, 25, 12, 6, and then the full 100
// again, while the key backlight ends at 0. A maximum of -1 stays -1 at each step, as an
// arithmetic right shift gives; dividing by two would give 0.
INSTANTIATE_TEST_SUITE_P(
    Levels, VibratorBacklightTest,
    testing::Values(
        BacklightCase{"HalvedFiveTimesThenFullAndKeyOff", "255\n", "255\n", true, false,
                      WithVibrator(Levels({255, 127, 63, 31, 15, 255}, {255, 127, 63, 31, 15, 0})),
                      nullptr},
        BacklightCase{"MaximaOfTheirOwn", "100\n", "1\n", true, false,
                      WithVibrator(Levels({100, 50, 25, 12, 6, 100}, {1, 0, 0, 0, 0, 0})), nullptr},
        // A maximum that cannot be opened counts as -1, one that is empty as 0.
        BacklightCase{"MissingAndEmptyMaxima", nullptr, "", true, false,
                      WithVibrator(Levels({-1, -1, -1, -1, -1, -1}, {0, 0, 0, 0, 0, 0})),
                      "open /sys/class/backlight/qvtc_backlight/max_brightness failed"},
        BacklightCase{"NoVibratorNode", "255\n", "255\n", false, false,
                      Levels({255, 127, 63, 31, 15, 255}, {255, 127, 63, 31, 15, 0}),
                      "enable_vibrator: open /sys/class/timed_output/vibrator/enable failed"},
        BacklightCase{"KeyBacklightWritesFail", "255\n", "255\n", true, true,
                      WithVibrator(Levels({255, 127, 63, 31, 15, 255}, {})),
                      "write /sys/class/leds/keyboard-backlight/brightness failed"}),
    [](const testing::TestParamInfo<BacklightCase>& info) { return info.param.name; });

TEST(LedTest, BlinksBlueRedGreenInTurnUntilTheOperatorAnswers) {
  Phone phone(bench::Support{{kLedCase, 1}});
  for (const char* led : {kBlue, kRed, kGreen}) phone.root.ScriptNode(led, {"0"});
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("The LED is Flickering!"));
  // One round of the three LEDs is six writes, so eight prove that the worker starts again with
  // blue after green.
  ASSERT_TRUE(harness::WaitUntil([&] { return WriteLines(phone).size() >= 8; },
                                 harness::kPatience));
  ASSERT_TRUE(phone.WaitForScreen("The Green LED is Blinking"));
  const harness::JournalFrame* screen = phone.LastScreenWith("The Green LED is Blinking");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->FindText("The Green LED is Blinking")->rgba, 0x00FF00FFu);
  // The worker blinks while the item's button wait is still to begin.
  ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
  phone.program->PressKey(kKeypad, KEY_POWER);
  ASSERT_TRUE(bench::LeaveList(phone));
  // Read again after leaving the item, because the worker went on writing after the earlier wait
  // was met.
  std::vector<std::string> lines = WriteLines(phone);
  const std::vector<std::string> cycle = {Write(kBlue, "200"),  Write(kBlue, "0"),
                                          Write(kRed, "200"),   Write(kRed, "0"),
                                          Write(kGreen, "200"), Write(kGreen, "0")};
  // Keeps the loop below from passing on an empty or too short log.
  ASSERT_GE(lines.size(), 8u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cycle[i % cycle.size()]) << i;
  // The worker has stopped with every LED off.
  EXPECT_EQ(lines.size() % 2, 0u);
  EXPECT_EQ(bench::ResultOf(phone, kLedCase), 2);
}

TEST(LedTest, MissingLedsAreLoggedAndTheOperatorStillDecides) {
  Phone phone(bench::Support{{kLedCase, 1}});
  // Only red gets a node, so opening blue and green fails, while red opens and then refuses its
  // writes.
  phone.root.ScriptNode(kRed, {"0"});
  MakeWritesFail(phone, kRed);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForLog("open /sys/class/leds/green/brightness failed"));
  EXPECT_TRUE(phone.WaitForLog("open /sys/class/leds/blue/brightness failed"));
  EXPECT_TRUE(phone.WaitForLog("write /sys/class/leds/red/brightness failed"));
  // The screen names the LED in turn even though its write failed; faults are logged but do not
  // decide the result.
  ASSERT_TRUE(phone.WaitForScreen("The Red LED is Blinking"));
  ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kLedCase), 1);
  // Neither the failed opens nor the refused writes may leave an entry.
  EXPECT_EQ(phone.root.WritesLog(), "");
}

}  // namespace
