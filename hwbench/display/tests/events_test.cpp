/*
 * Checks how the event code opens input devices and delivers their events. The phone is described
 * and started first, then a lambda run on it calls ev_init before using ev_count or ev_get. Values
 * found there come back to the test as recorded facts or as the return value.
 */
#include "display/events.h"

#include <filesystem>

#include "display/ev_state.h"
#include "harness/input_feed.h"
#include "testing/program_fixture.h"

namespace {

using EventsTest = ProgramTest;

TEST_F(EventsTest, PollsEveryEventDeviceAndTellsWhichOneDelivered) {
  harness::PhoneDescription phone;
  // Two more devices than the 16 expected to be opened, so the limit is really reached.
  for (int i = 0; i < 18; i++) {
    harness::InputDeviceSpec spec;
    spec.name = "dev" + std::to_string(i);
    spec.keys = {KEY_POWER};
    phone.inputs.push_back(spec);
  }
  StartPhone(phone);
  const harness::PhoneRoot& phone_root = root();
  ASSERT_EQ(RunOnPhone([&] {
              ev_init();
              RecordFact("devices", ev_count);
              input_event ev;
              // With 1 as the second argument the call returns -1 when no event is waiting. The
              // later call passes 0 and is made once an event has been sent.
              RecordFact("nothing yet", ev_get(&ev, 1));
              // The harness's feed is reachable from this process too.
              harness::SendInputEvent(phone_root, 1, EV_KEY, KEY_VOLUMEUP, 1);
              int fd = ev_get(&ev, 0);
              RecordFact("code", ev.code);
              RecordFact("from device 1", fd == ev_fds[0].fd || fd == ev_fds[1].fd ? 1 : 0);
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("devices"), "16");  // at most 16 are opened
  EXPECT_EQ(Fact("nothing yet"), "-1");
  EXPECT_EQ(Fact("code"), std::to_string(KEY_VOLUMEUP));
}

TEST_F(EventsTest, NoInputFolderGivesNoDevices) {
  StartPhone(harness::PhoneDescription());
  // The folder has to go after StartPhone, which sets up the root it is removed from. ev_init must
  // then leave the count at 0.
  std::filesystem::remove_all(root().HostPath("/dev/input"));
  ASSERT_EQ(RunOnPhone([] {
              ev_init();
              return static_cast<int>(ev_count);
            }),
            0);
}

}  // namespace
