// The input-device poller: every /dev/input/event* device, opened once, polled
// together by the input thread.
#pragma once

#include <linux/input.h>

// Opens up to 16 event devices; none when /dev/input cannot be read.
void ev_init(void);
// The descriptor that delivered a whole event into *ev; with `dont_wait`, -1 when
// none is ready, otherwise it waits until one is.
int ev_get(struct input_event* ev, int dont_wait);
