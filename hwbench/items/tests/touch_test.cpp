// The single-touch grid test and the multi-touch pinch test on a simulated
// 720 x 1280 panel whose ranges match the screen, in both touch protocols.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>
#include <utility>
#include <vector>

#include "harness/input_feed.h"
#include "png_image.h"
#include "sim_files.h"
#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;

constexpr int kKeypad = 0;
constexpr int kTouch = 1;
constexpr int kTpCase = 1;
constexpr int kMultiCase = 2;
constexpr int kWidth = 720;
constexpr int kHeight = 1280;

// Attempts at the fail key, and how long each waits for the item to take it.
constexpr int kFailTries = 30;
constexpr harness::milliseconds kFailTryLimit(1000);

using Point = std::pair<int, int>;

harness::PhoneDescription Panel(int case_id, bool tracking_ids = true,
                                const char* touch_name = "qvtc-touchscreen") {
  harness::PhoneDescription d = bench::Describe({{case_id, 1}});
  d.width = kWidth;
  d.height = kHeight;
  d.inputs[kTouch].touch_x_max = kWidth;
  d.inputs[kTouch].touch_y_max = kHeight;
  d.inputs[kTouch].touch_tracking_ids = tracking_ids;
  d.files["/vendor/etc/PCBA.conf"] += std::string("sensor\tTs\t") + touch_name + "\n";
  return d;
}

// Starts the item and waits until it reads the panel beside the input thread.
void StartItem(Phone& phone, bool reads_panel = true) {
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForLog("mmitest waite key"));
  if (reads_panel) {
    ASSERT_TRUE(phone.program->WaitForInputReaders(kTouch, 2));
  }
}

void Tap(Phone& phone, Point p) { phone.program->Tap(kTouch, p.first, p.second); }

// The operator fails the test. The input thread empties the key queue when it
// ends a touch, so a key it reads before the end of the touches sent earlier is
// lost: the key is pressed again until the item's wait has taken it.
void PressFail(Phone& phone) {
  auto taken = [&] {
    return phone.CountLog("mmitest KEY_POWER solved") + phone.CountLog("mmitest keyP solved");
  };
  int before = taken();
  for (int tries = 0; tries < kFailTries; ++tries) {
    phone.program->PressKey(kKeypad, KEY_POWER);
    if (harness::WaitUntil([&] { return taken() > before; }, kFailTryLimit)) return;
  }
  ADD_FAILURE() << "the fail key was never taken";
}

std::string Location(Point p) {
  return "current loction:(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
}

TEST(TouchGridTest, RectanglesFollowTheScreenSize) {
  Phone phone(Panel(kTpCase));
  StartItem(phone);
  EXPECT_TRUE(phone.WaitForLog("mmitest rect_w=144, rect_h=116, ox=0, oy=2"));
  host::RgbImage frame;
  ASSERT_TRUE(harness::ReadFrame(phone.root, 0, &frame));
  const std::vector<int> red = {255, 0, 0};
  EXPECT_EQ(frame.Pixel(144, 50), red);  // right edge of the left column
  EXPECT_EQ(frame.Pixel(50, 118), red);  // bottom of its first rectangle (2 + 116)
  EXPECT_EQ(frame.Pixel(576, 50), red);  // left edge of the right column
  EXPECT_EQ(frame.Pixel(300, 1162), red);  // top of the bottom row (2 + 10 * 116)
}

// The 28 rectangles that count, each tap sharing a coordinate with the one
// before so that the finger's trail crosses nothing else.
std::vector<Point> EveryCountedRectangle() {
  std::vector<Point> taps;
  for (int i = 0; i < 11; ++i) taps.push_back({72, i == 0 ? 60 : 2 + 116 * i + 58});
  for (int j = 1; j <= 3; ++j) taps.push_back({144 * j + 72, 1220});
  for (int i = 10; i >= 0; --i) taps.push_back({648, i == 0 ? 60 : 2 + 116 * i + 58});
  for (int j = 3; j >= 1; --j) taps.push_back({144 * j + 72, 60});
  return taps;
}

TEST(TouchGridTest, PassesWithTheTwentyEighthRectangle) {
  Phone phone(Panel(kTpCase));
  StartItem(phone);
  // The first point of a trail is never checked.
  Tap(phone, {72, 640});
  std::vector<Point> taps = EveryCountedRectangle();
  ASSERT_EQ(taps.size(), 28u);
  for (size_t i = 0; i + 1 < taps.size(); ++i) Tap(phone, taps[i]);
  ASSERT_TRUE(phone.WaitForLog("rect_cnt=27"));
  EXPECT_EQ(phone.CountLog("Test Time:"), 0);  // still running
  Tap(phone, taps.back());
  ASSERT_TRUE(phone.WaitForLog("rect_c1 drawed, rect_cnt=28"));
  EXPECT_TRUE(phone.WaitForLog("mmitest KEY_VOLUMEDOWN solved"));
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kTpCase), 1);
  EXPECT_EQ(phone.WaitForLogCount(" drawed, rect_cnt=", 28), 28);
}

struct HitCase {
  const char* name;
  std::vector<Point> taps;  // after a first tap at `start`
  Point start;
  std::vector<std::string> drawn;  // the rectangles counted, in order
};

class TouchHitTest : public testing::TestWithParam<HitCase> {};

TEST_P(TouchHitTest, CountsOnlyRectanglesHit) {
  const HitCase& c = GetParam();
  Phone phone(Panel(kTpCase));
  StartItem(phone);
  Tap(phone, c.start);
  for (const Point& p : c.taps) Tap(phone, p);
  ASSERT_TRUE(phone.WaitForLog(Location(c.taps.back())));
  // The operator can still fail the test.
  PressFail(phone);
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kTpCase), 2);
  // The worker logs a rectangle after the point that hit it; it has ended now.
  std::vector<std::string> drawn;
  for (const std::string& line : host::SplitLines(phone.root.LogText())) {
    size_t at = line.find(" drawed, rect_cnt=");
    if (at != std::string::npos) drawn.push_back(line.substr(line.rfind(' ', at - 1) + 1));
  }
  EXPECT_EQ(drawn, c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Taps, TouchHitTest,
    testing::Values(
        HitCase{"ACentreTouchMisses", {{360, 640}}, {72, 640}, {}},
        HitCase{"TheLastPixelRowCountsNothing", {{72, 1279}, {216, 1279}}, {72, 640}, {}},
        HitCase{"NearTheOriginTheFirstLeftRectangle", {{1, 1}}, {1, 640},
                {"rect_r1 drawed, rect_cnt=1"}},
        // Only the ends of a stroke are checked, not the rectangles between.
        HitCase{"TopCornersCountForTheirColumns", {{700, 60}, {10, 60}}, {700, 640},
                {"rect_r2 drawed, rect_cnt=1", "rect_r1 drawed, rect_cnt=2"}},
        HitCase{"ARectangleCountsOnce", {{72, 60}, {72, 61}, {72, 62}}, {72, 640},
                {"rect_r1 drawed, rect_cnt=1"}}),
    [](const testing::TestParamInfo<HitCase>& info) { return info.param.name; });

TEST(TouchGridTest, TheOperatorMayPass) {
  Phone phone(Panel(kTpCase));
  StartItem(phone);
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kTpCase), 1);
}

struct FaultCase {
  const char* name;
  int case_id;
  const char* touch_name;
  std::vector<std::string> config;
  const char* logged;
};

class TouchFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(TouchFaultTest, FailsAtOnce) {
  const FaultCase& c = GetParam();
  harness::PhoneDescription d = Panel(c.case_id, true, c.touch_name);
  for (const std::string& line : c.config) d.config_lines.push_back(line);
  Phone phone(d);
  StartItem(phone, false);
  ASSERT_TRUE(phone.WaitForLog(c.logged));
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, c.case_id), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, TouchFaultTest,
    testing::Values(
        FaultCase{"NoSuchDevice", kTpCase, "no-such-panel", {},
                  "mmitest touch device no-such-panel not found"},
        FaultCase{"AnEmptyXRange", kTpCase, "qvtc-touchscreen", {"input.1.abs.53 = 0,0"},
                  "mmitest touch axis range is empty (0, 1280)"},
        FaultCase{"AnEmptyYRangeForMultiTouch", kMultiCase, "qvtc-touchscreen",
                  {"input.1.abs.54 = 0,0"}, "mmitest touch axis range is empty (720, 0)"},
        FaultCase{"NoSuchDeviceForMultiTouch", kMultiCase, "no-such-panel", {},
                  "mmitest touch device no-such-panel not found"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

struct PinchCase {
  const char* name;
  bool type_b;
  std::vector<std::pair<Point, Point>> frames;
  bool passes;
  const char* last_log;  // the distance line of the last frame
};

class PinchTest : public testing::TestWithParam<PinchCase> {};

TEST_P(PinchTest, PassesWhenPinchedFarEnough) {
  const PinchCase& c = GetParam();
  Phone phone(Panel(kMultiCase, c.type_b));
  StartItem(phone);
  EXPECT_TRUE(phone.WaitForLog(std::string("mmitest touch driver type ") +
                               (c.type_b ? "5" : "4")));
  for (const auto& [a, b] : c.frames) {
    harness::TouchTwoFingers(phone.root, kTouch, a.first, a.second, b.first, b.second);
  }
  if (c.last_log) {
    ASSERT_TRUE(phone.WaitForLog(c.last_log));
  }
  if (c.passes) {
    ASSERT_TRUE(phone.WaitForLog("multi_touch successfull"));
    ASSERT_TRUE(phone.WaitForScreen("PASS"));
  } else {
    EXPECT_EQ(phone.CountLog("multi_touch successfull"), 0);
    PressFail(phone);
  }
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kMultiCase), c.passes ? 1 : 2);
}

const Point kA = {60, 640};
const Point kSpread = {660, 640};  // 600 pixels from kA
Point Apart(int d) { return {60 + d, 640}; }
const Point kNone = {-1, -1};

INSTANTIATE_TEST_SUITE_P(
    Protocols, PinchTest,
    testing::Values(
        PinchCase{"TypeBPinchedByAThird", true, {{kA, kSpread}, {kA, Apart(399)}}, true,
                  "mmitest distance 399, max 600"},
        PinchCase{"TypeBNotQuiteAThird", true, {{kA, kSpread}, {kA, Apart(401)}}, false,
                  "mmitest distance 401, max 600"},
        PinchCase{"TypeAPinchedByHalf", false, {{kA, kSpread}, {kA, Apart(300)}}, true,
                  "mmitest distance 300, max 600"},
        PinchCase{"TypeANotQuiteHalf", false, {{kA, kSpread}, {kA, Apart(301)}}, false,
                  "mmitest distance 301, max 600"},
        // A small spread: a third of it is not the shrink threshold of 128.
        PinchCase{"TypeBBelowTheShrinkThreshold", true, {{kA, Apart(300)}, {kA, Apart(180)}},
                  false, "mmitest distance 180, max 300"},
        PinchCase{"TypeBOneFingerNeverPasses", true,
                  {{kA, kNone}, {Apart(600), kNone}, {Apart(10), kNone}}, false, nullptr},
        PinchCase{"TypeAOneFingerNeverPasses", false,
                  {{kA, kNone}, {Apart(600), kNone}, {Apart(10), kNone}}, false, nullptr}),
    [](const testing::TestParamInfo<PinchCase>& info) { return info.param.name; });

}  // namespace
