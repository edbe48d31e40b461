#include "input_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "harness/input_feed.h"
#include "harness/phone_process.h"
#include "layer_fixture.h"
#include "sim_files.h"

namespace {

using InputDeviceTest = LayerTest;

// Waits at most two seconds, so a lost event fails the test instead of hanging it. Polling first
// also lets the non-blocking descriptor wait for data. A partial event counts as failure.
bool ReadEvent(int fd, input_event* event) {
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 2000) != 1) return false;
  return read(fd, event, sizeof *event) == static_cast<ssize_t>(sizeof *event);
}

TEST_F(InputDeviceTest, EveryOpenDescriptorSeesEveryEvent) {
  int ui_thread = open("/dev/input/event0", O_RDONLY);
  int test_item = open("/dev/input/event0", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(ui_thread, 0);
  ASSERT_GE(test_item, 0);
  EXPECT_EQ(host::ReadHostFile(root().SimPath("input/event0.readers")), "2\n");

  harness::PressInputKey(root(), 0, KEY_POWER);
  for (int fd : {ui_thread, test_item}) {
    input_event event;
    ASSERT_TRUE(ReadEvent(fd, &event));
    EXPECT_EQ(event.type, EV_KEY);
    EXPECT_EQ(event.code, KEY_POWER);
    EXPECT_EQ(event.value, 1);
    EXPECT_NE(event.input_event_sec, 0);  // stamped with the program's clock
    ASSERT_TRUE(ReadEvent(fd, &event));
    EXPECT_EQ(event.type, EV_SYN);
  }
  EXPECT_EQ(host::InputEventsRead(0), 4);  // through both descriptors
  EXPECT_EQ(host::InputEventsRead(1), 0);
  close(test_item);
  EXPECT_EQ(host::ReadHostFile(root().SimPath("input/event0.readers")), "1\n");
  // The remaining reader still gets the release.
  input_event event;
  ASSERT_TRUE(ReadEvent(ui_thread, &event));
  ASSERT_TRUE(ReadEvent(ui_thread, &event));
  EXPECT_EQ(event.value, 0);
  EXPECT_EQ(host::InputEventsRead(0), 6);
  close(ui_thread);
}

TEST_F(InputDeviceTest, AnswersNameAxisAndEventBitQueries) {
  int touch = open("/dev/input/event1", O_RDONLY);
  ASSERT_GE(touch, 0);
  char name[64] = {};
  EXPECT_GT(ioctl(touch, EVIOCGNAME(sizeof name), name), 0);
  EXPECT_STREQ(name, "qvtc-touchscreen");
  char short_name[5] = {};
  // Five bytes hold four characters and the terminator.
  ioctl(touch, EVIOCGNAME(sizeof short_name), short_name);
  EXPECT_STREQ(short_name, "qvtc");  // cut to the caller's buffer, terminated

  input_absinfo x{};
  ASSERT_EQ(ioctl(touch, EVIOCGABS(ABS_MT_POSITION_X), &x), 0);
  EXPECT_EQ(x.minimum, 0);
  EXPECT_EQ(x.maximum, 719);
  input_absinfo pressure{};
  ASSERT_EQ(ioctl(touch, EVIOCGABS(ABS_PRESSURE), &pressure), 0);
  EXPECT_EQ(pressure.maximum, 0);  // an axis the device lacks reads as an empty range

  // Rounds up so that the last axis bits still get a byte.
  unsigned char abs_bits[(ABS_CNT + 7) / 8] = {};
  ASSERT_GT(ioctl(touch, EVIOCGBIT(EV_ABS, sizeof abs_bits), abs_bits), 0);
  // Bits are counted from the low end of each byte: axis 53 is bit 5 of byte 6.
  auto has = [&](int bit) { return (abs_bits[bit / 8] >> (bit % 8)) & 1; };
  EXPECT_TRUE(has(ABS_MT_POSITION_X));
  EXPECT_TRUE(has(ABS_MT_TRACKING_ID));
  EXPECT_FALSE(has(ABS_X));
  EXPECT_EQ(ioctl(touch, EVIOCGVERSION, name), -1);  // not a request the device answers
  close(touch);

  int keys = open("/dev/input/event0", O_RDONLY);
  unsigned char types = 0;
  // Event type 0 asks which event types exist; one byte covers types 0 to 7, and sync plus key
  // gives 3.
  ioctl(keys, EVIOCGBIT(0, 1), &types);
  EXPECT_EQ(types, (1 << EV_SYN) | (1 << EV_KEY));
  close(keys);
}

TEST_F(InputDeviceTest, AMissingDeviceCannotBeOpened) {
  // The default phone has just event0 and event1.
  EXPECT_EQ(open("/dev/input/event7", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
