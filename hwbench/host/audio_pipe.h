// The audio service's control pipe (/dev/pipe/mmi.audio.ctrl and its fallback
// /data/local/media/mmi.audio.ctrl): a FIFO in the root. Opening it never blocks
// and never waits for a reader; what the program writes on one descriptor is
// appended to <root>/.sim/audio_ctrl.log as "path<TAB>bytes" when it is closed.
// Knobs (phone.conf):
//   audio_pipe.eagain = N   the first N writes of each open fail with EAGAIN
//   audio_pipe.fail = 1     every write fails with EIO
//   audio_pipe.chunk = N    a write takes at most N bytes
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

int OpenAudioPipe(std::string_view program_path, const std::string& host_path, int flags,
                  mode_t mode);

}  // namespace host
