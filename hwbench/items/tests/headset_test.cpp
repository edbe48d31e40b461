// The headset test on the simulated phone, in its three forms: the switch file
// (a scripted node) with the "headset-keyboard" input device, the configured
// jack and key input devices, and the audio test module's headset type.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <chrono>
#include <string>
#include <vector>

#include "items/tests/audio_bench.h"
#include "testing/item_run.h"

namespace {

using items_test::AudioPhone;

constexpr int kKeypad = 0;
constexpr int kHeadsetCase = 13;
// KeyDevice announces this code and the tests send the same one to PressKey, so the two stay in
// step through this constant.
constexpr int kMediaKey = 226;
constexpr int kJack = 2;       // input devices added after the key pad and touch panel
constexpr int kHeadsetKey = 3;
// Same index as kJack, without a clash: the numbers follow the order of push_back on d.inputs.
// HeadsetPhone adds only the keyboard, while EventPhone adds the jack first and the key device
// second, giving 2 and 3. Another device pushed ahead of these would shift them.
constexpr int kHeadsetKeyboard = 2;  // the "headset-keyboard" of HeadsetPhone
const char kSwitchFile[] = "/sys/class/switch/h2w/state";

harness::InputDeviceSpec KeyDevice(const std::string& name) {
  harness::InputDeviceSpec key;
  key.name = name;
  key.keys = {kMediaKey};
  return key;
}

harness::PhoneDescription HeadsetPhone() {
  harness::PhoneDescription d = items_test::AudioDescription({{kHeadsetCase, 1}});
  d.inputs.push_back(KeyDevice("headset-keyboard"));
  return d;
}

// Waits until a later screen shows `text`.
bool Shows(bench::Phone& phone, const std::string& text) {
  // Polls the newest screen with the item's title, so text that is already up counts at once.
  // Where the same words may be left from an earlier step, use ShowsAfter instead. The null check
  // covers the time before the item has drawn anything.
  return harness::WaitUntil(
      [&] {
        const harness::JournalFrame* screen = phone.LastScreenTitled("> Test Headset");
        return screen != nullptr && screen->FindText(text) != nullptr;
      },
      harness::kPatience);
}

// Does `action` and waits for a screen drawn after it that shows `text`.
template <typename Action>
bool ShowsAfter(bench::Phone& phone, Action action, const std::string& text) {
  // The mark has to be set before the action runs; set afterwards, it could pass over a screen the
  // action caused at once, and the wait would run out.
  phone.MarkScreen();
  action();
  return phone.WaitForScreen(text);
}

// Presses the headset key until the plug-in form counts press `count`. The
// form listens for the key only while its key wait runs, so a press that comes
// as it redraws the count is not seen: its wait then ends unanswered and
// redraws the old count, and the key is pressed again.
bool PressUntilCounted(bench::Phone& phone, int device, int count) {
  const std::string counted = "Key pressed times:" + std::to_string(count);
  const std::string before = "Key pressed times:" + std::to_string(count - 1);
  // Limits the repeated presses as a whole. It is checked only between presses, and the wait
  // inside has a limit of its own, so the last round may run past it.
  auto deadline = std::chrono::steady_clock::now() + harness::kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<harness::JournalFrame> frames = harness::ReadJournal(phone.root);
    // The number of the newest frame is taken before the press, so that a count drawn earlier is
    // not mistaken for the answer to this press. With an empty journal the mark is 0.
    int marked = frames.empty() ? 0 : frames.back().number;
    phone.program->PressKey(device, kMediaKey);
    const char* next = nullptr;  // the first count a later frame shows
    harness::WaitUntil(
        [&] {
          // The first later frame that shows either count decides. For count 2, "Key pressed
          // times:2" ends the search with success, while "Key pressed times:1" means the press was
          // missed and the outer loop presses again. Frames with neither text are skipped.
          for (const harness::JournalFrame& frame : harness::ReadJournal(phone.root)) {
            if (frame.number <= marked) continue;
            if (frame.FindText(counted) != nullptr) next = counted.c_str();
            else if (frame.FindText(before) != nullptr) next = before.c_str();
            if (next != nullptr) return true;
          }
          return false;
        },
        harness::kPatience);
    // No count was redrawn within the whole wait, so pressing again is not tried.
    if (next == nullptr) return false;
    // Compares pointers, not text: next was set from one of two strings that live unchanged for
    // the whole call, so the address tells which was found.
    if (next == counted.c_str()) return true;
  }
  return false;
}

// Switch file form.
struct NodeCase {
  const char* name;
  const char* state;  // the switch file's value
  const char* mic_text;
  // The whole modem log expected, commands in order and joined by "|".
  const char* modem;
};

class HeadsetNodeTest : public testing::TestWithParam<NodeCase> {};

TEST_P(HeadsetNodeTest, ThreeKeyChangesPass) {
  const NodeCase& c = GetParam();
  AudioPhone audio(HeadsetPhone());
  audio.phone.root.ScriptNode(kSwitchFile, {c.state});
  audio.StartModem();
  audio.Start();
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  ASSERT_TRUE(Shows(audio.phone, c.mic_text));
  // The key is pressed only once device 2 has two readers, so the press is not sent before the
  // item listens.
  ASSERT_TRUE(audio.phone.program->WaitForInputReaders(2, 2));
  audio.phone.program->PressKey(2, kMediaKey);  // pressed, released
  ASSERT_TRUE(Shows(audio.phone, "Key State on Headset:Pressed!"));
  // A full press makes two changes, down and up, so the down of this second press is the third.
  // The test sends no pass key; the result 1 has to come from the key changes.
  audio.phone.program->PressKey(2, kMediaKey);  // pressed: the third change
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, kHeadsetCase), 1);
  const harness::JournalFrame* screen = audio.phone.LastScreenTitled("> Test Headset");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->FindText("Headset Inserted!"), nullptr);
  EXPECT_NE(screen->FindText("Please Test the HD&Speaker Loop..."), nullptr);
  // Waits for the third command, so that the comparison below does not read a log that is still
  // short of it.
  EXPECT_TRUE(audio.WaitForModemCommands(3));
  EXPECT_EQ(audio.ModemCommands(), c.modem);
}

// The last command repeats the first with its leading 1 turned to 0. The two headsets differ in
// the second field of those commands (2 or 4) and in the final field of the middle one (4 or 1).
INSTANTIATE_TEST_SUITE_P(
    Headsets, HeadsetNodeTest,
    testing::Values(
        NodeCase{"FourPole", "1", "Mic on Headset",
                 "AT+KQVLOOP=1,2,8,2,3,0|AT+KQVLOOP=4,,,,,,4,4|AT+KQVLOOP=0,2,8,2,3,0"},
        NodeCase{"ThreePole", "2", "No Mic on Headset",
                 "AT+KQVLOOP=1,4,8,2,3,0|AT+KQVLOOP=4,,,,,,4,1|AT+KQVLOOP=0,4,8,2,3,0"}),
    [](const testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.name); });

TEST(HeadsetNodeTest, PassIsRefusedUntilInsertionAndAgainAfterRemoval) {
  AudioPhone audio(HeadsetPhone());
  const harness::PhoneRoot& root = audio.phone.root;
  root.ScriptNode(kSwitchFile, {"0"});
  audio.StartModem();
  audio.Start();
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  ASSERT_TRUE(Shows(audio.phone, "Headset Uninsert!"));
  ASSERT_TRUE(audio.phone.program->WaitForLog("ui_handle_button: mmitest waite key"));
  audio.phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);  // refused
  ASSERT_TRUE(ShowsAfter(
      audio.phone, [&] { root.AppendNodeValues(kSwitchFile, {"1"}); }, "Headset Inserted!"));
  ASSERT_TRUE(ShowsAfter(
      audio.phone, [&] { root.AppendNodeValues(kSwitchFile, {"0"}); }, "Headset Uninsert!"));
  audio.phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);  // refused again
  audio.phone.program->PressKey(kKeypad, KEY_POWER);
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, kHeadsetCase), 2);
  // This line would be logged for an accepted pass key, so a count of 0 shows that both presses
  // were refused, before insertion and after removal.
  EXPECT_EQ(audio.phone.CountLog("mmitest keyVD solved"), 0);
  // The log follows the scripted values 0, 1, 0: an all-zero command, the pair for the inserted
  // headset, the all-zero command again, and last the command that ends the test.
  EXPECT_EQ(audio.ModemCommands(),
            "AT+KQVLOOP=0,0,0,0,0,0|AT+KQVLOOP=1,2,8,2,3,0|AT+KQVLOOP=4,,,,,,4,4|"
            "AT+KQVLOOP=0,0,0,0,0,0|AT+KQVLOOP=0,2,8,2,3,0");
}

TEST(HeadsetNodeTest, WithoutTheHeadsetKeyboardOnlyFailEndsTheTest) {
  // Built from AudioDescription directly, since HeadsetPhone would add the keyboard. The switch
  // file reads "1" throughout, yet pass must still be refused.
  AudioPhone audio(items_test::AudioDescription({{kHeadsetCase, 1}}));
  audio.phone.root.ScriptNode(kSwitchFile, {"1"});
  audio.StartModem();
  audio.Start();
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  ASSERT_TRUE(audio.phone.program->WaitForLog("open headset-keyboard fail"));
  ASSERT_TRUE(audio.phone.program->WaitForLog("ui_handle_button: mmitest waite key"));
  audio.phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);  // refused: no headset was seen
  audio.phone.program->PressKey(kKeypad, KEY_POWER);
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, kHeadsetCase), 2);
  EXPECT_EQ(audio.phone.CountLog("mmitest keyVD solved"), 0);
}

// Event form: the jack and key devices named in the configuration.
harness::PhoneDescription EventPhone(const std::string& key_name) {
  // key_name goes only into the configuration; the device itself is always called
  // "qvtc-headset-key". Passing any other name therefore gives a phone whose configured key device
  // does not exist.
  harness::PhoneDescription d = items_test::AudioDescription({{kHeadsetCase, 1}});
  d.files["/vendor/etc/PCBA.conf"] +=
      "sensor\tHde\tqvtc-headset-jack\nsensor\tHdk\t" + key_name + "\n";
  harness::InputDeviceSpec jack;
  jack.name = "qvtc-headset-jack";
  jack.switches = {SW_HEADPHONE_INSERT, SW_MICROPHONE_INSERT};
  d.inputs.push_back(jack);
  d.inputs.push_back(KeyDevice("qvtc-headset-key"));
  return d;
}

// A negative mic sends no microphone event at all, which differs from sending 0. The closing
// SYN_REPORT makes the switch events before it one report, so headphone and microphone change
// together.
void Plug(harness::PhoneProcess& program, int headphone, int mic) {
  program.SendEvent(kJack, EV_SW, SW_HEADPHONE_INSERT, headphone);
  if (mic >= 0) program.SendEvent(kJack, EV_SW, SW_MICROPHONE_INSERT, mic);
  program.SendEvent(kJack, EV_SYN, SYN_REPORT, 0);
}

TEST(HeadsetEventTest, InsertionWithMicrophoneAndThreeKeyChangesPass) {
  AudioPhone audio(EventPhone("qvtc-headset-key"));
  audio.StartModem();
  audio.Start();
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  harness::PhoneProcess& program = *audio.phone.program;
  ASSERT_TRUE(program.WaitForInputReaders(kJack, 2));
  // Both devices need their readers first: the jack for the plug events, the key device for the
  // presses that follow.
  ASSERT_TRUE(program.WaitForInputReaders(kHeadsetKey, 2));
  Plug(program, 1, 1);
  ASSERT_TRUE(Shows(audio.phone, "Mic on Headset"));
  program.PressKey(kHeadsetKey, kMediaKey);
  ASSERT_TRUE(Shows(audio.phone, "Key State on Headset:Release!"));
  program.PressKey(kHeadsetKey, kMediaKey);
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, kHeadsetCase), 1);
  EXPECT_EQ(audio.ModemCommands(),
            "AT+KQVLOOP=1,1,8,2,3,0|AT+KQVLOOP=4,,,,,,4,4|AT+KQVLOOP=0,1,8,2,3,0");
}

TEST(HeadsetEventTest, AHeadsetWithoutMicrophoneThenRemoved) {
  AudioPhone audio(EventPhone("qvtc-headset-key"));
  audio.StartModem();
  audio.Start();
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  harness::PhoneProcess& program = *audio.phone.program;
  ASSERT_TRUE(program.WaitForInputReaders(kJack, 2));
  // Plugged once the item's screen is up with its button bar.
  ASSERT_TRUE(program.WaitForLog("ui_handle_button: mmitest waite key"));
  Plug(program, 1, 0);
  ASSERT_TRUE(Shows(audio.phone, "No Mic on Headset"));
  const harness::JournalEntry* no_mic =
      audio.phone.LastScreenTitled("> Test Headset")->FindText("No Mic on Headset");
  // Opaque red marks the missing microphone.
  EXPECT_EQ(no_mic->rgba, 0xFF0000FFu);
  ASSERT_TRUE(ShowsAfter(audio.phone, [&] { Plug(program, 0, -1); }, "Headset Uninsert!"));
  program.PressKey(kKeypad, KEY_VOLUMEDOWN);  // refused without a headset
  program.PressKey(kKeypad, KEY_POWER);
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, kHeadsetCase), 2);
  EXPECT_EQ(audio.phone.CountLog("mmitest keyVD solved"), 0);
  // Unlike the switch file form, removal adds no all-zero command here: only the insertion pair
  // and the closing command are expected.
  EXPECT_EQ(audio.ModemCommands(),
            "AT+KQVLOOP=1,1,8,2,3,0|AT+KQVLOOP=4,,,,,,4,1|AT+KQVLOOP=0,1,8,2,3,0");
}

TEST(HeadsetEventTest, AConfiguredKeyDeviceThatIsMissingFailsAtOnce) {
  AudioPhone audio(EventPhone("no-such-headset-key"));
  audio.StartModem();
  audio.Start();
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  // No key is pressed in this test, so the fail result has to come from the item itself.
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, kHeadsetCase), 2);
  const harness::JournalFrame* screen = audio.phone.LastScreenWith("headset-keyboard");
  ASSERT_NE(screen, nullptr);
  // The screen names the device "headset-keyboard", in red, and not by the name from the
  // configuration.
  EXPECT_EQ(screen->FindText("headset-keyboard")->rgba, 0xFF0000FFu);
}

// Plug-in form: the module answers the headset type from .sim/fxtest_headset.
TEST(HeadsetModuleTest, PassIsRefusedUntilFoundThenTwoPressesPass) {
  AudioPhone audio(HeadsetPhone());
  audio.InstallAudioModule();
  // A type the test does not know is asked again.
  audio.phone.root.WriteFile("/.sim/fxtest_headset", "7\n0\n");
  audio.StartModem();
  audio.Start();
  ASSERT_TRUE(bench::RunOnlyItem(audio.phone));
  harness::PhoneProcess& program = *audio.phone.program;
  ASSERT_TRUE(Shows(audio.phone, "Headset Uninsert!"));
  ASSERT_TRUE(program.WaitForLog("ui_handle_button: mmitest waite key"));
  program.PressKey(kKeypad, KEY_VOLUMEDOWN);  // refused
  // Changes the module's answer while the item is running; the item has to ask again to notice the
  // headset.
  audio.phone.root.WriteFile("/.sim/fxtest_headset", "2\n");
  ASSERT_TRUE(Shows(audio.phone, "No Mic on Headset"));
  // Round 1 waits for count 0 and presses until 1 is shown, round 2 goes from 1 to 2. Waiting for
  // the old count first makes sure the form has drawn it before the key is pressed.
  for (int presses = 1; presses <= 2; ++presses) {
    ASSERT_TRUE(Shows(audio.phone, "Key pressed times:" + std::to_string(presses - 1)));
    ASSERT_TRUE(PressUntilCounted(audio.phone, kHeadsetKeyboard, presses));
  }
  EXPECT_EQ(bench::ResultAfterLeaving(audio.phone, kHeadsetCase), 1);
  // The module form's own pass.
  EXPECT_EQ(audio.phone.WaitForLogCount("mmitest keyVD solved", 1), 1);
  EXPECT_TRUE(audio.phone.WaitForLog("unknown headset type 7"));
  std::string log = audio.ModuleLog();
  size_t on = log.find("fxtest_audio\tAT+AUDIONPILOOP=1,4,4\r\n");
  size_t off = log.find("fxtest_audio\tAT+AUDIONPILOOP=0,4,4\r\n");
  EXPECT_NE(log.find("fxtest_audio\tAT+HEADSETTYPE\r\n"), std::string::npos);
  ASSERT_NE(on, std::string::npos) << log;
  EXPECT_GT(off, on);
  // The modem gets just the opening and closing commands in this form; the AT+KQVLOOP=4 command of
  // the other two forms is not expected.
  EXPECT_EQ(audio.ModemCommands(), "AT+KQVLOOP=1,1,8,2,3,0|AT+KQVLOOP=0,1,8,2,3,0");
}

}  // namespace
