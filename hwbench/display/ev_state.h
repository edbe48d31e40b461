// Global state of the input poller: the open event devices.
#pragma once

#include <poll.h>

#define EV_MAX_DEVICES 16

extern struct pollfd ev_fds[EV_MAX_DEVICES];
extern unsigned ev_count;
