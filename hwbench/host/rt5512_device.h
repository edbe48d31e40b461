// The sound-trigger DSP /dev/rt5512. The program writes the byte '0' (off), its
// firmware, and '1' (start recognition); the device then answers one byte on the
// descriptor's reads; request 2 stops recognition and answers a byte 0, so a
// blocked read ends. Everything the program did is appended to
// <root>/.sim/rt5512.log ("write 0", "firmware N", "write 1", "ioctl 2 0").
// Knobs (phone.conf):
//   rt5512.answer = N           the byte answered after '1' (default 1, a wake-up;
//                               another value aborts; -1 answers nothing)
//   rt5512.answer_delay_ms = N  program time before the answer (default 1000)
//   rt5512.stop_silent = 1      request 2 answers nothing (a device that hangs)
//   rt5512.write_fail = 1       every write fails with EIO
//   rt5512.firmware_short = 1   the firmware write takes half of the bytes
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

int OpenRt5512(std::string_view program_path, const std::string& host_path, int flags, mode_t mode);

}  // namespace host
