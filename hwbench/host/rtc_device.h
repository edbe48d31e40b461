// The real-time clock /dev/rtc0. It answers RTC_RD_TIME and RTC_SET_TIME (UTC,
// struct rtc_time). Its time starts at the program's first open of the device:
// rtc.time (seconds since the epoch, default the program clock's) and advances
// rtc.rate seconds per program second (default 1); a freshly started clock is
// half-way through its first second, so its second changes fall half a second
// apart from that open. rtc.read_fail = 1 makes reads fail (EIO). The device
// exists when /dev/rtc0 is present in the root.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

int OpenRtcDevice(std::string_view program_path, const std::string& host_path, int flags,
                  mode_t mode);

}  // namespace host
