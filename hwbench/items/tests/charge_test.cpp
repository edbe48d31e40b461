// The charge test on the simulated phone: the power-supply files are scripted
// nodes, and writes to stop_charge switch the fuel gauge between its charging
// and stopped readings.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/item_run.h"

namespace {

constexpr int kChargeCase = 16;
constexpr int kKeypad = 0;
const char kSupply[] = "/sys/class/power_supply/";
const std::string kCurrent = std::string(kSupply) + "battery/real_time_current";
const std::string kFuelGauge = std::string(kSupply) + "qvtcfgu/fgu_current";
const std::string kStopCharge = std::string(kSupply) + "battery/stop_charge";

struct ChargeCase {
  const char* name;
  std::vector<std::string> current;  // real_time_current values; empty: no file
  const char* gauge_charging;        // fuel gauge while charging; null: no file
  const char* gauge_stopped;         // and with charging stopped
  const char* battery_mv;
  int result;
  std::vector<std::string> texts;  // shown on the item's last screen
  const char* log;                 // a log line the run writes ("" none)
  const char* stop_writes;         // the texts written to stop_charge, "|"-joined
  // The fuel gauge's readings in turn (c1, c2, c3), in place of the switch
  // between its charging and stopped readings.
  std::vector<std::string> gauge_reads = {};
};

std::vector<std::string> Repeat(const std::string& value, int count) {
  return std::vector<std::string>(static_cast<size_t>(count), value);
}

std::vector<std::string> Outliers() {
  // The first value answers the check for the charger kind; then 25 readings of
  // 150 mA and 25 of 1000 mA.
  std::vector<std::string> values = Repeat("150", 26);
  std::vector<std::string> high = Repeat("1000", 25);
  values.insert(values.end(), high.begin(), high.end());
  return values;
}

class ChargeTest : public testing::TestWithParam<ChargeCase> {};

harness::PhoneDescription ChargePhone() {
  return bench::Describe({{kChargeCase, 1}});
}

void ScriptSupply(const bench::Phone& phone, const ChargeCase& c) {
  const harness::PhoneRoot& root = phone.root;
  root.ScriptNode(std::string(kSupply) + "battery/health", {"Good"});
  root.ScriptNode(std::string(kSupply) + "usb/online", {"1"});
  root.ScriptNode(std::string(kSupply) + "ac/online", {"0"});
  root.ScriptNode(std::string(kSupply) + "battery/real_time_voltage", {c.battery_mv});
  root.ScriptNode(std::string(kSupply) + "battery/charger_voltage", {"5000"});
  if (!c.current.empty()) root.ScriptNode(kCurrent, c.current);
  root.ScriptNode(kStopCharge, {});
  if (c.gauge_charging != nullptr) {
    root.ScriptNode(kFuelGauge, {c.gauge_charging});
    root.OnWrite(kStopCharge, "0", kFuelGauge, c.gauge_charging);
    root.OnWrite(kStopCharge, "1", kFuelGauge, c.gauge_stopped);
  }
  if (!c.gauge_reads.empty()) root.ScriptNode(kFuelGauge, c.gauge_reads);
}

TEST_P(ChargeTest, DecidesFromTheChargingCurrent) {
  const ChargeCase& c = GetParam();
  bench::Phone phone(ChargePhone());
  ScriptSupply(phone, c);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kChargeCase), c.result);
  const harness::JournalFrame* screen = phone.LastScreenTitled("> Test Charge");
  ASSERT_NE(screen, nullptr);
  for (const std::string& text : c.texts) EXPECT_NE(screen->FindText(text), nullptr) << text;
  if (*c.log != '\0') {
    EXPECT_NE(phone.root.LogText().find(c.log), std::string::npos) << c.log;
  }
  EXPECT_EQ(bench::LinesAfter(phone.root.WritesLog(), kStopCharge + "\t"), c.stop_writes);
}

const char kInternalWrites[] = "0|1";
const char kExternalWrites[] = "0|1|0|1";
const char kGaugeFailed[] = "mmitest read /sys/class/power_supply/qvtcfgu/fgu_current failed!";

// An external charger whose fuel gauge reads `reads` in turn.
ChargeCase Gauge(const char* name, std::vector<std::string> reads, int result,
                 std::vector<std::string> texts, const char* log, const char* stop_writes) {
  return ChargeCase{name,  {"ext charge ic"}, nullptr, nullptr,     "3900",
                    result, std::move(texts), log,     stop_writes, std::move(reads)};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChargeTest,
    testing::Values(
        ChargeCase{"Average200Passes", {"200"}, nullptr, nullptr, "3900", 1,
                   {"The Voltage of the Battery3.90 V", "In Charging...", "Charging Type:USB",
                    "Charging Voltage:5.00 V", "Charging Current:200mA", "Test Pass!"},
                   "", kInternalWrites},
        ChargeCase{"Average199Fails", {"199"}, nullptr, nullptr, "3900", 2,
                   {"Charging Current:199mA", "Test Fail!"}, "", kInternalWrites},
        // The middle 30 of the sorted readings are 15 of 150 and 15 of 1000 mA.
        ChargeCase{"OutliersCountInTheMiddleOfTheSortedReadings", Outliers(), nullptr, nullptr,
                   "3900", 1, {"Charging Current:575mA", "Test Pass!"}, "", kInternalWrites},
        ChargeCase{"AFullBatteryIsShownAboveTheFailure", {"100"}, nullptr, nullptr, "4200", 2,
                   {"The Voltage of the Battery4.20 V", "Battery is Full!", "Test Fail!"}, "",
                   kInternalWrites},
        ChargeCase{"AnUnreadableCurrentFails", {}, nullptr, nullptr, "3900", 2, {"Test Fail!"},
                   "mmitest read /sys/class/power_supply/battery/real_time_current failed!",
                   kInternalWrites},
        ChargeCase{"ExternalCurrentThatRisesWhenChargingRestartsPasses", {"ext charge ic"},
                   "-100", "-600", "3900", 1,
                   {"Battery Charging Current:-100 mA", "Test Pass!"},
                   "mmitest cur_diff1=500,cur_diff2=500", kExternalWrites},
        ChargeCase{"ExternalCurrentThatHardlyChangesFails", {"ext charge ic"}, "-100", "-150",
                   "3900", 2, {"Test Fail!"}, "mmitest cur_diff1=50,cur_diff2=50",
                   kExternalWrites},
        ChargeCase{"ExternalCurrentOfMinus40PassesAtOnce", {"ext charge ic"}, "-40", "-900",
                   "3900", 1, {"Battery Charging Current:-40 mA", "Test Pass!"}, "",
                   kInternalWrites},
        ChargeCase{"ExternalCurrentOfMinus41IsMeasuredAgain", {"ext charge ic"}, "-41", "-41",
                   "3900", 2, {"Test Fail!"}, "mmitest cur_diff1=0,cur_diff2=0",
                   kExternalWrites},
        ChargeCase{"AnUnreadableFuelGaugeFails", {"ext charge ic"}, nullptr, nullptr, "3900", 2,
                   {"Test Fail!"},
                   "mmitest read /sys/class/power_supply/qvtcfgu/fgu_current failed!",
                   kInternalWrites},
        // A reading that is no number, or does not fit an int, is no reading of 0 mA.
        Gauge("AFuelGaugeReadingNAFails", {"N/A"}, 2, {"Test Fail!"}, kGaugeFailed,
              kInternalWrites),
        Gauge("AFuelGaugeReadingErrorFails", {"error"}, 2, {"Test Fail!"}, kGaugeFailed,
              kInternalWrites),
        Gauge("AFuelGaugeReadingBeyondAnIntFails", {"99999999999"}, 2, {"Test Fail!"},
              kGaugeFailed, kInternalWrites),
        Gauge("AFailedReadingWithChargingStoppedFails", {"-100", "error", "5"}, 2,
              {"Test Fail!"}, kGaugeFailed, kExternalWrites),
        Gauge("AFailedReadingWithChargingRestartedFails", {"-100", "-600", "-"}, 2,
              {"Test Fail!"}, kGaugeFailed, kExternalWrites),
        // Text that reads as a number keeps its value (the node reads "0\n", "2 \n").
        Gauge("AFuelGaugeReadingOfZeroPasses", {"0"}, 1,
              {"Battery Charging Current:0 mA", "Test Pass!"}, "", kInternalWrites),
        Gauge("AFuelGaugeReadingWithATrailingBlankPasses", {"2 "}, 1,
              {"Battery Charging Current:2 mA", "Test Pass!"}, "", kInternalWrites),
        Gauge("ARestartedReadingOf5Passes", {"-100", "-600", "5"}, 1,
              {"Battery Charging Current:5 mA", "Test Pass!"},
              "mmitest cur_diff1=500,cur_diff2=605", kExternalWrites),
        // The rises are differences of two ints: they do not overflow into a pass.
        Gauge("ARiseBeyondTheIntRangeIsNoRise", {"-100", "2147483647", "-100"}, 2,
              {"Test Fail!"}, "mmitest cur_diff1=-2147483747,cur_diff2=-2147483747",
              kExternalWrites),
        ChargeCase{"AChargerReadingOfNAFails", {"N/A"}, nullptr, nullptr, "3900", 2,
                   {"Test Fail!"},
                   "mmitest read /sys/class/power_supply/battery/real_time_current failed!",
                   kInternalWrites},
        // 30 readings of 100000000 mA sum beyond an int; their average does not.
        ChargeCase{"AnAverageOfLargeReadingsDoesNotOverflow", {"100000000"}, nullptr, nullptr,
                   "3900", 1, {"Charging Current:100000000mA", "Test Pass!"}, "",
                   kInternalWrites},
        // A battery voltage beyond an int reads as an unreadable one.
        ChargeCase{"ABatteryVoltageBeyondAnIntReadsZero", {"200"}, nullptr, nullptr,
                   "99999999999", 1, {"The Voltage of the Battery0.00 V", "Test Pass!"}, "",
                   kInternalWrites}),
    [](const testing::TestParamInfo<ChargeCase>& info) { return std::string(info.param.name); });

TEST(ChargeWaitTest, WithoutAChargerPassIsRefusedAndOnlyFailEndsTheTest) {
  bench::Phone phone(ChargePhone());
  const harness::PhoneRoot& root = phone.root;
  root.ScriptNode(std::string(kSupply) + "battery/health", {"Unknown"});
  root.ScriptNode(std::string(kSupply) + "usb/online", {"0"});
  root.ScriptNode(std::string(kSupply) + "ac/online", {"0"});
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("Not in Charging!"));
  ASSERT_TRUE(phone.program->WaitForLog("ui_handle_button: mmitest waite key"));
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  ASSERT_TRUE(phone.WaitForScreen("Not in Charging!"));  // still waiting
  phone.program->PressKey(kKeypad, KEY_POWER);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kChargeCase), 2);
  EXPECT_EQ(phone.CountLog("mmitest keyVD solved"), 0);
  EXPECT_EQ(root.WritesLog().find(kStopCharge), std::string::npos);
}

TEST(ChargeWaitTest, ADischargingBatteryKeepsShowingNotInCharging) {
  bench::Phone phone(ChargePhone());
  ChargeCase c{"", {"discharging"}, nullptr, nullptr, "3900", 0, {}, "", ""};
  ScriptSupply(phone, c);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  for (int screens = 0; screens < 3; ++screens) {
    phone.MarkScreen();
    ASSERT_TRUE(phone.WaitForScreen("Not in Charging!"));
  }
  ASSERT_TRUE(phone.program->WaitForLog("ui_handle_button: mmitest waite key"));
  EXPECT_FALSE(phone.program->WaitForLog("Test Time:", harness::milliseconds(500)));
  phone.program->PressKey(kKeypad, KEY_POWER);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kChargeCase), 2);
}

}  // namespace
