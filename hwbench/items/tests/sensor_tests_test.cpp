// The five sensor tests on the simulated phone: readings in, the screen, the
// result image and what the sensors service was asked out.
#include <linux/input.h>
#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/tests/sensor_bench.h"
#include "testing/item_run.h"

namespace {

using sensor_bench::Bench;
using sensor_bench::kGreen;
using sensor_bench::kRed;
using sensor_bench::Reading;
using sensor_bench::TextsOf;

constexpr int kAccId = 31;
constexpr int kMagId = 32;
constexpr int kGyroId = 34;
constexpr int kLightId = 35;
constexpr int kPressureId = 36;

// ---- Accelerometer and gyroscope: the worker decides. ----

struct MotionCase {
  const char* name;
  int id;
  const char* script;
  std::vector<std::string> config;
  int result;
  std::vector<int> passed_axes;  // 0 x, 1 y, 2 z
};

class MotionTest : public testing::TestWithParam<MotionCase> {};

// 200 still readings due at once, then one beyond the limit on every axis.
const std::string& ManyReadings() {
  static const std::string script = [] {
    std::string s;
    for (int n = 0; n < 200; ++n) s += Reading(sensor_bench::kAcc, 10, "0 0 0");
    return s + Reading(sensor_bench::kAcc, 20, "9.0 9.0 9.0");
  }();
  return script;
}

TEST_P(MotionTest, DecidesFromTheAxesWithinTwentySeconds) {
  const MotionCase& c = GetParam();
  Bench b({{c.id, 1}}, c.script, c.config);
  const char* title = c.id == kAccId ? "> Test Accelerometer" : "> Test Gyroscope";
  b.phone.Start();
  ASSERT_TRUE(bench::OpenList(b.phone, bench::kPhoneSingle, title));
  ASSERT_TRUE(bench::RunRow(b.phone, 0, 1));
  const char* verdict = c.result == 1 ? "Test Pass!" : "Test Fail!";
  ASSERT_TRUE(b.phone.WaitForLog(c.id == kAccId ? "mmitest casetime asensor is"
                                                : "mmitest casetime gsensor is"));
  const harness::JournalFrame* screen = b.phone.LastScreenWith(verdict);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->FindText(verdict)->rgba, c.result == 1 ? kGreen : kRed);
  const char* labels[] = {"X-axis:", "Y-axis:", "Z-axis:"};
  std::vector<int> passed;
  for (const harness::JournalEntry& pass : TextsOf(screen, "Pass!")) {
    for (int axis = 0; axis < 3; ++axis) {
      const harness::JournalEntry* label = screen->FindText(labels[axis]);
      ASSERT_NE(label, nullptr);
      if (label->y == pass.y) passed.push_back(axis);
    }
  }
  EXPECT_EQ(passed, c.passed_axes);
  // A sensor that keeps reporting without passing is read for the whole 20 s.
  if (c.result == 2 && c.config.empty()) {
    std::string log = b.phone.root.LogText();
    size_t at = log.find("casetime ");
    ASSERT_NE(at, std::string::npos);
    int seconds = atoi(log.c_str() + log.find(" is ", at) + 4);
    EXPECT_GE(seconds, 20);
  }
  EXPECT_EQ(bench::ResultAfterLeaving(b.phone, c.id), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Items, MotionTest,
    testing::Values(
        MotionCase{"AccAllAxesBeyondTheLimitPass", kAccId, "reading 1 10 9.0 -9.0 8.6\n", {}, 1,
                   {0, 1, 2}},
        MotionCase{"AccExactlyTheLimitFailsAtTwentySeconds", kAccId, "reading 1 10 9.0 8.5 -9.0\n",
                   {}, 2, {0, 2}},
        MotionCase{"AccAxesPassOneByOne", kAccId,
                   "reading 1 10 9.0 0 0\nreading 1 20 0 -9.0 0\nreading 1 30 0 0 9.0\n", {}, 1,
                   {0, 1, 2}},
        // A wrong event version is only logged.
        MotionCase{"AccWrongEventVersionStillCounts", kAccId, "reading 1 10 9.0 9.0 9.0\n",
                   {"sensors.event_version = 100"}, 1, {0, 1, 2}},
        // A service that answers more events than asked for: the worker's
        // buffer gets no more than it holds.
        MotionCase{"AccServiceAnsweringTooManyEvents", kAccId, ManyReadings().c_str(),
                   {"sensors.overfill = 200"}, 1, {0, 1, 2}},
        MotionCase{"AccFailedPollEndsTheWorker", kAccId, "reading 1 10 9.0 9.0 9.0\n",
                   {"sensors.poll_error = 1"}, 2, {}},
        // A sensor that never reports: the test still ends after its time.
        MotionCase{"AccSilentSensorFails", kAccId, "", {}, 2, {}},
        MotionCase{"GyroThreePointNineNeverPasses", kGyroId,
                   "reading 4 10 1 1 1\nreading 4 20 3.9 -3.9 3.9\n", {}, 2, {}},
        MotionCase{"GyroFourAfterTheFlushPasses", kGyroId,
                   "reading 4 10 1 1 1\nreading 4 20 -4.0 -4.0 4.0\n", {}, 1, {0, 1, 2}},
        MotionCase{"GyroFourBeforeTheFlushDoesNotCount", kGyroId,
                   "flush-delay 4 1000\nreading 4 10 1 1 1\nreading 4 20 -4.0 -4.0 -4.0\n"
                   "reading 4 30 1 1 1\n",
                   {}, 2, {}},
        MotionCase{"GyroReadingEqualToTheBaselineFails", kGyroId, "reading 4 10 -4.0 -4.0 5.0\n",
                   {}, 2, {}},
        // A NaN or an infinity is no reading: it passes no axis.
        MotionCase{"AccNonFiniteValuesPassNoAxis", kAccId,
                   "reading 1 10 nan -inf 9.0\nreading 1 20 inf 0 0\n", {}, 2, {2}},
        MotionCase{"GyroNaNPassesNoAxis", kGyroId, "reading 4 10 1 1 1\nreading 4 20 nan nan nan\n",
                   {}, 2, {}},
        MotionCase{"GyroInfinityPassesNoAxis", kGyroId,
                   "reading 4 10 1 1 1\nreading 4 20 inf -inf inf\n", {}, 2, {}},
        // Nor is it the baseline: the first real reading is, and equals the next.
        MotionCase{"GyroNaNIsNoBaseline", kGyroId, "reading 4 10 nan nan nan\nreading 4 20 5 5 5\n",
                   {}, 2, {}},
        // Beyond any int, a reading still passes as its size says.
        MotionCase{"GyroHugeReadingPasses", kGyroId,
                   "reading 4 10 1 1 1\nreading 4 20 3e9 -3e9 3e9\n", {}, 1, {0, 1, 2}}),
    [](const testing::TestParamInfo<MotionCase>& info) { return info.param.name; });

TEST(MotionTest, EnablesAndDisablesThroughTheService) {
  Bench b({{kAccId, 1}}, "reading 1 10 9.0 9.0 9.0\n");
  b.phone.Start();
  ASSERT_TRUE(bench::OpenList(b.phone, bench::kPhoneSingle, "> Test Accelerometer"));
  ASSERT_TRUE(bench::RunRow(b.phone, 0, 1));
  EXPECT_EQ(bench::ResultAfterLeaving(b.phone, kAccId), 1);
  // Switched on with a flush and a 50 ms latency, and off again at the end.
  EXPECT_EQ(b.ServiceLog(), "list\nactivate 1 1\nflush 1\nbatch 1 1 50000000\nactivate 1 0\n");
  std::string log = b.phone.root.LogText();
  EXPECT_NE(log.find("Reported power 0.000000 not deemed sane, clamping to 0.001000"),
            std::string::npos);
  // The configured "accelerometer" matches the listed name in any case.
  EXPECT_NE(log.find("get sensor success! ID = 0, sensor name = QVTC Accelerometer Sensor, "
                     "type = 1!!"),
            std::string::npos);
}

// ---- The service: missing for a while, missing for ever, dying. ----

TEST(SensorServiceTest, ComesUpAfterRetries) {
  Bench b({{kAccId, 1}}, "reading 1 10 9.0 9.0 9.0\n", {"sensors.missing = 3"});
  b.phone.Start();
  ASSERT_TRUE(bench::OpenList(b.phone, bench::kPhoneSingle, "> Test Accelerometer"));
  ASSERT_TRUE(bench::RunRow(b.phone, 0, 1));
  EXPECT_EQ(bench::ResultAfterLeaving(b.phone, kAccId), 1);
  std::string log = b.phone.root.LogText();
  EXPECT_NE(log.find("I FACTORY: getService() unsuccessful, try again soon (remaining retry 9)."),
            std::string::npos);
  EXPECT_NE(log.find("(remaining retry 7)."), std::string::npos);
  EXPECT_EQ(log.find("(remaining retry 6)."), std::string::npos);
}

// Without a service every test says so and records nothing; the service is
// tried again by the next test.
TEST(SensorServiceTest, MissingServiceFailsToOpenAndRecordsNothing) {
  Bench b({{kAccId, 1}, {kPressureId, 1}}, "", {"sensors.missing = -1"});
  b.phone.Start();
  ASSERT_TRUE(bench::OpenList(b.phone, bench::kPhoneSingle, "> Test Accelerometer"));
  ASSERT_TRUE(bench::RunRow(b.phone, 0, 2));
  ASSERT_TRUE(b.phone.WaitForLog("mmitest casetime asensor is"));
  const harness::JournalFrame* screen = b.phone.LastScreenWith("Open Sensor Failed!!");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->FindText("Open Sensor Failed!!")->rgba, kRed);
  EXPECT_NE(b.phone.root.LogText().find("E FACTORY: Cannot connect to ISensors hidl service!"),
            std::string::npos);
  ASSERT_TRUE(bench::WaitForListAgain(b.phone));
  ASSERT_TRUE(bench::RunRow(b.phone, 1, 2));
  ASSERT_TRUE(b.phone.WaitForLog("mmitest casetime psensor is"));
  EXPECT_EQ(b.phone.WaitForLogCount("Cannot connect to ISensors hidl service!", 2), 2);
  EXPECT_EQ(bench::ResultAfterLeaving(b.phone, kAccId), 0);
  EXPECT_EQ(static_cast<unsigned char>(b.phone.root.ReadFile(bench::kPhoneFile)[4 * kPressureId + 3]),
            0);
}

TEST(SensorServiceTest, AnUnknownSensorNameFailsToOpen) {
  harness::PhoneDescription d = Bench::Describe({{kAccId, 1}}, "", {});
  d.files["/vendor/etc/PCBA.conf"] += "sensor\tAcc\tbma2x2\n";
  bench::Phone phone(d);
  phone.Start();
  ASSERT_TRUE(bench::OpenList(phone, bench::kPhoneSingle, "> Test Accelerometer"));
  ASSERT_TRUE(bench::RunRow(phone, 0, 1));
  ASSERT_TRUE(phone.program->WaitForLog("mmitest casetime asensor is"));
  EXPECT_NE(phone.LastScreenWith("Open Sensor Failed!!"), nullptr);
  EXPECT_NE(phone.root.LogText().find("getSensorId: failed to get the sensor ID!!"),
            std::string::npos);
}

// A short lower-case part of a name finds the first listed sensor that
// contains it in any case, before a later one that is named exactly so.
TEST(SensorServiceTest, EnableTakesTheFirstListedNameContainingThePart) {
  harness::PhoneDescription d = Bench::Describe({{kAccId, 1}}, "", {});
  d.files["/vendor/etc/PCBA.conf"] += "sensor\tAcc\tacc\n";
  d.files["/.sim/sensors"] = "sensor 21 1 0.5 Uncalibrated ACCEL\nsensor 22 1 0.5 acc\n"
                             "reading 21 10 9 9 9\n";
  bench::Phone phone(d);
  phone.Start();
  ASSERT_TRUE(bench::OpenList(phone, bench::kPhoneSingle, "> Test Accelerometer"));
  ASSERT_TRUE(bench::RunRow(phone, 0, 1));
  ASSERT_TRUE(phone.program->WaitForLog("mmitest casetime asensor is"));
  EXPECT_NE(phone.LastScreenWith("Test Pass!"), nullptr);
  std::string service = phone.root.ReadFile("/.sim/sensors.log");
  EXPECT_NE(service.find("activate 21 1"), std::string::npos);
  EXPECT_EQ(service.find("activate 22"), std::string::npos);
}

// A transport failure of the service ends the process with the assertion.
TEST(SensorServiceTest, TransportFailureAbortsTheProcess) {
  for (const char* call : {"list", "activate", "poll"}) {
    SCOPED_TRACE(call);
    Bench b({{kAccId, 1}}, "reading 1 10 9.0 9.0 9.0\n", {std::string("sensors.dead = ") + call});
    b.phone.Start();
    ASSERT_TRUE(bench::OpenList(b.phone, bench::kPhoneSingle, "> Test Accelerometer"));
    ASSERT_TRUE(bench::RunRow(b.phone, 0, 1));
    int status = b.phone.program->WaitForExit(harness::kPatience);
    EXPECT_NE(status, 0);
    EXPECT_NE(b.phone.root.LogText().find(
                  "F FACTORY: Abort due to ISensors hidl service failure, detail: "
                  "Status(EX_TRANSACTION_FAILED): 'DEAD_OBJECT'."),
              std::string::npos);
  }
}

// ---- Magnetic sensor. ----

TEST(MagneticTest, NoDataFailsByItselfAndLeavesNothingBehind) {
  // The accelerometer runs next: no key or thread of the magnetic test may
  // reach it.
  Bench b({{kMagId, 1}, {kAccId, 1}}, "reading 1 10 9.0 9.0 9.0\n");
  b.phone.Start();
  ASSERT_TRUE(bench::OpenList(b.phone, bench::kPhoneSingle, "> Test Magnetic"));
  ASSERT_TRUE(bench::RunRow(b.phone, 1, 2));
  ASSERT_TRUE(b.phone.WaitForLog("mmitest casetime msensor is"));
  EXPECT_NE(b.phone.root.LogText().find("ui_handle_button: mmitest keyP solved"),
            std::string::npos);
  ASSERT_TRUE(bench::WaitForListAgain(b.phone));
  ASSERT_TRUE(bench::RunRow(b.phone, 0, 2));
  ASSERT_TRUE(b.phone.WaitForLog("mmitest casetime asensor is"));
  EXPECT_EQ(b.phone.WaitForLogCount("mmitest keyP solved", 1), 1);
  EXPECT_EQ(bench::ResultAfterLeaving(b.phone, kMagId), 2);
  EXPECT_EQ(static_cast<unsigned char>(b.phone.root.ReadFile(bench::kPhoneFile)[4 * kAccId + 3]),
            1);
  // The magnetic sensor was switched off once its threads had ended.
  std::string service = b.ServiceLog();
  EXPECT_NE(service.find("activate 2 1\nflush 2\nbatch 2 1 50000000\nflush 2\nactivate 2 0\n"),
            std::string::npos);
}

using ValueLines = std::vector<std::string>;  // the Azimuth, Pitch and Roll lines

struct MagneticCase {
  const char* name;
  const char* script;
  int key;     // the operator's key, 0 for none
  int result;
  const char* shown;  // a value line some screen showed (operator cases)
  // A pass: the value lines drawn with "Test Pass!" are one of these sets,
  // all green. Which one depends on the reading taken as the baseline.
  std::vector<ValueLines> pass_lines = {};
};

// The last value line of each label drawn before "Test Pass!" on `screen`.
ValueLines LinesBeforePass(const harness::JournalFrame* screen) {
  const char* labels[] = {"Azimuth:", "Pitch:", "Roll:"};
  const harness::JournalEntry* last[3] = {nullptr, nullptr, nullptr};
  for (const harness::JournalEntry& e : screen->entries) {
    if (e.kind != "text") continue;
    if (e.text == "Test Pass!") break;
    for (int axis = 0; axis < 3; ++axis) {
      if (e.text.rfind(labels[axis], 0) == 0) last[axis] = &e;
    }
  }
  ValueLines lines;
  for (const harness::JournalEntry* e : last) {
    if (e == nullptr) return {};
    EXPECT_EQ(e->rgba, kGreen) << e->text;
    lines.push_back(e->text);
  }
  return lines;
}

class MagneticDecisionTest : public testing::TestWithParam<MagneticCase> {};

TEST_P(MagneticDecisionTest, PassesOnMovementOrLeavesItToTheOperator) {
  const MagneticCase& c = GetParam();
  Bench b({{kMagId, 1}}, c.script);
  b.phone.Start();
  ASSERT_TRUE(bench::OpenList(b.phone, bench::kPhoneSingle, "> Test Magnetic"));
  ASSERT_TRUE(bench::RunRow(b.phone, 0, 1));
  if (c.key != 0) {
    // Well past the 5 s: data came, so nothing decided by itself.
    ASSERT_TRUE(b.phone.WaitForLog("discard the first time data"));
    usleep(1000 * 1000);
    EXPECT_EQ(b.phone.CountLog("mmitest casetime msensor is"), 0);
    EXPECT_EQ(b.phone.CountLog("mmitest keyP solved"), 0);
    ASSERT_TRUE(bench::Answer(b.phone, c.key));
  }
  ASSERT_TRUE(b.phone.WaitForLog("mmitest casetime msensor is"));
  if (c.shown != nullptr) {
    EXPECT_NE(b.phone.LastScreenWith(c.shown), nullptr) << c.shown;
  }
  if (c.key == 0) {
    const harness::JournalFrame* screen = b.phone.LastScreenWith("Test Pass!");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->FindText("Test Pass!")->rgba, kGreen);
    EXPECT_THAT(c.pass_lines, testing::Contains(LinesBeforePass(screen)));
  }
  EXPECT_EQ(bench::ResultAfterLeaving(b.phone, kMagId), c.result);
}

// The two value sets the readings below take turns with.
const std::vector<ValueLines> kStillOrMoved = {
    {"Azimuth:    0.0", "Pitch:    0.0", "Roll:    0.0"},
    {"Azimuth:   30.0", "Pitch:  -30.0", "Roll:   25.0"}};

// A NaN, then the two sets in turn for 16 s: a poll that takes no baseline is
// followed by another 1-s discard, after which the turns still go on.
const std::string& NaNThenTurns() {
  static const std::string script = [] {
    std::string s = Reading(sensor_bench::kMag, 10, "0 0 0") +
                    Reading(sensor_bench::kMag, 4000, "nan nan nan");
    for (int ms = 4100; ms <= 20000; ms += 100) {
      s += Reading(sensor_bench::kMag, ms, ms % 200 == 0 ? "30 -30 25" : "0 0 0");
    }
    return s;
  }();
  return script;
}

INSTANTIATE_TEST_SUITE_P(
    Items, MagneticDecisionTest,
    testing::Values(
        // The two readings take turns: whichever is the baseline, the other
        // one moves every axis.
        MagneticCase{"MovementOnEveryAxisPasses",
                     "reading 2 10 0 0 0\nreading 2 4000 30 -30 25\nreading 2 4100 0 0 0\n"
                     "reading 2 4200 30 -30 25\n",
                     0, 1, nullptr, kStillOrMoved},
        // A NaN is no baseline: the next reading is, and the movement passes.
        MagneticCase{"NaNIsNoBaseline", NaNThenTurns().c_str(), 0, 1, nullptr, kStillOrMoved},
        // An infinity moves no axis; it is shown as it came.
        MagneticCase{"InfinityMovesNoAxis",
                     "reading 2 10 0 0 0\nreading 2 4000 inf -inf inf\nreading 2 4100 0 0 0\n"
                     "reading 2 4200 inf -inf inf\n",
                     KEY_POWER, 2, "Pitch:   -inf"},
        MagneticCase{"StillDataOperatorPasses", "reading 2 10 10 10 10\n", KEY_VOLUMEDOWN, 1,
                     "Roll:   10.0"},
        MagneticCase{"StillDataOperatorFails", "reading 2 10 10 10 10\n", KEY_POWER, 2,
                     "Pitch:   10.0"},
        MagneticCase{"TwoAxesMovingOperatorFails",
                     "reading 2 10 10 10 10\nreading 2 4000 40 -40 10\nreading 2 4100 10 10 10\n"
                     "reading 2 4200 40 -40 10\n",
                     KEY_POWER, 2, "Azimuth:   40.0"}),
    [](const testing::TestParamInfo<MagneticCase>& info) { return info.param.name; });

// ---- Light and proximity. ----

struct LightCase {
  const char* name;
  std::string script;
  int key;  // the operator's key when the test does not pass by itself
  int result;
  const char* proximity_line;
  unsigned proximity_colour;
  const char* light_line = nullptr;  // shown last, in red, when named
};

std::string LightChanges(int count, int from_ms) {
  std::string script;
  for (int n = 1; n <= count; ++n) {
    script += Reading(sensor_bench::kLight, from_ms + 10 * n, std::to_string(10 * n));
  }
  return script;
}

class LightTest : public testing::TestWithParam<LightCase> {};

TEST_P(LightTest, NeedsTwoProximityAndFiveLightChanges) {
  const LightCase& c = GetParam();
  Bench b({{kLightId, 1}}, c.script);
  b.phone.Start();
  ASSERT_TRUE(bench::OpenList(b.phone, bench::kPhoneSingle, "> Test Light&Proximity"));
  ASSERT_TRUE(bench::RunRow(b.phone, 0, 1));
  if (c.key != 0) {
    ASSERT_TRUE(b.phone.WaitForLog("mmitest waite key"));
    usleep(1000 * 1000);  // the readings of the script are long in
    ASSERT_TRUE(bench::Answer(b.phone, c.key));
  }
  ASSERT_TRUE(b.phone.WaitForLog("mmitest casetime lsensor is"));
  const harness::JournalFrame* screen = b.phone.LastScreenWith(c.proximity_line);
  ASSERT_NE(screen, nullptr);
  const harness::JournalEntry* entry = nullptr;
  for (const harness::JournalEntry& e : screen->entries) {
    if (e.kind == "text" && e.text == c.proximity_line) entry = &e;
  }
  EXPECT_EQ(entry->rgba, c.proximity_colour);
  if (c.light_line != nullptr) {
    const harness::JournalFrame* light = b.phone.LastScreenWith(c.light_line);
    ASSERT_NE(light, nullptr) << c.light_line;
    std::vector<harness::JournalEntry> lines = TextsOf(light, c.light_line);
    EXPECT_EQ(lines.back().rgba, kRed);
  }
  EXPECT_EQ(screen->FindText("Test Pass!") != nullptr, c.key == 0);
  EXPECT_EQ(bench::ResultAfterLeaving(b.phone, kLightId), c.result);
  EXPECT_NE(b.ServiceLog().find("activate 8 1\nflush 8\nbatch 8 1 50000000\n"
                                "activate 5 1\nflush 5\nbatch 5 1 50000000\n"),
            std::string::npos);
  EXPECT_NE(b.ServiceLog().find("activate 8 0\nactivate 5 0\n"), std::string::npos);
}

// Late enough for both sensors to be on and flushed.
const std::string kTwoProximityChanges = Reading(sensor_bench::kProximity, 3000, "0") +
                                         Reading(sensor_bench::kProximity, 4000, "5");

INSTANTIATE_TEST_SUITE_P(
    Items, LightTest,
    testing::Values(
        LightCase{"TwoProximityAndTheFifthLightChangePass",
                  kTwoProximityChanges + LightChanges(5, 3000), 0, 1, "Proximity Sensor Far", kGreen},
        LightCase{"FourLightChangesLeaveItToTheOperator",
                  kTwoProximityChanges + LightChanges(4, 3000), KEY_POWER, 2, "Proximity Sensor Far",
                  kGreen},
        LightCase{"OneProximityChangeLeavesItToTheOperator",
                  Reading(sensor_bench::kProximity, 3000, "0") + LightChanges(5, 3000), KEY_VOLUMEDOWN,
                  1, "Proximity Sensor Near", kRed},
        // Until the light sensor's flush completes only one flush is counted:
        // the proximity changes before it do not count.
        LightCase{"ReadingsBeforeTheSecondFlushDoNotCount",
                  "flush-delay 5 8000\n" + kTwoProximityChanges + LightChanges(5, 8100),
                  KEY_POWER, 2, "Proximity Sensor Far", kRed},
        // A light sensor stuck at one value (repeated every 100 ms) changes
        // once: the operator decides. Shown truncated, and beyond the int range
        // as its end; a NaN or an infinity is no reading and not shown.
        LightCase{"StuckAtAWholeValueWaits",
                  kTwoProximityChanges + Reading(sensor_bench::kLight, 3010, "100"),
                  KEY_VOLUMEDOWN, 1, "Proximity Sensor Far", kGreen, "Light Sensor Lux:  100"},
        LightCase{"StuckWithAFractionWaits",
                  kTwoProximityChanges + Reading(sensor_bench::kLight, 3010, "100.5"), KEY_POWER, 2,
                  "Proximity Sensor Far", kGreen, "Light Sensor Lux:  100"},
        LightCase{"StuckBeyondTheIntRangeWaits",
                  kTwoProximityChanges + Reading(sensor_bench::kLight, 3010, "3e9"), KEY_POWER, 2,
                  "Proximity Sensor Far", kGreen, "Light Sensor Lux:  2147483647"},
        LightCase{"NaNIsNoChange",
                  kTwoProximityChanges + Reading(sensor_bench::kLight, 3010, "100") +
                      Reading(sensor_bench::kLight, 3020, "nan"),
                  KEY_POWER, 2, "Proximity Sensor Far", kGreen, "Light Sensor Lux:  100"},
        LightCase{"InfinityIsNoChange",
                  kTwoProximityChanges + Reading(sensor_bench::kLight, 3010, "inf") +
                      Reading(sensor_bench::kLight, 3020, "-inf"),
                  KEY_POWER, 2, "Proximity Sensor Far", kGreen, "Light Sensor Lux:  0"},
        LightCase{"ProximityNaNIsNoChange",
                  Reading(sensor_bench::kProximity, 3000, "0") +
                      Reading(sensor_bench::kProximity, 4000, "nan") + LightChanges(5, 3000),
                  KEY_POWER, 2, "Proximity Sensor Near", kRed}),
    [](const testing::TestParamInfo<LightCase>& info) { return info.param.name; });

// ---- Pressure. ----

TEST(PressureTest, PassesOnAChangedPlausibleReadingOnly) {
  struct Case {
    const char* name;
    std::vector<const char*> readings;  // 10 ms apart, the last one repeating
    int runs;
    std::vector<int> results;  // the operator fails a run that did not pass
    const char* shown;
  } cases[] = {
      // The previous reading starts at 0 and is kept for the next run.
      {"SameReadingTwice", {"1013.2"}, 2, {1, 2}, "Pressure Sensor Value: 1013.2 hPa"},
      {"BelowTheRange", {"899.9"}, 1, {2}, "Pressure Sensor Value: 899.9 hPa"},
      // Nothing to show: the operator's key still ends the test.
      {"SilentSensor", {}, 1, {2}, nullptr},
      // A NaN or an infinity is no reading: the kept reading stays 1013.2.
      {"NaNIsNoPreviousReading", {"nan", "1013.2"}, 2, {1, 2},
       "Pressure Sensor Value: 1013.2 hPa"},
      {"InfinityIsNoPreviousReading", {"inf", "1013.2"}, 2, {1, 2},
       "Pressure Sensor Value: 1013.2 hPa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script;
    int ms = 0;
    for (const char* reading : c.readings) {
      script += Reading(sensor_bench::kPressure, ms += 10, reading);
    }
    Bench b({{kPressureId, 1}}, script);
    b.phone.Start();
    ASSERT_TRUE(bench::OpenList(b.phone, bench::kPhoneSingle, "> Test Pressure"));
    for (int run = 0; run < c.runs; ++run) {
      if (run > 0) {
        ASSERT_TRUE(bench::WaitForListAgain(b.phone));
      }
      ASSERT_TRUE(bench::RunRow(b.phone, 0, 1));
      if (c.shown != nullptr) {
        ASSERT_TRUE(b.phone.WaitForScreen(c.shown));
      }
      if (c.results[run] == 2) {
        ASSERT_TRUE(bench::Answer(b.phone, KEY_POWER));
      }
      ASSERT_TRUE(harness::WaitUntil(
          [&] { return b.phone.CountLog("mmitest casetime psensor is") == run + 1; },
          harness::kPatience));
      if (c.shown == nullptr) continue;
      const harness::JournalFrame* screen = b.phone.LastScreenWith(c.shown);
      ASSERT_NE(screen, nullptr);
      EXPECT_EQ(screen->FindText(c.shown)->rgba, c.results[run] == 1 ? kGreen : kRed);
    }
    EXPECT_EQ(bench::ResultAfterLeaving(b.phone, kPressureId), c.results.back());
  }
}

// ---- The automatic phone sequence records what the items decided. ----

TEST(SensorAutoTest, ThePhoneSequenceRecordsTheSensorResults) {
  Bench b({{kAccId, 1}, {kGyroId, 1}}, "reading 1 10 9.0 9.0 9.0\nreading 4 10 1 1 1\n");
  b.phone.Start();
  b.phone.ChooseRoot(bench::kPhoneAuto);
  ASSERT_TRUE(b.phone.WaitForLog("mmitest casetime gsensor is"));
  ASSERT_TRUE(b.phone.WaitForLog("mmitest casetime asensor is"));
  ASSERT_TRUE(bench::LeaveReport(b.phone));
  std::string image = b.phone.root.ReadFile(bench::kPhoneFile);
  ASSERT_EQ(image.size(), 256u);
  EXPECT_EQ(image[4 * kAccId + 3], 1);
  EXPECT_EQ(image[4 * kGyroId + 3], 2);
  EXPECT_EQ(static_cast<int>(image[255]), 2);
}

}  // namespace
