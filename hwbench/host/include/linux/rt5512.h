// The sound-trigger DSP driver's interface (/dev/rt5512): one-byte commands
// written to the device (besides the firmware, written whole), the byte a read
// answers once recognition runs, and the request that stops it.
#pragma once

// Commands, each written as a single byte.
#define RT5512_CMD_OFF '0'
#define RT5512_CMD_START '1'

// The byte a read answers: a wake-up word was heard; after
// RT5512_STOP_RECOGNITION a read answers RT5512_STOPPED.
#define RT5512_WAKE_UP 1
#define RT5512_STOPPED 0

// A bare request number (not an _IO code), with no argument.
#define RT5512_STOP_RECOGNITION 2
