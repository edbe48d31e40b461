// Hold points: places where a thread of the program may be held by a test of the
// simulated phone, so that the path where two threads meet in an order real timing
// seldom gives can be run on purpose. Only the simulated phone defines the hook;
// on the phone it is absent and a hold point does nothing.
#pragma once

extern "C" void hwbench_hold_point(const char* name) __attribute__((weak));

// Returns at once unless a test holds the point `name`.
static inline void eng_hold_point(const char* name) {
  if (hwbench_hold_point != nullptr) hwbench_hold_point(name);
}
