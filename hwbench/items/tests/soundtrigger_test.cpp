// The sound-trigger test on the simulated phone: the DSP /dev/rt5512 answers
// its start and stop from the knobs of phone.conf, the mixer records its
// settings, and the control pipe the sample it was asked to play.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>
#include <vector>

#include "items/tests/audio_bench.h"
#include "testing/item_run.h"

namespace {

using items_test::AudioPhone;
using items_test::kAudioPipe;

constexpr int kKeypad = 0;
// The same number puts the item into the phone description and looks up its result after the run,
// so a change here moves both together.
constexpr int kSoundTriggerCase = 46;
const char kDevice[] = "/dev/rt5512";
const char kFirmware[] = "/system/etc/hwbench/SMicTD1.dat";
// The length is part of the expected device logs: a full load appears as "firmware 1000" and the
// short one as "firmware 500". Changing it means changing those strings too.
const std::string kFirmwareBytes(1000, 'f');

// Any value but kNone needs an item that gets through its initialization, because the test body
// then waits for the firmware message and the prompt before it presses anything.
enum Operator {
  kNone,         // the test ends by itself
  kStartThenWait,  // Start, then the device or the time limit decides
  kStartThenFail,  // Start, then the fail key
  kBack,           // back at the Start prompt
};

// The item's wait for the operator begins: logged by each button wait, twice
// at the Start prompt when volume down is pressed there, then once for the
// PASS/FAIL wait.
const char kWaitBegins[] = "ui_handle_button: mmitest waite key";
// The PASS/FAIL wait took the time limit's fail; the run flag is cleared next.
const char kTimeLimitTaken[] = "ui_handle_button: mmitest keyP solved";
const char kWakeUp[] = "soundtrigger:wake up happened";

// A thread of the program held where it logs `at` until the log holds `until`
// `count` times, so that what the case checks does not depend on which of the
// item's threads runs first.
struct Hold {
  const char* at = "";
  const char* until = "";
  int count = 1;
};

// The clock of a case whose wake-up must come before the item's 31 s time
// limit: at this rate the limit lies some 15 s of real time after the wake
// thread is let go, so a stalled thread on a busy machine does not lose the
// race to the time-out.
constexpr double kWakeUpClockRate = 2;

struct TriggerCase {
  const char* name;
  bool device;
  bool firmware;
  std::vector<std::string> knobs;
  Operator op;
  int result;
  const char* text;       // the last text of the item's screen
  const char* log;        // a log line of the run ("" none)
  const char* device_log; // what the device did, "|"-joined
  Hold hold = {};  // none by default
  double clock_rate = items_test::kAudioClockRate;
};

// Turns the device or mixer log into one comparable line: "write 0\nwrite 1\n" becomes "write
// 0|write 1". An empty log stays empty, which is what the cases with no device activity expect.
std::string Joined(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? '|' : c;
  if (!out.empty() && out.back() == '|') out.pop_back();
  return out;
}

class SoundTriggerTest : public testing::TestWithParam<TriggerCase> {};

TEST_P(SoundTriggerTest, RecordsWhatTheDspAnswered) {
  const TriggerCase& c = GetParam();
  harness::PhoneDescription d = items_test::AudioDescription({{kSoundTriggerCase, 1}});
  d.config_lines.insert(d.config_lines.end(), c.knobs.begin(), c.knobs.end());
  if (c.device) d.files[kDevice] = "";
  if (c.firmware) d.files[kFirmware] = kFirmwareBytes;
  AudioPhone audio(d);
  audio.AddPipe(kAudioPipe);
  bench::Phone& phone = audio.phone;
  if (*c.hold.at != '\0') phone.HoldThreadsAt({c.hold.at});
  audio.Start(c.clock_rate);
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  if (c.op != kNone) {
    ASSERT_TRUE(phone.program->WaitForLog("load dsp firmware success"));
    ASSERT_TRUE(phone.program->WaitForLog(kWaitBegins));
    // Volume down is no answer at the prompt.
    phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
    ASSERT_EQ(phone.WaitForLogCount(kWaitBegins, 2), 2);
    if (c.op == kBack) {
      phone.program->PressKey(kKeypad, KEY_BACK);
    } else {
      phone.TouchNext();
      ASSERT_TRUE(phone.WaitForScreen("Recognition Starting..."));
    }
    if (c.op == kStartThenFail) {
      ASSERT_GE(phone.WaitForLogCount(kWaitBegins, 3), 3);
      phone.program->PressKey(kKeypad, KEY_POWER);
    }
  }
  if (*c.hold.at != '\0') {
    ASSERT_GE(phone.WaitForLogCount(c.hold.until, c.hold.count), c.hold.count);
    phone.HoldThreadsAt({});
  }
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kSoundTriggerCase), c.result);
  const harness::JournalFrame* screen = phone.LastScreenTitled("> Test Soundtrigger");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->FindText(c.text), nullptr) << c.text;
  if (*c.log != '\0') {
    EXPECT_NE(phone.root.LogText().find(c.log), std::string::npos) << c.log;
  }
  EXPECT_EQ(Joined(host::ReadHostFile(phone.root.SimPath("rt5512.log"))), c.device_log);
}

// With this answer the device reports no wake-up after the start, while the stop is still answered
// unless rt5512.stop_silent is set as well.
const std::vector<std::string> kQuiet = {"rt5512.answer = -1"};
// Shared by all the cases that press Start, whatever their outcome: the closing "write 0" must
// follow a wake-up, an abort, a timeout and the fail key alike. Leaving with Back gives kLoaded,
// which lacks "write 1" and the ioctl.
const char kRecognised[] = "write 0|firmware 1000|write 1|ioctl 2 0|write 0";
const char kLoaded[] = "write 0|firmware 1000|write 0";

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundTriggerTest,
    testing::Values(
        // The wake-up comes after the operator's wait began (the wake thread
        // is held until then), well inside the time limit.
        TriggerCase{"AWakeUpPasses", true, true, {}, kStartThenWait, 1, "Test Pass!", kWakeUp,
                    kRecognised, Hold{kWakeUp, kWaitBegins, 3}, kWakeUpClockRate},
        TriggerCase{"NoWakeUpTimesOut", true, true, kQuiet, kStartThenWait, 2,
                    "Recognition Timeout!", "", kRecognised},
        // The wake thread reads the abort whenever it runs: the run flag stays
        // set until it has.
        TriggerCase{"AnAbortEndsTheWakeThreadAndTimesOut", true, true, {"rt5512.answer = 7"},
                    kStartThenWait, 2, "Recognition Timeout!", "soundtrigger abort 7",
                    kRecognised, Hold{kTimeLimitTaken, "soundtrigger abort 7"}},
        // The device answers neither the start nor the stop: its thread ends at
        // its own time limit instead of blocking in its read. The run flag stays
        // set until it has, however late the thread started its clock.
        TriggerCase{"ASilentDeviceEndsAtTheTimeLimit", true, true,
                    {"rt5512.answer = -1", "rt5512.stop_silent = 1"}, kStartThenWait, 2,
                    "Recognition Timeout!", "soundtrigger no answer in 31 s", kRecognised,
                    Hold{kTimeLimitTaken, "soundtrigger no answer in 31 s"}},
        TriggerCase{"TheOperatorFails", true, true, kQuiet, kStartThenFail, 2, "Test Fail!",
                    "", kRecognised},
        TriggerCase{"BackAtTheStartPromptFails", true, true, {}, kBack, 2, "Test Fail!", "",
                    kLoaded},
        TriggerCase{"MissingDevice", false, true, {}, kNone, 2,
                    "Initialization Failed! Please Try Again!", "can't open dev!", ""},
        TriggerCase{"MissingMixer", true, true, {"mixer.missing = 1"}, kNone, 2,
                    "Initialization Failed! Please Try Again!", "can't open mixer!", "write 0"},
        TriggerCase{"MissingControl", true, true, {"mixer.missing_controls = micbias2 power"},
                    kNone, 2, "Initialization Failed! Please Try Again!",
                    "can't get mixer name!", "write 0"},
        TriggerCase{"FailingDevice", true, true, {"rt5512.write_fail = 1"}, kNone, 2,
                    "Initialization Failed! Please Try Again!", "write dsp  error!", ""},
        TriggerCase{"MissingFirmware", true, false, {}, kNone, 2,
                    "Initialization Failed! Please Try Again!", "open firmware", "write 0|write 0"},
        TriggerCase{"FirmwareWrittenShort", true, true, {"rt5512.firmware_short = 1"}, kNone, 2,
                    "Initialization Failed! Please Try Again!", "",
                    "write 0|firmware 500|write 0"}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

TEST(SoundTriggerRouteTest, TheSampleAndTheMicBiasAreSetAndUndone) {
  harness::PhoneDescription d = items_test::AudioDescription({{kSoundTriggerCase, 1}});
  d.files[kDevice] = "";
  d.files[kFirmware] = kFirmwareBytes;
  AudioPhone audio(d);
  audio.AddPipe(kAudioPipe);
  // The wake-up comes once the PASS/FAIL wait began.
  audio.phone.HoldThreadsAt({kWakeUp});
  audio.Start(kWakeUpClockRate);
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  ASSERT_TRUE(audio.phone.program->WaitForLog(kWaitBegins));
  audio.phone.TouchNext();
  ASSERT_EQ(audio.phone.WaitForLogCount(kWaitBegins, 2), 2);
  audio.phone.HoldThreadsAt({});
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, kSoundTriggerCase), 1);
  EXPECT_EQ(audio.PipeLog(),
            std::string(kAudioPipe) +
                "\tout_devices_test=1;test_stream_route=0x1;samplerate=48000;channels=2;"
                "filepath=/system/etc/hwbench/sleep.pcm;\n" +
                kAudioPipe + "\tout_devices_test=0\n");
  EXPECT_EQ(Joined(host::ReadHostFile(audio.phone.root.SimPath("mixer.log"))),
            "open 0|set micbias2 power 0 1|set micbias2 power 0 0|close");
}

}  // namespace
