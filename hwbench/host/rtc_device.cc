/*
 * Keeps a clock on top of the program's virtual time and serves it through two ioctls on an
 * otherwise ordinary open file. The time is not ticked but computed at each read from a base, an
 * anchor and a rate, held in one state that all descriptors share. OpenRtcDevice starts that state
 * before it registers the node, and the ioctls rely on this order.
 */
#include "rtc_device.h"

#include <fcntl.h>
#include <linux/rtc.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "node_table.h"
#include "open_node.h"
#include "phone_config.h"
#include "real_libc.h"
#include "root_path.h"
#include "virtual_clock.h"

namespace host {
namespace {

constexpr double kStartFraction = 0.5;

// The clock's state in the program: where its time stood at `anchor` (program
// time, seconds) and how fast it runs.
struct RtcState {
  std::mutex lock;
  bool started = false;
  std::string root;  // a new root is a new phone, whose clock starts afresh
  double base = 0;
  double anchor = 0;
  double rate = 1;
};

RtcState& State() {
  static RtcState state;
  return state;
}

double ProgramSeconds() { return static_cast<double>(ToNanos(VirtualNow(CLOCK_REALTIME))) / 1e9; }

// Does nothing on later opens under the same root, so a time set by the program survives closing
// and reopening the device.
void StartOnce(RtcState& s) {
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.started && s.root == Root()) return;
  s.root = Root();
  PhoneConfig config = PhoneConfig::Load();
  double now = ProgramSeconds();
  // With rtc.time = 1000 the base is 1000.5, so at rate 1 the clock turns to 1001 half a second
  // later.
  s.base = static_cast<double>(config.GetInt("rtc.time", static_cast<long>(now))) + kStartFraction;
  s.rate = std::strtod(config.Get("rtc.rate", "1").c_str(), nullptr);
  s.anchor = now;
  s.started = true;
}

class RtcNode : public OpenNode {
 public:
  int Ioctl(int fd, unsigned long request, void* arg) override {
    RtcState& s = State();
    if (request == RTC_RD_TIME) {
      if (PhoneConfig::Load().GetInt("rtc.read_fail", 0) != 0) {
        errno = EIO;
        return -1;
      }
      double seconds;
      {
        std::lock_guard<std::mutex> hold(s.lock);
        seconds = s.base + (ProgramSeconds() - s.anchor) * s.rate;
      }
      // Floor also rounds down before the epoch: -0.5 becomes -1, where a plain cast would give 0.
      time_t whole = static_cast<time_t>(std::floor(seconds));
      struct tm tm;
      gmtime_r(&whole, &tm);
      rtc_time* out = static_cast<rtc_time*>(arg);
      *out = rtc_time{};
      out->tm_sec = tm.tm_sec;
      out->tm_min = tm.tm_min;
      out->tm_hour = tm.tm_hour;
      out->tm_mday = tm.tm_mday;
      out->tm_mon = tm.tm_mon;
      out->tm_year = tm.tm_year;
      out->tm_wday = tm.tm_wday;
      out->tm_yday = tm.tm_yday;
      return 0;
    }
    if (request == RTC_SET_TIME) {
      const rtc_time* in = static_cast<const rtc_time*>(arg);
      struct tm tm = {};
      tm.tm_sec = in->tm_sec;
      tm.tm_min = in->tm_min;
      tm.tm_hour = in->tm_hour;
      tm.tm_mday = in->tm_mday;
      tm.tm_mon = in->tm_mon;
      tm.tm_year = in->tm_year;
      std::lock_guard<std::mutex> hold(s.lock);
      // Base and anchor move together under the lock: a new base with the old anchor would add the
      // time already elapsed to the time just set. The rate stays.
      s.base = static_cast<double>(timegm(&tm));
      s.anchor = ProgramSeconds();
      return 0;
    }
    return OpenNode::Ioctl(fd, request, arg);
  }
};

}  // namespace

int OpenRtcDevice(std::string_view, const std::string& host_path, int flags, mode_t mode) {
  int fd = __real_open(host_path.c_str(), flags, mode);
  if (fd < 0) return fd;
  StartOnce(State());
  RegisterNode(fd, std::make_shared<RtcNode>());
  return fd;
}

}  // namespace host
