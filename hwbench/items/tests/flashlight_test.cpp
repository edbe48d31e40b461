// The flashlight test on the simulated phone: the flash driver's test file is a
// scripted node, so the codes the shell commands write to it are logged.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>

#include "testing/item_run.h"

namespace {

constexpr int kFlashlightCase = 47;
constexpr int kFlashCase = 8;
constexpr int kKeypad = 0;
const char kFlashFile[] = "/sys/class/misc/qvtc_flash/test";

struct FlashCase {
  const char* name;
  int mode;           // support byte of case 8
  const char* until;  // the writes to wait for before the operator answers
  int key;
  int result;
};

class FlashlightTest : public testing::TestWithParam<FlashCase> {};

std::string FlashWrites(const bench::Phone& phone) {
  return bench::LinesAfter(phone.root.WritesLog(), std::string(kFlashFile) + "\t");
}

TEST_P(FlashlightTest, LightsByTheFlashModeAndSwitchesBothOffAtTheEnd) {
  const FlashCase& c = GetParam();
  bench::Phone phone(bench::Support{{kFlashCase, c.mode}, {kFlashlightCase, 1}});
  phone.root.ScriptNode(kFlashFile, {});
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.program->WaitForLog("mmitest waite key"));
  ASSERT_TRUE(harness::WaitUntil([&] { return FlashWrites(phone).rfind(c.until, 0) == 0; },
                                 harness::kPatience))
      << FlashWrites(phone);
  phone.program->PressKey(kKeypad, c.key);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kFlashlightCase), c.result);
  std::string writes = FlashWrites(phone);
  // The worker's two off codes, then the entry's.
  const std::string offs = "0x11|0x21|0x11|0x21";
  ASSERT_GE(writes.size(), offs.size());
  EXPECT_EQ(writes.substr(writes.size() - offs.size()), offs) << writes;
  EXPECT_NE(phone.root.ShellLog().find("echo 0x11 > /sys/class/misc/qvtc_flash/test"),
            std::string::npos);
  if (c.mode == 2) {
    // Always on: the flashes are switched on in turn and never off before the end.
    EXPECT_EQ(writes.find("0x11"), writes.size() - offs.size()) << writes;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FlashlightTest,
    testing::Values(FlashCase{"NoLightPasses", 0, "", KEY_VOLUMEDOWN, 1},
                    FlashCase{"NoLightFails", 0, "", KEY_POWER, 2},
                    FlashCase{"FlashingLightsEachFlashInTurn", 1, "0x10|0x11|0x20|0x21",
                              KEY_VOLUMEDOWN, 1},
                    FlashCase{"AlwaysOnSwitchesBothOn", 2, "0x10|0x20|0x10", KEY_VOLUMEDOWN,
                              1}),
    [](const testing::TestParamInfo<FlashCase>& info) { return std::string(info.param.name); });

}  // namespace
