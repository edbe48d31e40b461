// ADF display devices: /dev/adf<D> (the device), /dev/adf-interface<D>.0 (its one
// interface) and /dev/adf-overlay-engine<D>.0 (its one overlay engine), present
// when the harness created those nodes. The engine may attach to the interface;
// buffers are memfds the program maps; a post shows the buffer on the panel.
// phone.conf keys, per device D (defaults in brackets):
//   adf.D.interface_flags [1 = primary]   adf.D.formats [RX24] (four-character codes)
//   adf.D.attached [0: 1 = the engine is attached already]
//   adf.D.max_buffers [2]: further buffer allocations fail with ENOMEM
//   adf.D.pitch [the row's bytes, aligned]: the pitch of its buffers (pitch x height bytes)
//   adf.D.data_growth [0]: each data answer on a descriptor lists this many more
//     copies of each list's last entry than the answer before it (lists that grow
//     between the two passes of a data request); the arrays given are filled as
//     far as they reach, and the counts tell the whole lists
// The mode is display.width x display.height.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

int OpenAdfNode(std::string_view program_path, const std::string& host_path, int flags,
                mode_t mode);

}  // namespace host
