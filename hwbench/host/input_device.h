// Input event devices /dev/input/eventN. Every open gets its own pipe, and each
// event that the harness writes (the kernel's struct input_event) into the feed
// FIFO <root>/.sim/input/eventN reaches every open descriptor of that device, as
// the kernel's evdev does. An event without a time stamp gets the program's clock.
// The device answers EVIOCGNAME, EVIOCGBIT and EVIOCGABS from phone.conf:
//   input.N.name = touch-panel      input.N.keys = 114,115,116
//   input.N.abs.53 = 0,719          input.N.rel = 1        input.N.switches = 2
// <root>/.sim/input/eventN.readers holds the number of descriptors open, so the
// harness can wait until the program listens.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

int OpenInputDevice(std::string_view program_path, const std::string& host_path, int flags,
                    mode_t mode);

// The events read so far through the open descriptors of device `number` (of the
// current root) in this process. A thread that reads events one at a time reads
// the next one only after it has handled those before, so an in-process test can
// wait on this to know that the program has handled what it sent.
long InputEventsRead(int number);

}  // namespace host
