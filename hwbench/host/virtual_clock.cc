/*
 * Runs the program's clocks at a chosen multiple of the host's. One ClockState, built on first use
 * and shared by the callers, keeps a pair of origins per clock id and scales the time passed since
 * them. VirtualNow reads from it, while RealDuration and RealDeadline turn program waits into host
 * waits by dividing by the rate. Values travel as whole nanoseconds and become timespec again at
 * the edges.
 */
#include "virtual_clock.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "real_libc.h"

namespace host {
namespace {

constexpr long long kNanosPerSecond = 1000000000LL;
// Clock ids the kernel knows (CLOCK_REALTIME .. CLOCK_TAI).
constexpr int kClockCount = 12;

long long RealNanos(clockid_t clock) {
  timespec ts{};
  __real_clock_gettime(clock, &ts);
  return ToNanos(ts);
}

// Program time = origin_program + (real - origin_real) * rate, per clock. A change
// of rate moves both origins to "now", so no clock jumps.
class ClockState {
 public:
  ClockState() {
    // An unset, non-numeric, zero or negative rate gives 1.0; atof returns 0 for text that is no
    // number.
    const char* env = std::getenv("HWBENCH_CLOCK_RATE");
    double rate = env ? std::atof(env) : 1.0;
    rate_ = rate > 0 ? rate : 1.0;
    for (int c = 0; c < kClockCount; ++c) {
      origin_real_[c] = RealNanos(c);
      origin_program_[c] = origin_real_[c];
    }
  }

  double rate() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rate_;
  }

  void set_rate(double rate) {
    if (rate <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int c = 0; c < kClockCount; ++c) {
      long long real = RealNanos(c);
      // Uses the old rate_ and old origin_real_, so it must come before both are replaced. At rate
      // 10, three real seconds after the origin, the new program origin is 30 seconds on.
      origin_program_[c] = ProgramNanosLocked(c, real);
      origin_real_[c] = real;
    }
    rate_ = rate;
  }

  long long program_nanos(clockid_t clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ProgramNanosLocked(clock, RealNanos(clock));
  }

 private:
  long long ProgramNanosLocked(clockid_t clock, long long real) const {
    // Ids outside the table have no origins and run unscaled.
    if (clock < 0 || clock >= kClockCount) return real;
    return origin_program_[clock] +
           static_cast<long long>((real - origin_real_[clock]) * rate_);
  }

  std::mutex mutex_;
  double rate_ = 1.0;
  long long origin_real_[kClockCount] = {};
  long long origin_program_[kClockCount] = {};
};

ClockState& State() {
  static ClockState state;
  return state;
}

}  // namespace

long long ToNanos(const timespec& ts) {
  return static_cast<long long>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

timespec FromNanos(long long ns) {
  if (ns < 0) ns = 0;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / kNanosPerSecond);
  ts.tv_nsec = static_cast<long>(ns % kNanosPerSecond);
  return ts;
}

double ClockRate() { return State().rate(); }

void SetClockRate(double rate) { State().set_rate(rate); }

timespec VirtualNow(clockid_t clock) {
  return FromNanos(State().program_nanos(clock));
}

timespec RealDuration(const timespec& program_duration) {
  // Rounded up, so a wait does not end before the program duration has passed.
  return FromNanos(static_cast<long long>(std::ceil(ToNanos(program_duration) / ClockRate())));
}

timespec ProgramDuration(const timespec& real_duration) {
  return FromNanos(static_cast<long long>(ToNanos(real_duration) * ClockRate()));
}

timespec RealDeadline(clockid_t clock, const timespec& deadline) {
  // At rate 10 a deadline 30 program seconds ahead becomes host now plus 3 seconds; a past one
  // becomes host now.
  long long remaining = ToNanos(deadline) - ToNanos(VirtualNow(clock));
  long long real_remaining =
      remaining > 0 ? static_cast<long long>(std::ceil(remaining / ClockRate())) : 0;
  return FromNanos(RealNanos(clock) + real_remaining);
}

}  // namespace host
