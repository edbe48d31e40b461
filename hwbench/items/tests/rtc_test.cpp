// The real-time clock test on the simulated phone: three second changes of the
// clock measured by the program's own time.
#include <gtest/gtest.h>

#include <string>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;

constexpr int kRtcCase = 24;
// 2023-11-14 22:13:20 UTC.
constexpr const char* kClockStart = "rtc.time = 1700000000";
constexpr double kClockRate = 2;

struct RtcCase {
  const char* name;
  std::string knob;  // phone.conf line
  bool device;       // /dev/rtc0 exists
  int result;
  const char* logged;
};

class RtcTest : public testing::TestWithParam<RtcCase> {};

TEST_P(RtcTest, MeasuresThreeSecondChanges) {
  const RtcCase& c = GetParam();
  harness::PhoneDescription description = bench::Describe({{kRtcCase, 1}});
  description.environment["TZ"] = "UTC";
  description.config_lines.push_back(kClockStart);
  description.config_lines.push_back(c.knob);
  if (c.device) description.files["/dev/rtc0"] = "";
  Phone phone(description);
  // A slow fast clock: the pass window reaches half a program second past the
  // third change of a right clock, 250 ms of real time here.
  phone.Start(kClockRate);
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  const char* shown = c.result == 1 ? "Test Pass!" : "Test Fail!";
  ASSERT_TRUE(phone.program->WaitForScreenText(shown, harness::kPatience));
  if (c.logged) {
    EXPECT_TRUE(phone.WaitForLog(c.logged));
  }
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kRtcCase), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, RtcTest,
    testing::Values(
        RtcCase{"ARightClockPasses", "rtc.rate = 1", true, 1, nullptr},
        RtcCase{"AFastClockFails", "rtc.rate = 2", true, 2, nullptr},
        RtcCase{"ASlowClockFails", "rtc.rate = 0.5", true, 2, nullptr},
        RtcCase{"AStoppedClockFails", "rtc.rate = 0", true, 2, "mmitest rtc does not advance"},
        RtcCase{"AnUnreadableClockFails", "rtc.read_fail = 1", true, 2,
                "read /dev/rtc0 failed"},
        RtcCase{"NoClockFails", "rtc.rate = 1", false, 2, "open /dev/rtc0 failed"}),
    [](const testing::TestParamInfo<RtcCase>& info) { return info.param.name; });

TEST(RtcTest, ShowsTheClocksDateAndTime) {
  harness::PhoneDescription description = bench::Describe({{kRtcCase, 1}});
  description.environment["TZ"] = "UTC";
  description.config_lines.push_back(kClockStart);
  description.files["/dev/rtc0"] = "";
  Phone phone(description);
  phone.Start(kClockRate);
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.program->WaitForScreenText("Test Pass!", harness::kPatience));
  const harness::JournalFrame* screen = phone.LastScreenWith("Test Pass!");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->FindText("Data:2023/11/14"), nullptr);
  EXPECT_NE(screen->FindText("Time:10:13:20"), nullptr);
  EXPECT_NE(screen->FindText("Time:10:13:22"), nullptr);
  EXPECT_EQ(screen->FindText("Time:10:13:23"), nullptr);  // the third change is not shown
  EXPECT_EQ(screen->FindText("Data:2023/11/14")->rgba, 0x00FF00FFu);
}

}  // namespace
