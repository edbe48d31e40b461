// The loopback and receiver tests on the simulated phone: loop commands in the
// simulated modem's log, plug-in commands in the test module's log, and the
// texts the audio control pipe received.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>

#include "items/tests/audio_bench.h"
#include "testing/item_run.h"

namespace {

using items_test::AudioPhone;
using items_test::kAudioPipe;
using items_test::kAudioPipeFallback;

constexpr int kKeypad = 0;
// The ids serve twice: they choose the item in the description the phone is built from, and they
// name the stored result that is compared at the end.
constexpr int kMainLoopCase = 9;
constexpr int kAssisLoopCase = 10;
constexpr int kReceiverCase = 12;

// One row is one run of a loop test: what is set up, the prompt to wait for, the key pressed, and
// the result and traffic expected. In the rows below KEY_VOLUMEDOWN goes with result 1 and
// KEY_POWER with 2.
struct LoopCase {
  const char* name;
  int case_id;
  const char* prompt;
  bool module;
  int key;
  int result;
  const char* modem;   // the modem's commands, "|"-joined
  const char* module_log;  // what the module received ("" without it)
};

class LoopbackTest : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopbackTest, SendsTheLoopCommandsAroundTheOperatorsAnswer) {
  const LoopCase& c = GetParam();
  AudioPhone audio(items_test::AudioDescription({{c.case_id, 1}}));
  if (c.module) audio.InstallAudioModule();
  audio.StartModem();
  audio.Start();
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  ASSERT_TRUE(audio.phone.WaitForScreen(c.prompt));
  // The prompt on the screen does not prove that the program is reading keys yet, so the key is
  // held back until the log says it waits for one.
  ASSERT_TRUE(audio.phone.program->WaitForLog("ui_handle_button: mmitest waite key"));
  audio.phone.program->PressKey(kKeypad, c.key);
  // Leaving the item comes before the logs are read, because the expected texts include the
  // command that ends the loop. Both logs are compared whole, so an extra, missing or reordered
  // command fails the row.
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, c.case_id), c.result);
  EXPECT_EQ(audio.ModemCommands(), c.modem);
  EXPECT_EQ(audio.ModuleLog(), c.module_log);
}

// The pieces are joined as adjacent literals, so both arguments must be string literals, not
// variables. With on = "AT+AUDIONPILOOP=1,2,1" the third line is the module's name, a tab, that
// command and "\r\n".
#define MODULE_LOG(on, off)                 \
  "fxtest_audio\tregister_fw_function\n"    \
  "fxtest_audio\tregister_fw_function\n"    \
  "fxtest_audio\t" on "\r\n"                \
  "fxtest_audio\t" off "\r\n"

// Without the module, the main and assis rows differ in the last field of the third command (1 or
// 2) and the second field of the fourth (1 or 3). With it, the modem's commands are the same for
// both and the difference shows in the last field of the module's log. The row's name becomes part
// of the test's name, so it must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Loopbacks, LoopbackTest,
    testing::Values(
        LoopCase{"MainByTheModemPasses", kMainLoopCase, "Please Test the Mic&Speaker Loop...",
                 false, KEY_VOLUMEDOWN, 1,
                 "AT+KQVLOOP=0,0,0,0,0,0|AT+KQVLOOP=1,1,8,2,3,0|AT+KQVLOOP=4,,,,,,2,1|"
                 "AT+KQVLOOP=0,1,8,2,3,0",
                 ""},
        LoopCase{"MainByTheModemFails", kMainLoopCase, "Please Test the Mic&Speaker Loop...",
                 false, KEY_POWER, 2,
                 "AT+KQVLOOP=0,0,0,0,0,0|AT+KQVLOOP=1,1,8,2,3,0|AT+KQVLOOP=4,,,,,,2,1|"
                 "AT+KQVLOOP=0,1,8,2,3,0",
                 ""},
        LoopCase{"AssisByTheModemPasses", kAssisLoopCase, "Please Test the Mic&Receiver Loop...",
                 false, KEY_VOLUMEDOWN, 1,
                 "AT+KQVLOOP=0,0,0,0,0,0|AT+KQVLOOP=1,1,8,2,3,0|AT+KQVLOOP=4,,,,,,2,2|"
                 "AT+KQVLOOP=0,3,8,2,3,0",
                 ""},
        LoopCase{"AssisByTheModemFails", kAssisLoopCase, "Please Test the Mic&Receiver Loop...",
                 false, KEY_POWER, 2,
                 "AT+KQVLOOP=0,0,0,0,0,0|AT+KQVLOOP=1,1,8,2,3,0|AT+KQVLOOP=4,,,,,,2,2|"
                 "AT+KQVLOOP=0,3,8,2,3,0",
                 ""},
        // The module drives the modem itself, with the sender it was handed.
        LoopCase{"MainByTheModulePasses", kMainLoopCase, "Please Test the Mic&Speaker Loop...",
                 true, KEY_VOLUMEDOWN, 1, "AT+KQVLOOP=1,1,8,2,3,0|AT+KQVLOOP=0,1,8,2,3,0",
                 MODULE_LOG("AT+AUDIONPILOOP=1,2,1", "AT+AUDIONPILOOP=0,2,1")},
        LoopCase{"AssisByTheModuleFails", kAssisLoopCase, "Please Test the Mic&Receiver Loop...",
                 true, KEY_POWER, 2, "AT+KQVLOOP=1,1,8,2,3,0|AT+KQVLOOP=0,1,8,2,3,0",
                 MODULE_LOG("AT+AUDIONPILOOP=1,2,2", "AT+AUDIONPILOOP=0,2,2")}),
    [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// The receiver's sample, played through the control pipe.
const std::string kPlay =
    "out_devices_test=1;test_stream_route=1;samplerate=44100;channels=2;"
    "filepath=/system/media/engtest_sample.pcm;";
// Unlike the play text, this one has no closing semicolon; the log is compared byte for byte.
const std::string kStop = "out_devices_test=0";

struct ReceiverCase {
  const char* name;
  bool pipe;      // the control pipe exists
  bool fallback;  // its fallback exists
  // A configuration line for the phone; an empty string adds none.
  const char* knob;
  int key;
  int result;
  std::string pipe_log;  // what the pipes received
  const char* log;       // a log line of the run ("" none)
};

class ReceiverTest : public testing::TestWithParam<ReceiverCase> {};

TEST_P(ReceiverTest, PlaysTheSampleUntilTheOperatorAnswers) {
  const ReceiverCase& c = GetParam();
  harness::PhoneDescription d = items_test::AudioDescription({{kReceiverCase, 1}});
  // The line has to be added before AudioPhone is built, since the phone is constructed from this
  // description.
  if (*c.knob != '\0') d.config_lines.push_back(c.knob);
  AudioPhone audio(d);
  if (c.pipe) audio.AddPipe(kAudioPipe);
  if (c.fallback) audio.AddPipe(kAudioPipeFallback);
  // No modem is started for these rows, so the pointer in AudioPhone stays null and its destructor
  // skips the stop.
  audio.Start();
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  ASSERT_TRUE(audio.phone.WaitForScreen("Audio is Playing on the Receiver..."));
  ASSERT_TRUE(audio.phone.program->WaitForLog("ui_handle_button: mmitest waite key"));
  audio.phone.program->PressKey(kKeypad, c.key);
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, kReceiverCase), c.result);
  EXPECT_EQ(audio.PipeLog(), c.pipe_log);
  // A text sent together with its C terminator would leave a zero byte in the log; find sees it
  // because std::string keeps its own length.
  EXPECT_EQ(audio.PipeLog().find('\0'), std::string::npos);
  if (*c.log != '\0') {
    EXPECT_NE(audio.phone.root.LogText().find(c.log), std::string::npos) << c.log;
  }
}

// Builds the expected log of a complete run: the pipe's path, a tab and the text on each of two
// lines, play first and stop second.
std::string Received(const std::string& path) {
  return path + "\t" + kPlay + "\n" + path + "\t" + kStop + "\n";
}

// PipeFails creates both pipes and expects text on the first alone, so the fallback must stay
// unused while the main pipe exists. The rows with repeated or short writes expect the same two
// lines as an untroubled pipe, so a text cut off or sent twice fails them. Without a usable pipe
// the result still follows the key: 1 in the row with no pipe, 2 in the one whose pipe fails.
INSTANTIATE_TEST_SUITE_P(
    Pipes, ReceiverTest,
    testing::Values(
        ReceiverCase{"PipePasses", true, false, "", KEY_VOLUMEDOWN, 1, Received(kAudioPipe), ""},
        ReceiverCase{"PipeFails", true, true, "", KEY_POWER, 2, Received(kAudioPipe), ""},
        ReceiverCase{"FallbackPipe", false, true, "", KEY_VOLUMEDOWN, 1,
                     Received(kAudioPipeFallback), ""},
        ReceiverCase{"NoPipeStillWaitsForTheOperator", false, false, "", KEY_VOLUMEDOWN, 1, "",
                     "open audio pipe fail"},
        ReceiverCase{"AFullPipeIsWrittenAgain", true, false, "audio_pipe.eagain = 2",
                     KEY_VOLUMEDOWN, 1, Received(kAudioPipe), "pipe_write_warning ret is -1"},
        ReceiverCase{"ShortWritesGoOnToTheEnd", true, false, "audio_pipe.chunk = 7",
                     KEY_VOLUMEDOWN, 1, Received(kAudioPipe), ""},
        ReceiverCase{"AFailingPipeIsLoggedOnly", true, false, "audio_pipe.fail = 1", KEY_POWER, 2,
                     "", "pipe write error ,bytes read is 0"}),
    [](const testing::TestParamInfo<ReceiverCase>& info) { return std::string(info.param.name); });

// With the module installed, the sample's rate, channels and path travel in the module's command
// instead of the pipe's text. One registration is expected here, against two in the loop tests.
TEST(ReceiverModuleTest, AModuleThatPlaysGetsTheStartAndStopCommands) {
  AudioPhone audio(items_test::AudioDescription({{kReceiverCase, 1}}));
  audio.AddPipe(kAudioPipe);
  audio.InstallAudioModule();
  audio.Start();
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  ASSERT_TRUE(audio.phone.program->WaitForLog("ui_handle_button: mmitest waite key"));
  audio.phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, kReceiverCase), 1);
  EXPECT_EQ(audio.ModuleLog(),
            "fxtest_audio\tregister_fw_function\n"
            "fxtest_audio\tAT+AUDIOPLAY=1,1,44100,2,\"/system/media/engtest_sample.pcm\"\r\n"
            "fxtest_audio\tAT+AUDIOPLAY=0\r\n");
  // The pipe was created above, so an empty log means that nothing was written to it, not that it
  // could not be opened.
  EXPECT_EQ(audio.PipeLog(), "");
}

}  // namespace
