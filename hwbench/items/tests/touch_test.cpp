// The single-touch grid test and the multi-touch pinch test on a simulated
// 720 x 1280 panel whose ranges match the screen, in both touch protocols, and
// on a panel of twice the screen's resolution that sends values outside its
// ranges, with a screen and without one.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <algorithm>
#include <climits>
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

bool HasScreen(const Phone& phone) {
  return phone.root.description().display != harness::DisplayKind::kNone;
}

// Starts the item and waits until it reads the panel beside the input thread.
// Without a screen the list is opened by keys alone, as an operator would.
void StartItem(Phone& phone, bool reads_panel = true) {
  phone.Start();
  if (HasScreen(phone)) {
    ASSERT_TRUE(bench::RunOnlyItem(phone));
  } else {
    ASSERT_TRUE(phone.WaitForRootMenu());
    phone.ChooseRoot(bench::kPhoneSingle);
    ASSERT_TRUE(phone.WaitForLog("show_phone_test_menu: show phone test menu"));
    ASSERT_TRUE(bench::RunRow(phone, 0, 1));
  }
  ASSERT_TRUE(phone.WaitForLog("mmitest waite key"));
  if (reads_panel) {
    ASSERT_TRUE(phone.program->WaitForInputReaders(kTouch, 2));
  }
}

void Tap(Phone& phone, Point p) { phone.program->Tap(kTouch, p.first, p.second); }

// The operator answers the test: fails it (KEY_POWER) or passes it
// (KEY_VOLUMEDOWN). The input thread empties the key queue when it ends a
// touch, so a key it reads before the end of the touches sent earlier is lost:
// the key is pressed again until the item's wait has taken it.
void PressAnswer(Phone& phone, int key) {
  const bool fails = key == KEY_POWER;
  auto taken = [&] {
    // The first form is ui_wait_button's, the second ui_handle_button's.
    return fails ? phone.CountLog("mmitest KEY_POWER solved") +
                       phone.CountLog("mmitest keyP solved")
                 : phone.CountLog("mmitest KEY_VOLUMEDOWN solved") +
                       phone.CountLog("mmitest keyVD solved");
  };
  int before = taken();
  for (int tries = 0; tries < kFailTries; ++tries) {
    phone.program->PressKey(kKeypad, key);
    if (harness::WaitUntil([&] { return taken() > before; }, kFailTryLimit)) return;
  }
  ADD_FAILURE() << "the answer " << key << " was never taken";
}

void PressFail(Phone& phone) { PressAnswer(phone, KEY_POWER); }

// The result the item recorded, once the list is left.
int RecordedResult(Phone& phone, int case_id) {
  if (HasScreen(phone)) return bench::ResultAfterLeaving(phone, case_id);
  // Without a screen the list is left once the item has logged its time.
  if (!phone.WaitForLog("show_phone_test_menu: ********* ") ||
      !bench::LeavePhoneListWithoutScreen(phone)) {
    return -1;
  }
  return bench::ResultOf(phone, case_id);
}

// The log lines that contain `marker`, each from `marker` on.
std::vector<std::string> LogFrom(const Phone& phone, const std::string& marker) {
  std::vector<std::string> found;
  for (const std::string& line : host::SplitLines(phone.root.LogText())) {
    size_t at = line.find(marker);
    if (at != std::string::npos) found.push_back(line.substr(at));
  }
  return found;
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

// A panel of twice the screen's resolution, axes 0..1439 and 0..2559: the raw
// position of screen point (x, y) is (2x, 2y), as 2x * 720 / 1439 and
// 2y * 1280 / 2559 round down to x and y. With `screen` false the phone has
// no display and runs on keys.
harness::PhoneDescription FinePanel(int case_id, bool tracking_ids = true, bool screen = true) {
  harness::PhoneDescription d = Panel(case_id, tracking_ids);
  d.inputs[kTouch].touch_x_max = 2 * kWidth - 1;
  d.inputs[kTouch].touch_y_max = 2 * kHeight - 1;
  if (!screen) d.display = harness::DisplayKind::kNone;
  return d;
}

Point Raw(Point p) { return {2 * p.first, 2 * p.second}; }

// One finger at raw panel values.
void TouchRaw(Phone& phone, Point raw) { harness::TouchRawFingers(phone.root, kTouch, {raw}); }

// Raw values that are no position on the fine panel, each with a coordinate
// of the point before, so that only the other one could move the finger.
struct StrayCase {
  const char* name;
  Point start;             // a screen point in a rectangle, the first of the trail
  std::vector<Point> raw;  // then these raw values
  Point end;               // then this screen point, which hits nothing
  int key;                 // the operator's answer
  int result;
};

class TouchStrayTest : public testing::TestWithParam<StrayCase> {};

TEST_P(TouchStrayTest, ValuesOutsideTheAxesAreNoPosition) {
  const StrayCase& c = GetParam();
  Phone phone(FinePanel(kTpCase));
  StartItem(phone);
  TouchRaw(phone, Raw(c.start));
  for (const Point& raw : c.raw) TouchRaw(phone, raw);
  // Logged once the worker has read the rest.
  TouchRaw(phone, Raw(c.end));
  ASSERT_TRUE(phone.WaitForLog(Location(c.end)));
  PressAnswer(phone, c.key);
  EXPECT_EQ(RecordedResult(phone, kTpCase), c.result);
  // Nothing was drawn but the stroke to the end, and nothing counted.
  EXPECT_EQ(LogFrom(phone, "current loction:"), std::vector<std::string>{Location(c.end)});
  EXPECT_EQ(LogFrom(phone, " drawed, rect_cnt="), std::vector<std::string>{});
}

// Raw x in the left column and raw y in the top row, of the start points below.
constexpr int kLeftX = 144;
constexpr int kTopY = 120;

// A finger moved from raw -20 on, one rectangle's worth at a time, along
// `count` rectangles of `size` pixels: (value, other) pairs, or (other, value).
std::vector<Point> NegativeStroke(int size, int count, int other, bool along_x) {
  std::vector<Point> raw;
  for (int k = 0; k < count; ++k) {
    int value = -20 - 2 * size * k;
    raw.push_back(along_x ? Point{value, other} : Point{other, value});
  }
  return raw;
}

// Start and end points in the left column's row and the top row's column.
const Point kInLeftColumn = {72, 640};
const Point kLeftColumnEnd = {360, 640};
const Point kInTopRow = {216, 60};
const Point kTopRowEnd = {216, 640};

INSTANTIATE_TEST_SUITE_P(
    Values, TouchStrayTest,
    testing::Values(
        // As many steps as there are rectangles in a column or a row.
        StrayCase{"NegativeYDownTheLeftColumn", kInLeftColumn,
                  NegativeStroke(116, 22, kLeftX, false), kLeftColumnEnd, KEY_POWER, 2},
        StrayCase{"NegativeXAlongTheTopRow", kInTopRow, NegativeStroke(144, 28, kTopY, true),
                  kTopRowEnd, KEY_POWER, 2},
        StrayCase{"JustAboveTheLeftColumn", kInLeftColumn, {{kLeftX, -20}, {kLeftX, -1}},
                  kLeftColumnEnd, KEY_POWER, 2},
        StrayCase{"JustLeftOfTheTopRow", kInTopRow, {{-20, kTopY}, {-1, kTopY}}, kTopRowEnd,
                  KEY_POWER, 2},
        StrayCase{"JustBeyondTheMaxima", kInLeftColumn,
                  {{kLeftX, 2560}, {1440, 1280}, {1440, 2560}}, kLeftColumnEnd, KEY_POWER, 2},
        StrayCase{"AboutSixMillionDownTheLeftColumn", kInLeftColumn,
                  {{kLeftX, 5960000}, {kLeftX, 5970000}}, kLeftColumnEnd, KEY_POWER, 2},
        StrayCase{"AboutSixMillionAlongTheTopRow", kInTopRow, {{5960000, kTopY}, {5970000, kTopY}},
                  kTopRowEnd, KEY_POWER, 2},
        StrayCase{"TheLimitsOfAnInt", kInLeftColumn,
                  {{kLeftX, INT_MAX}, {kLeftX, INT_MIN}, {INT_MAX, 1280}, {INT_MIN, 1280}},
                  kLeftColumnEnd, KEY_POWER, 2},
        // The operator may still pass the test.
        StrayCase{"ThenTheOperatorPasses", kInTopRow, NegativeStroke(144, 28, kTopY, true),
                  kTopRowEnd, KEY_VOLUMEDOWN, 1}),
    [](const testing::TestParamInfo<StrayCase>& info) { return info.param.name; });

// Two fingers on the fine panel, held 100 pixels apart, and one frame whose
// value is no position; or two fingers held still without a screen.
struct StrayPinchCase {
  const char* name;
  bool type_b;
  bool screen;
  // Raw positions of the fingers, a frame each; an empty one: both slots, no value.
  std::vector<std::vector<Point>> frames;
  std::vector<std::string> distances;      // the distance lines, in order
  const char* handled;  // logged once the last frame is read; null: the last distance
  int key;
  int result;
};

class PinchStrayTest : public testing::TestWithParam<StrayPinchCase> {};

TEST_P(PinchStrayTest, ValuesOutsideTheAxesChangeNoDistance) {
  const StrayPinchCase& c = GetParam();
  Phone phone(FinePanel(kMultiCase, c.type_b, c.screen));
  StartItem(phone);
  for (const std::vector<Point>& fingers : c.frames) {
    if (!fingers.empty()) {
      harness::TouchRawFingers(phone.root, kTouch, fingers);
      continue;
    }
    // Both slots and no value: a type B panel sends only what changed.
    harness::SendInputEvent(phone.root, kTouch, EV_ABS, ABS_MT_SLOT, 0);
    harness::SendInputEvent(phone.root, kTouch, EV_ABS, ABS_MT_SLOT, 1);
    harness::SendInputEvent(phone.root, kTouch, EV_SYN, SYN_REPORT, 0);
  }
  if (c.handled != nullptr) {
    ASSERT_TRUE(phone.WaitForLog(c.handled));
  } else {
    int times = static_cast<int>(std::count(c.distances.begin(), c.distances.end(),
                                            c.distances.back()));
    ASSERT_EQ(phone.WaitForLogCount(c.distances.back(), times), times);
  }
  EXPECT_EQ(LogFrom(phone, "distance "), c.distances);
  EXPECT_EQ(phone.CountLog("multi_touch successfull"), 0);
  // Neither passes by itself: the operator's key decides.
  PressAnswer(phone, c.key);
  EXPECT_EQ(RecordedResult(phone, kMultiCase), c.result);
}

const Point kLeft = Raw({60, 640});
const Point kRight = Raw({160, 640});
const std::vector<Point> kHeld = {kLeft, kRight};
// Held, one frame with `x` as the left finger's x, and held again.
std::vector<std::vector<Point>> JumpTo(int x) {
  return {kHeld, {{x, kLeft.second}, kRight}, kHeld};
}
const std::vector<std::string> kUnchanged = {"distance 100, max 0", "distance 100, max 100"};
// Without a screen no value is a position: a frame with values measures
// nothing, one of type B slots alone finds the fingers 0 apart (both still
// without a position). A third finger makes a type A frame log that it is read.
const std::vector<Point> kThreeFingers = {kLeft, kRight, Raw({360, 640})};
const std::vector<Point> kSlotsOnly = {};
const std::vector<std::string> kNoneApart = {"distance 0, max 0", "distance 0, max 0"};

INSTANTIATE_TEST_SUITE_P(
    Values, PinchStrayTest,
    testing::Values(
        StrayPinchCase{"TypeBJumpTo100000", true, true, JumpTo(100000), kUnchanged, nullptr,
                       KEY_POWER, 2},
        StrayPinchCase{"TypeBJumpToIntMax", true, true, JumpTo(INT_MAX), kUnchanged, nullptr,
                       KEY_POWER, 2},
        StrayPinchCase{"TypeBJumpToIntMin", true, true, JumpTo(INT_MIN), kUnchanged, nullptr,
                       KEY_POWER, 2},
        StrayPinchCase{"TypeBJustOutside", true, true, JumpTo(-20), kUnchanged, nullptr,
                       KEY_POWER, 2},
        StrayPinchCase{"TypeBJustBeyondTheMaximum", true, true, JumpTo(1440), kUnchanged,
                       nullptr, KEY_POWER, 2},
        StrayPinchCase{"TypeAJumpTo100000", false, true, JumpTo(100000), kUnchanged, nullptr,
                       KEY_POWER, 2},
        StrayPinchCase{"TypeAJumpToIntMax", false, true, JumpTo(INT_MAX), kUnchanged, nullptr,
                       KEY_POWER, 2},
        StrayPinchCase{"TypeAJustOutside", false, true, JumpTo(-20), kUnchanged, nullptr,
                       KEY_POWER, 2},
        StrayPinchCase{"TypeBHeldWithoutAScreen", true, false, {kHeld, kSlotsOnly, kSlotsOnly},
                       kNoneApart, nullptr, KEY_POWER, 2},
        StrayPinchCase{"TypeAHeldWithoutAScreen", false, false, {kHeld, kHeld, kThreeFingers},
                       {}, "data error !", KEY_POWER, 2},
        StrayPinchCase{"WithoutAScreenTheOperatorPasses", true, false,
                       {kHeld, kSlotsOnly, kSlotsOnly}, kNoneApart, nullptr, KEY_VOLUMEDOWN, 1}),
    [](const testing::TestParamInfo<StrayPinchCase>& info) { return info.param.name; });

}  // namespace
