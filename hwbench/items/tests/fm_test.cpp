// The FM item on the simulated phone: the headset checks (state file and jack
// device), the records sent to /dev/fm in order, the station and strength shown
// and the result the worker presses.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

constexpr int kFm = 18;
constexpr const char* kHeadsetState = "/sys/class/switch/h2w/state";
constexpr int kJackDevice = 2;  // after the key pad and the touch panel

// The worker presses the result key a program second after the operator's
// wait begins half a second in; a low rate keeps that margin (250 ms of real
// time here) wider than a stall of the main thread on a loaded machine.
constexpr double kClockRate = 2;

const char kPowerUp[] = "powerup err=0 band=1 space=1 hilo=0 freq=875\n";
const char kSeek[] = "seek err=0 band=1 space=1 hilo=0 dir=1 th=4 freq=875\n";

// A phone with /dev/fm, FM supported and a headset in (unless told otherwise).
harness::PhoneDescription FmPhone(const std::vector<std::string>& knobs) {
  harness::PhoneDescription description = bench::Describe({{kFm, 1}});
  description.files["/dev/fm"] = "";
  for (const std::string& knob : knobs) description.config_lines.push_back(knob);
  return description;
}

struct FmRun {
  bench::Phone phone;
  explicit FmRun(const harness::PhoneDescription& description,
               const std::vector<std::string>& headset = {"1"})
      : phone(description) {
    if (!headset.empty()) phone.root.ScriptNode(kHeadsetState, headset);
  }
};

TEST(FmTest, TheStationFoundAndItsStrengthDecide) {
  struct Case {
    const char* name;
    std::vector<std::string> knobs;
    int result;
    std::vector<const char*> shown;
    std::string records;
  };
  const std::string tuned = "tune err=0 band=1 space=1 hilo=0 freq=1017\n";
  const std::string tail = tuned + "getrssi\npowerdown type=0\n";
  const Case cases[] = {
      {"strong station", {"fm.station = 1017", "fm.rssi = 60"}, 1,
       {"Searching Freq:101.7MHz", "Signal Intensity:-60(dBm)", "Signal Intensity>=-105(dBm)",
        "FM Testing Success!"},
       kPowerUp + std::string(kSeek) + tail},
      {"at the limit", {"fm.rssi = 105"}, 1,
       {"Signal Intensity:-105(dBm)", "FM Testing Success!"}, kPowerUp + std::string(kSeek) + tail},
      {"weak station", {"fm.rssi = 106"}, 2,
       {"Signal Intensity:-106(dBm)", "Signal Intensity<-105(dBm)", "FM Testing Failed!"},
       kPowerUp + std::string(kSeek) + tail},
      {"strength unreadable", {"fm.rssi_fails = 1"}, 2,
       {"Signal Intensity:0(dBm)", "Signal Intensity<-105(dBm)", "FM Testing Failed!"},
       kPowerUp + std::string(kSeek) + tail},
      {"other station", {"fm.station = 876", "fm.rssi = 70"}, 1,
       {"Searching Freq:87.6MHz", "Signal Intensity:-70(dBm)"},
       kPowerUp + std::string(kSeek) +
           "tune err=0 band=1 space=1 hilo=0 freq=876\ngetrssi\npowerdown type=0\n"},
      {"seek fails", {"fm.seek_fails = 1"}, 2, {"Seeking Timeout!", "FM Testing Failed!"},
       kPowerUp + std::string(kSeek)},
      // A strength the driver should never give is no pass either.
      {"negative strength", {"fm.rssi = -5"}, 2, {"Signal Intensity<-105(dBm)"},
       kPowerUp + std::string(kSeek) + tail},
      // The lowest value a driver can give is shown negated, without overflow.
      {"lowest strength", {"fm.rssi = -2147483648"}, 2,
       {"Signal Intensity:2147483648(dBm)", "Signal Intensity<-105(dBm)", "FM Testing Failed!"},
       kPowerUp + std::string(kSeek) + tail},
      // Failures of tuning and power-down are only logged.
      {"tune fails", {"fm.tune_fails = 1"}, 1, {"FM Testing Success!"},
       kPowerUp + std::string(kSeek) + tail},
      {"power-down fails", {"fm.powerdown_fails = 1"}, 1, {"FM Testing Success!"},
       kPowerUp + std::string(kSeek) + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FmRun run(FmPhone(c.knobs));
    bench::Phone& phone = run.phone;
    phone.Start(kClockRate);
    ASSERT_TRUE(bench::RunOnlyItem(phone));
    ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test FM"));
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kFm), c.result);
    EXPECT_EQ(phone.root.ReadFile("/.sim/fm.log"), c.records);
    const harness::JournalFrame* screen = phone.LastScreenTitled("> Test FM");
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->FindText("Headset Inserted!"), nullptr);
    for (const char* text : c.shown) EXPECT_NE(screen->FindText(text), nullptr) << text;
  }
}

TEST(FmTest, WithoutAHeadsetItAsksForOneAndRefusesThePassKey) {
  FmRun run(FmPhone({}), {"0"});
  bench::Phone& phone = run.phone;
  phone.Start(kClockRate);
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("Headset Uninsert!"));
  ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
  phone.program->PressKey(0, KEY_VOLUMEDOWN);  // the pass key: refused
  ASSERT_TRUE(phone.WaitForLog("mmitest headset out"));
  const harness::JournalFrame* waiting = phone.LastScreenWith("Headset Uninsert!");
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->FindText("PASS"), nullptr);
  EXPECT_NE(waiting->FindText("FAIL"), nullptr);
  EXPECT_EQ(phone.root.ReadFile("/.sim/fm.log"), "");

  // The headset arrives: the test goes on and passes.
  phone.root.AppendNodeValues(kHeadsetState, {"1"});
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test FM"));
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kFm), 1);
  EXPECT_EQ(phone.WaitForLogCount("mmitest headset in", 1), 1);
}

TEST(FmTest, TheOperatorFailsWhileTheHeadsetIsMissing) {
  FmRun run(FmPhone({}), {"0"});
  bench::Phone& phone = run.phone;
  phone.Start(kClockRate);
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
  phone.program->PressKey(0, KEY_POWER);
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test FM"));
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kFm), 2);
  EXPECT_EQ(phone.root.ReadFile("/.sim/fm.log"), "");
}

TEST(FmTest, AFailedPowerUpLeavesTheDecisionToTheOperator) {
  FmRun run(FmPhone({"fm.powerup_fails = 1"}));
  bench::Phone& phone = run.phone;
  phone.Start(kClockRate);
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForLog("fm power up failed."));
  ASSERT_TRUE(phone.WaitForLog("mmitest open /dev/fm failed"));
  ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
  EXPECT_EQ(phone.CountLog("Test Time"), 0);  // no key was pressed for the operator
  phone.program->PressKey(0, KEY_VOLUMEDOWN);
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test FM"));
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kFm), 1);
  EXPECT_EQ(phone.root.ReadFile("/.sim/fm.log"), kPowerUp);
}

// Without the state file the headset jack input device is watched instead.
TEST(FmTest, TheJackDeviceSignalsTheHeadset) {
  harness::PhoneDescription description = FmPhone({});
  description.files["/vendor/etc/PCBA.conf"] += "sensor\tHde\theadset-jack\n";
  harness::InputDeviceSpec jack;
  jack.name = "headset-jack";
  jack.switches = {SW_HEADPHONE_INSERT};
  description.inputs.push_back(jack);
  FmRun run(description, {});
  bench::Phone& phone = run.phone;
  phone.Start(kClockRate);
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("Please Reinsert the Headset!"));
  ASSERT_TRUE(phone.program->WaitForInputReaders(kJackDevice, 1));
  phone.program->SendEvent(kJackDevice, EV_SW, SW_HEADPHONE_INSERT, 1);
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test FM"));
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kFm), 1);
  EXPECT_TRUE(phone.program->WaitForLog("headset event: tmp= 1"));
}

TEST(FmTest, AMissingJackDeviceFailsTheHeadsetCheck) {
  struct Case {
    const char* name;
    const char* sensor_line;
    bool fail_key;  // the worker presses fail; otherwise the operator must
  };
  const Case cases[] = {
      {"named but absent", "sensor\tHde\theadset-jack\n", true},
      {"not named", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::PhoneDescription description = FmPhone({});
    description.files["/vendor/etc/PCBA.conf"] += c.sensor_line;
    FmRun run(description, {});
    bench::Phone& phone = run.phone;
    phone.Start(kClockRate);
    ASSERT_TRUE(bench::RunOnlyItem(phone));
    ASSERT_TRUE(phone.WaitForLog("mmitest headset check failed"));
    if (c.fail_key) {
      EXPECT_NE(phone.LastScreenTitled("> Test FM")->FindText("qvtcphone-Jack"), nullptr);
    } else {
      // No headset was seen: only the fail button is offered.
      ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
      phone.program->PressKey(0, KEY_VOLUMEDOWN);
      phone.program->PressKey(0, KEY_POWER);
    }
    ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test FM"));
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kFm), 2);
    EXPECT_EQ(phone.root.ReadFile("/.sim/fm.log"), "");
  }
}

}  // namespace
