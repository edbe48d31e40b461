// The simulated real-time clock: its time from phone.conf, its rate, setting
// it, and its read fault.
#include <errno.h>
#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "virtual_clock.h"

namespace {

class RtcDeviceTest : public LayerTest {
 protected:
  void TearDown() override {
    host::SetClockRate(1);
    LayerTest::TearDown();
  }
  // A root with /dev/rtc0 and these phone.conf lines; program time runs fast
  // unless a test needs real time to keep clear of the clock's second edges.
  void UseClock(const std::vector<std::string>& lines, double clock_rate = kFastRate) {
    harness::PhoneDescription description;
    description.config_lines = lines;
    description.files["/dev/rtc0"] = "";
    UseRoot(description);
    host::SetClockRate(clock_rate);
  }
  static constexpr double kFastRate = 20;
  static rtc_time Read(int fd) {
    rtc_time t{};
    EXPECT_EQ(ioctl(fd, RTC_RD_TIME, &t), 0);
    return t;
  }
};

TEST_F(RtcDeviceTest, StartsAtItsConfiguredTimeAndRunsAtItsRate) {
  struct Case {
    const char* rate;
    int second_after_one;  // the second one program second after the open
  };
  for (const Case& c : {Case{"1", 21}, Case{"2", 22}, Case{"0", 20}}) {
    SCOPED_TRACE(c.rate);
    // With rtc.rate 2 a second edge falls a quarter of a second after the read
    // below: program time runs at real speed here, so a stall does not reach it.
    UseClock({"rtc.time = 1700000000", std::string("rtc.rate = ") + c.rate}, 1);
    int fd = open("/dev/rtc0", O_RDONLY);
    ASSERT_GE(fd, 0);
    rtc_time t = Read(fd);
    // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(t.tm_year, 123);
    EXPECT_EQ(t.tm_mon, 10);
    EXPECT_EQ(t.tm_mday, 14);
    EXPECT_EQ(t.tm_hour, 22);
    EXPECT_EQ(t.tm_min, 13);
    EXPECT_EQ(t.tm_sec, 20);
    sleep(1);  // half-way through a second, the count is clear of its edges
    EXPECT_EQ(Read(fd).tm_sec, c.second_after_one);
    close(fd);
  }
}

TEST_F(RtcDeviceTest, SettingTheTimeMovesTheClock) {
  UseClock({"rtc.time = 1700000000"});
  int fd = open("/dev/rtc0", O_RDWR);
  ASSERT_GE(fd, 0);
  rtc_time set{};
  set.tm_year = 120;  // 2020-01-01 00:00:00
  set.tm_mday = 1;
  ASSERT_EQ(ioctl(fd, RTC_SET_TIME, &set), 0);
  rtc_time t = Read(fd);
  EXPECT_EQ(t.tm_year, 120);
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_mday, 1);
  EXPECT_EQ(t.tm_hour, 0);
  close(fd);
}

TEST_F(RtcDeviceTest, ReadsFailOnRequest) {
  UseClock({"rtc.read_fail = 1"});
  int fd = open("/dev/rtc0", O_RDONLY);
  ASSERT_GE(fd, 0);
  rtc_time t{};
  errno = 0;
  EXPECT_EQ(ioctl(fd, RTC_RD_TIME, &t), -1);
  EXPECT_EQ(errno, EIO);
  close(fd);
}

TEST_F(RtcDeviceTest, APhoneWithoutTheNodeHasNoClock) {
  errno = 0;
  EXPECT_EQ(open("/dev/rtc0", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
