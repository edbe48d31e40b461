// The input thread on a simulated phone: touches on menu rows and buttons in both
// multi-touch protocols, touch streams of a slot kernel (several fingers, other
// slots, values beyond the axes), the board's virtual keys, many input devices,
// the trackball and the headset key, read back through the key queue; and
// touches on the whole program.
#include "ui/input.h"

#include <limits.h>
#include <linux/input.h>

#include <string>
#include <vector>

#include "config/parse_config.h"
#include "testing/bench_phone.h"
#include "testing/item_run.h"
#include "testing/ui_fixture.h"
#include "ui/key_queue.h"
#include "ui/menu_types.h"
#include "ui/ui.h"

namespace {

using InputTest = UiTest;

// A key no test presses: sent behind the operator's events on the same device,
// it arrives after everything they queued.
const int kMarker = KEY_F24;
// Key waits that may time out while the marker is on its way (fast clock).
const int kMarkerWaits = 100;

// The keys that what the operator sent to `device` queued, in order; the touch's
// own BTN_TOUCH press is left out.
std::vector<int> QueuedKeyList(const UiTest& t, int device) {
  t.Send(device, EV_KEY, kMarker, 1);
  t.Send(device, EV_KEY, kMarker, 0);
  std::vector<int> keys;
  for (int waits = 0; waits < kMarkerWaits; waits++) {
    int key = ui_wait_key();
    if (key == kMarker) break;
    if (key != KEY_WAIT_TIMEOUT && key != BTN_TOUCH) keys.push_back(key);
  }
  return keys;
}

std::string QueuedKeys(const UiTest& t, int device) {
  std::string text;
  for (int key : QueuedKeyList(t, device)) text += (text.empty() ? "" : " ") + std::to_string(key);
  return text;
}

struct TapCase {
  int x, y;
  const char* keys;
};

// On 720 x 1440: title 118, menu rows 79 from there, buttons 180 x 144 at the bottom.
const TapCase kScreenTaps[] = {
    {360, 157, "1"},    {100, 394, "4"},   {700, 1184, "14"}, {360, 1260, ""},
    {360, 50, ""},      {90, 1368, "105"}, {630, 1368, "106"}, {360, 1368, "107"},
    {270, 1368, ""},  // between the pass and next buttons
};

class TouchTest : public InputTest {
 protected:
  // Taps each point on device `device` and records what it queued.
  void RunTaps(const harness::PhoneDescription& phone, int device,
               const std::vector<TapCase>& taps, bool read_config = false) {
    StartPhone(phone);
    ASSERT_EQ(RunOnPhone([&] {
                host::SetClockRate(200);
                if (read_config) parse_config();
                ui_init();
                for (size_t i = 0; i < taps.size(); i++) {
                  Tap(device, taps[i].x, taps[i].y);
                  RecordFact("tap " + std::to_string(i), QueuedKeys(*this, device));
                }
                return 0;
              }),
              0);
    for (size_t i = 0; i < taps.size(); i++) {
      EXPECT_EQ(Fact("tap " + std::to_string(i)), taps[i].keys)
          << "tap " << i << " at " << taps[i].x << "," << taps[i].y;
    }
  }
};

TEST_F(TouchTest, TouchesOnRowsAndButtonsWithTrackingIds) {
  RunTaps(harness::PhoneDescription(), 1,
          std::vector<TapCase>(std::begin(kScreenTaps), std::end(kScreenTaps)));
}

TEST_F(TouchTest, TouchesOnRowsAndButtonsInFramedReports) {
  harness::PhoneDescription phone;
  phone.inputs[1].touch_tracking_ids = false;
  RunTaps(phone, 1, std::vector<TapCase>(std::begin(kScreenTaps), std::end(kScreenTaps)));
}

TEST_F(TouchTest, TouchOnTheFourthRowOfAThreeRowPageSelectsNothing) {
  menu_info rows[] = {{0, "> One", nullptr}, {0, "> Two", nullptr}, {0, "> Three", nullptr}};
  ASSERT_EQ(RunOnPhone([&] {
              host::SetClockRate(200);
              ui_init();
              menu m{};
              m.title = "> Three Rows";
              m.rows = rows;
              m.item_total = 3;
              m.cur_item = 1;
              m.page_end = 3;
              m.page_total = 1;
              m.cur_page = 1;
              for (int row : {4, 3}) {
                Tap(1, 360, 118 + (row - 1) * 79 + 39);
                int action = ACTION_NONE;
                for (int key : QueuedKeyList(*this, 1)) action = device_handle_key(key);
                RecordFact("row " + std::to_string(row), menu_change(&m, action));
                RecordFact("highlight after " + std::to_string(row), m.cur_item);
              }
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("row 4"), "-1");
  EXPECT_EQ(Fact("highlight after 4"), "1");
  EXPECT_EQ(Fact("row 3"), "2");
  EXPECT_EQ(Fact("highlight after 3"), "2");
}

// Touch streams as a slot kernel sends them: a slot event only when the slot
// changes (slot 0 is current at first), a tracking id for each new contact and
// -1 when it lifts, positions in screen pixels of the default panel (scaled to
// its axes 0..719 x 0..1439) or raw axis values.
struct SlotEvent {
  int type, code, value;
};

class SlotStream {
 public:
  SlotStream& Slot(int slot) { return Add(EV_ABS, ABS_MT_SLOT, slot); }
  // A new contact in the current slot; its position follows.
  SlotStream& Contact(int id) { return Add(EV_ABS, ABS_MT_TRACKING_ID, id); }
  // A new contact at screen pixel (x, y), and the frame's end.
  SlotStream& Down(int id, int x, int y) { return Contact(id).Move(x, y); }
  // The current slot's position, and the frame's end.
  SlotStream& Move(int x, int y) { return Raw(x * kAxisX / kWidth, y * kAxisY / kHeight); }
  SlotStream& Raw(int x, int y) {
    Add(EV_ABS, ABS_MT_POSITION_X, x);
    Add(EV_ABS, ABS_MT_POSITION_Y, y);
    return Sync();
  }
  // The current slot's finger lifts, and the frame's end.
  SlotStream& Up() {
    Add(EV_ABS, ABS_MT_TRACKING_ID, -1);
    return Sync();
  }
  // One finger down at (x, y) in the current slot and up again.
  SlotStream& Tap(int id, int x, int y) { return Down(id, x, y).Up(); }

  void SendTo(const harness::PhoneRoot& root, int device) const {
    for (const SlotEvent& e : events_) harness::SendInputEvent(root, device, e.type, e.code, e.value);
  }

 private:
  static constexpr int kWidth = 720, kHeight = 1440, kAxisX = 719, kAxisY = 1439;
  SlotStream& Add(int type, int code, int value) {
    events_.push_back({type, code, value});
    return *this;
  }
  SlotStream& Sync() { return Add(EV_SYN, SYN_REPORT, 0); }
  std::vector<SlotEvent> events_;
};

// Screen points of the default 720 x 1440 screen: the centre of menu row r, and
// of the pass, next and fail buttons.
int RowY(int row) { return 118 + (row - 1) * 79 + 39; }
const int kCentreX = 360, kPassX = 90, kNextX = 360, kFailX = 630, kButtonY = 1368;

struct StreamStep {
  const char* what;
  SlotStream stream;
  const char* keys;  // what the step queued
};

struct StreamCase {
  const char* what;
  std::vector<StreamStep> steps;
};

TEST_F(TouchTest, EachTouchOfASlotKernelSelectsWhatItsFirstFingerTouched) {
  const std::vector<StreamCase> cases = {
      {"a tap, a two-finger touch, then one-finger taps",
       {{"tap in slot 0", SlotStream().Tap(10, kCentreX, RowY(1)), "1"},
        {"two fingers, the first lifts first",
         SlotStream().Down(11, kCentreX, RowY(4)).Slot(1).Down(12, kCentreX, RowY(7))
             .Slot(0).Up().Slot(1).Up(),
         "4"},
        {"tap in slot 0", SlotStream().Slot(0).Tap(13, kCentreX, RowY(2)), "2"},
        {"two fingers, the second lifts first",
         SlotStream().Down(14, kCentreX, RowY(5)).Slot(1).Down(15, kCentreX, RowY(8))
             .Up().Slot(0).Up(),
         "5"},
        {"tap on the pass button in slot 0", SlotStream().Tap(16, kPassX, kButtonY), "105"}}},
      {"the first touch in slot 3, then taps in slot 0",
       {{"tap in slot 3", SlotStream().Slot(3).Tap(20, kCentreX, RowY(5)), "5"},
        {"tap in slot 0", SlotStream().Slot(0).Tap(21, kCentreX, RowY(1)), "1"},
        {"tap on the fail button", SlotStream().Tap(22, kFailX, kButtonY), "106"}}},
      // A finger left down when the touch's first finger lifted belongs to no
      // touch: its moves and its lifting select nothing, and a new finger meanwhile
      // makes a touch of its own.
      {"a finger left down after the first one lifted",
       {{"two fingers, the first lifts",
         SlotStream().Down(30, kCentreX, RowY(3)).Slot(1).Down(31, kCentreX, RowY(6))
             .Slot(0).Up(),
         "3"},
        {"the finger left moves onto the next button",
         SlotStream().Slot(1).Move(kNextX, kButtonY), ""},
        {"a tap while it stays down", SlotStream().Slot(0).Tap(32, kCentreX, RowY(2)), "2"},
        {"it lifts on the next button", SlotStream().Slot(1).Up(), ""},
        {"tap in slot 1", SlotStream().Tap(33, kCentreX, RowY(9)), "9"}}},
      // Far beyond the axes, whose product with the screen size passes an int.
      {"touches beyond the axes",
       {{"wrapping onto the pass button in an int",
         SlotStream().Contact(40).Raw(5965323, 2983917).Up(), ""},
        {"the ends of the int range", SlotStream().Contact(41).Raw(INT_MIN, INT_MAX).Up(), ""},
        {"a tap after them", SlotStream().Tap(42, kPassX, kButtonY), "105"}}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartPhone(harness::PhoneDescription());
    ASSERT_EQ(RunOnPhone([&] {
                host::SetClockRate(200);
                ui_init();
                for (size_t i = 0; i < c.steps.size(); i++) {
                  c.steps[i].stream.SendTo(root(), 1);
                  RecordFact("step " + std::to_string(i), QueuedKeys(*this, 1));
                }
                return 0;
              }),
              0);
    for (size_t i = 0; i < c.steps.size(); i++) {
      EXPECT_EQ(Fact("step " + std::to_string(i)), c.steps[i].keys) << c.steps[i].what;
    }
  }
}

const char kBoardKeys[] =
    "# board keys of this panel\n"
    "0x02:1:2:3:4:5:0x01:139:300:50:200:100\n"  // a group not marked 0x01 is skipped
    "0x01:158:360:157:720:79\n";                 // over menu row 1: the board key wins

TEST_F(TouchTest, BoardVirtualKeysWhenTheConfigurationHasAMenuKey) {
  harness::PhoneDescription phone;
  phone.files[PCBA_CONF_PATH] = "key\tMenu\t139\n";
  phone.files["/sys/board_properties/virtualkeys.qvtc-touchscreen"] = kBoardKeys;
  RunTaps(phone, 1, {{300, 50, "139"}, {360, 157, "158"}, {360, 236, "2"}, {2, 3, ""}}, true);
}

TEST_F(TouchTest, NoBoardVirtualKeysWithoutAMenuKey) {
  harness::PhoneDescription phone;
  phone.files[PCBA_CONF_PATH] = "key\tBack\t158\n";
  phone.files["/sys/board_properties/virtualkeys.qvtc-touchscreen"] = kBoardKeys;
  RunTaps(phone, 1, {{300, 50, ""}, {360, 157, "1"}}, true);
}

TEST_F(TouchTest, MissingBoardKeyFileLeavesTheScreenKeys) {
  harness::PhoneDescription phone;
  phone.files[PCBA_CONF_PATH] = "key\tMenu\t139\n";
  RunTaps(phone, 1, {{300, 50, ""}, {360, 157, "1"}}, true);
  EXPECT_NE(root().LogText().find("[Touch] Could not open virtual keys file[2]"),
            std::string::npos);
}

TEST_F(TouchTest, DeviceNameWithASlashIsRefused) {
  harness::PhoneDescription phone;
  phone.inputs[1].name = "ts/../../../vendor/keys";
  phone.files[PCBA_CONF_PATH] = "key\tMenu\t139\n";
  phone.files["/sys/board_properties/virtualkeys.ts/placeholder"] = "";
  phone.files["/vendor/keys"] = "0x01:139:300:50:200:100\n";
  RunTaps(phone, 1, {{300, 50, ""}, {360, 157, "1"}}, true);
  EXPECT_NE(root().LogText().find("virtual keys device name refused: ts/../../../vendor/keys"),
            std::string::npos);
}

TEST_F(TouchTest, TouchScreenBehindTenOtherDevices) {
  harness::PhoneDescription phone;
  harness::InputDeviceSpec pad = phone.inputs[0];
  harness::InputDeviceSpec touch = phone.inputs[1];
  phone.inputs.assign(10, pad);
  phone.inputs.push_back(touch);
  StartPhone(phone);
  ASSERT_EQ(RunOnPhone([&] {
              host::SetClockRate(200);
              ui_init();
              // Every key pad is seen first, so the touch screen's record comes last.
              std::string keys;
              for (int device = 0; device < 10; device++) {
                Press(device, KEY_VOLUMEUP);
                keys += QueuedKeys(*this, device);
              }
              RecordFact("key pads", keys);
              Tap(10, 360, 394);
              RecordFact("tap", QueuedKeys(*this, 10));
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("key pads"), "115115115115115115115115115115");
  EXPECT_EQ(Fact("tap"), "4");
}

struct Motion {
  int type, code, value;
};

struct TrackballCase {
  const char* what;
  std::vector<Motion> events;
  const char* keys;
};

TEST_F(InputTest, TrackballMotionQueuesUpAndDown) {
  harness::PhoneDescription phone;
  harness::InputDeviceSpec ball;
  ball.name = "qvtc-trackball";
  ball.trackball = true;
  phone.inputs.push_back(ball);
  const Motion down = {EV_REL, REL_Y, 2}, up = {EV_REL, REL_Y, -2}, sync = {EV_SYN, SYN_REPORT, 0};
  const std::vector<TrackballCase> cases = {
      {"four steps down", {down, sync, down, sync}, "108"},
      {"four steps up", {up, sync, up, sync}, "103"},
      {"three steps are not enough", {{EV_REL, REL_Y, 3}, sync}, ""},
      {"the sum restarts after a key", {down, {EV_KEY, KEY_VOLUMEUP, 1}, down}, "115"},
      {"the sum restarts after each key queued", {{EV_REL, REL_Y, 9}, {EV_REL, REL_Y, 2}}, "108"},
      {"sideways motion does not count", {{EV_REL, REL_X, 9}, {EV_REL, REL_X, 9}}, ""},
      // Motion as large as a device can report, on top of a sum that is not zero.
      {"the largest motion down", {{EV_REL, REL_Y, 3}, {EV_REL, REL_Y, INT_MAX}}, "108"},
      {"the largest motion up", {{EV_REL, REL_Y, -3}, {EV_REL, REL_Y, INT_MIN}}, "103"},
  };
  StartPhone(phone);
  ASSERT_EQ(RunOnPhone([&] {
              host::SetClockRate(200);
              ui_init();
              for (const TrackballCase& c : cases) {
                for (const Motion& m : c.events) Send(2, m.type, m.code, m.value);
                // The marker key also leaves the sum at zero for the next case.
                RecordFact(c.what, QueuedKeys(*this, 2));
              }
              return 0;
            }),
            0);
  for (const TrackballCase& c : cases) EXPECT_EQ(Fact(c.what), c.keys) << c.what;
}

bool HeadsetWaitArmed() {
  pthread_mutex_lock(&key_queue_lock);
  bool armed = headset_key_wait != 0;
  pthread_mutex_unlock(&key_queue_lock);
  return armed;
}

TEST_F(InputTest, HeadsetKeyIsCaughtByItsWaitAndQueuedOtherwise) {
  ASSERT_EQ(RunOnPhone([&] {
              host::SetClockRate(200);
              ui_init();
              Press(0, KEY_MEDIA);
              RecordFact("no wait", QueuedKeys(*this, 0));
              // The press comes once the wait is armed; the wait lasts a second,
              // room for the press to arrive even on a loaded machine.
              host::SetClockRate(1);
              std::thread hands([&] {
                for (int i = 0; i < kPatienceMs && !HeadsetWaitArmed(); i++) PauseReal(1);
                Press(0, KEY_MEDIA);
              });
              RecordFact("pressed in the wait", wait_headset_key());
              hands.join();
              host::SetClockRate(200);
              RecordFact("queued after", QueuedKeys(*this, 0));
              RecordFact("no press", wait_headset_key());
              // The wait ended unseen and stays armed: a late press marks the next one.
              Press(0, KEY_MEDIA);
              RecordFact("late press queued", QueuedKeys(*this, 0));
              RecordFact("next wait", wait_headset_key());
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("no wait"), "226");
  EXPECT_EQ(Fact("pressed in the wait"), "1");
  EXPECT_EQ(Fact("queued after"), "");
  EXPECT_EQ(Fact("no press"), "0");
  EXPECT_EQ(Fact("late press queued"), "");
  EXPECT_EQ(Fact("next wait"), "1");
}

// The whole program, touched as the operator touches it.
constexpr int kTouchPanel = 1;
constexpr int kLcdCase = 0;

TEST(ProgramTouchTest, AfterATwoFingerTouchATapInSlot0OpensTheRowItTouches) {
  bench::Phone phone(bench::Support{{1, 1}});
  phone.Start();
  phone.MarkScreen();
  // Both fingers on the title band: the touch selects nothing.
  SlotStream().Down(1, 100, 50).Slot(1).Down(2, 600, 60).Slot(0).Up().Slot(1).Up()
      .SendTo(phone.root, kTouchPanel);
  SlotStream().Slot(0).Tap(3, kCentreX, RowY(bench::kBoardSingle + 1))
      .SendTo(phone.root, kTouchPanel);
  EXPECT_TRUE(phone.WaitForTitle("> Board Single Test Item"));
}

TEST(ProgramTouchTest, ATouchBeyondTheAxesPressesNoButtonOfTheLcdItem) {
  bench::Phone phone(bench::Support{{kLcdCase, 1}});
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForLog("mmitest waite key"));
  // Scaled in an int, this touch wrapped onto the pass button.
  SlotStream().Contact(1).Raw(5965323, 2983917).Up().SendTo(phone.root, kTouchPanel);
  // The operator answers on the same panel, so the answer comes after the touch.
  SlotStream().Tap(2, kFailX, kButtonY).SendTo(phone.root, kTouchPanel);
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kLcdCase), 2);
  EXPECT_EQ(phone.CountLog("mmitest vir pass solved"), 0);
  EXPECT_EQ(phone.CountLog("mmitest key vir fail solved"), 1);
}

}  // namespace
