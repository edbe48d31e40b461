// The FM receiver /dev/fm: answers the driver's requests of <linux/fm.h> (power
// up, power down, tune, seek, signal strength), each with a pointer to its record,
// and logs every record it receives to <root>/.sim/fm.log, one line each:
//   powerup err=0 band=1 space=1 hilo=0 freq=875
//   seek err=0 band=1 space=1 hilo=0 dir=1 th=4 freq=875
//   tune err=0 band=1 space=1 hilo=0 freq=1017
//   getrssi
//   powerdown type=0
// Knobs in phone.conf: fm.station (the frequency a seek finds, 100 kHz units,
// default 1017), fm.rssi (the strength read, a positive number, default 60), and
// fm.powerup_fails, fm.seek_fails, fm.tune_fails, fm.rssi_fails,
// fm.powerdown_fails = 1 make that request fail.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

int OpenFmDevice(std::string_view program_path, const std::string& host_path, int flags,
                 mode_t mode);

}  // namespace host
