// The program's clock on the host. Time runs `rate` times faster than the host's
// (HWBENCH_CLOCK_RATE, default 1): every time read, sleep and time-out of the program
// goes through here, so a 30-second time-out takes 30/rate seconds of test time.
#pragma once

#include <time.h>

namespace host {

// Time runs at this multiple of real time.
double ClockRate();
// Changes the rate from now on; the program's time stays continuous.
void SetClockRate(double rate);

// The program's time on `clock` (real and program time agree when the layer starts).
timespec VirtualNow(clockid_t clock);
// How long the host must wait for a program duration to pass.
timespec RealDuration(const timespec& program_duration);
// The program duration that a host duration stands for.
timespec ProgramDuration(const timespec& real_duration);
// Host time on `clock` at which the program's absolute time `deadline` arrives.
timespec RealDeadline(clockid_t clock, const timespec& deadline);

// Arithmetic helpers on timespec values.
long long ToNanos(const timespec& ts);
timespec FromNanos(long long ns);

}  // namespace host
