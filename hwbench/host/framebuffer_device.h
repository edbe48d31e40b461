// The framebuffer device /dev/graphics/fb0. Its memory is the regular file at that
// path in the root (sized by the harness: screens x height x line length), mapped
// for real by the program. The device answers the screen-information requests
// from phone.conf (display.width, display.height, fb.bits_per_pixel, fb.line_length,
// by default the row's pixels), pans to the y offset the program asks for, and shows the
// panned-to screen on the panel; blanking blanks the panel. A file smaller than
// one screen (0 bytes too) is a faulty device: it opens and reports that much
// memory, and the panel shows none of it. The panel scans out 32 and 16 bits per
// pixel; a device of any other depth (0, 8, 24: faulty for the program) answers
// the queries with it and shows nothing.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

int OpenFramebufferDevice(std::string_view program_path, const std::string& host_path, int flags,
                          mode_t mode);

}  // namespace host
