// The program's time on the host: time reads return the layer's clock, and every
// sleep, timed wait and time-out is shortened by the clock rate.
#include <errno.h>
#include <sys/time.h>
#include <unistd.h>

#include "real_libc.h"
#ifdef HWBENCH_TSAN
#include "tsan_support.h"
#endif
#include "virtual_clock.h"

namespace {

timespec MillisToTimespec(int ms) { return host::FromNanos(static_cast<long long>(ms) * 1000000); }

timespec TimevalToTimespec(const timeval& tv) {
  return host::FromNanos(static_cast<long long>(tv.tv_sec) * 1000000000LL + tv.tv_usec * 1000LL);
}

timeval TimespecToTimeval(const timespec& ts) {
  timeval tv{};
  tv.tv_sec = ts.tv_sec;
  tv.tv_usec = ts.tv_nsec / 1000;
  return tv;
}

// Sleeps a program duration; an interrupted sleep reports the program time left.
int SleepProgramTime(const timespec& duration, timespec* remaining) {
  timespec real = host::RealDuration(duration);
  timespec real_left{};
  int result = __real_nanosleep(&real, &real_left);
  if (result != 0 && remaining != nullptr) *remaining = host::ProgramDuration(real_left);
  return result;
}

}  // namespace

extern "C" {

int __wrap_clock_gettime(clockid_t clock, struct timespec* ts) {
  if (ts == nullptr) return __real_clock_gettime(clock, ts);
  if (clock < 0) return __real_clock_gettime(clock, ts);  // per-process and per-thread clocks
  *ts = host::VirtualNow(clock);
  return 0;
}

int __wrap_gettimeofday(struct timeval* tv, void* tz) {
  if (tv == nullptr) return __real_gettimeofday(tv, tz);
  *tv = TimespecToTimeval(host::VirtualNow(CLOCK_REALTIME));
  return 0;
}

time_t __wrap_time(time_t* t) {
  time_t now = host::VirtualNow(CLOCK_REALTIME).tv_sec;
  if (t != nullptr) *t = now;
  return now;
}

unsigned __wrap_sleep(unsigned seconds) {
  timespec left{};
  timespec duration{static_cast<time_t>(seconds), 0};
  if (SleepProgramTime(duration, &left) == 0) return 0;
  return static_cast<unsigned>(left.tv_sec + (left.tv_nsec > 0 ? 1 : 0));
}

int __wrap_usleep(useconds_t usec) {
  return SleepProgramTime(host::FromNanos(static_cast<long long>(usec) * 1000), nullptr);
}

int __wrap_nanosleep(const struct timespec* req, struct timespec* rem) {
  if (req == nullptr) return __real_nanosleep(req, rem);
  return SleepProgramTime(*req, rem);
}

int __wrap_clock_nanosleep(clockid_t clock, int flags, const struct timespec* req,
                           struct timespec* rem) {
  if (req == nullptr) return __real_clock_nanosleep(clock, flags, req, rem);
  if (flags & TIMER_ABSTIME) {
    timespec deadline = host::RealDeadline(clock, *req);
    return __real_clock_nanosleep(clock, flags, &deadline, rem);
  }
  timespec real = host::RealDuration(*req);
  timespec real_left{};
  int result = __real_clock_nanosleep(clock, flags, &real, &real_left);
  if (result == EINTR && rem != nullptr) *rem = host::ProgramDuration(real_left);
  return result;
}

int __wrap_poll(struct pollfd* fds, nfds_t n, int timeout_ms) {
  if (timeout_ms <= 0) return __real_poll(fds, n, timeout_ms);
  timespec real = host::RealDuration(MillisToTimespec(timeout_ms));
  return ppoll(fds, n, &real, nullptr);
}

int __wrap_select(int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* timeout) {
  if (timeout == nullptr) return __real_select(n, r, w, e, timeout);
  timeval real = TimespecToTimeval(host::RealDuration(TimevalToTimespec(*timeout)));
  int result = __real_select(n, r, w, e, &real);
  // Linux leaves the time not slept in the time-out.
  *timeout = TimespecToTimeval(host::ProgramDuration(TimevalToTimespec(real)));
  return result;
}

// Condition variables and semaphores wait on CLOCK_REALTIME unless told otherwise.
int __wrap_pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                                  const struct timespec* abstime) {
  if (abstime == nullptr) return __real_pthread_cond_timedwait(cond, mutex, abstime);
  timespec deadline = host::RealDeadline(CLOCK_REALTIME, *abstime);
  return __real_pthread_cond_timedwait(cond, mutex, &deadline);
}

int __wrap_sem_timedwait(sem_t* sem, const struct timespec* abstime) {
  if (abstime == nullptr) return __real_sem_timedwait(sem, abstime);
  timespec deadline = host::RealDeadline(CLOCK_REALTIME, *abstime);
  return __real_sem_timedwait(sem, &deadline);
}

unsigned __wrap_alarm(unsigned seconds) {
  itimerval value{};
  itimerval old{};
  if (seconds > 0) {
    value.it_value = TimespecToTimeval(host::RealDuration({static_cast<time_t>(seconds), 0}));
    // A zero timer would cancel the alarm instead of arming it.
    if (value.it_value.tv_sec == 0 && value.it_value.tv_usec == 0) value.it_value.tv_usec = 1;
  }
  setitimer(ITIMER_REAL, &value, &old);
  timespec left = host::ProgramDuration(TimevalToTimespec(old.it_value));
  return static_cast<unsigned>(left.tv_sec + (left.tv_nsec > 0 ? 1 : 0));
}

// POSIX timers: relative times and intervals are shortened by the rate. An absolute
// expiry is taken on CLOCK_MONOTONIC, the clock the program's timers use.
int __wrap_timer_settime(timer_t timer, int flags, const struct itimerspec* value,
                         struct itimerspec* old) {
  if (value == nullptr) return __real_timer_settime(timer, flags, value, old);
  itimerspec real = *value;
  bool arming = value->it_value.tv_sec != 0 || value->it_value.tv_nsec != 0;
  if (flags & TIMER_ABSTIME) {
    real.it_value = host::RealDeadline(CLOCK_MONOTONIC, value->it_value);
  } else if (arming) {
    real.it_value = host::RealDuration(value->it_value);
    // A zero time would disarm the timer instead of firing it.
    if (real.it_value.tv_sec == 0 && real.it_value.tv_nsec == 0) real.it_value.tv_nsec = 1;
  }
  real.it_interval = host::RealDuration(value->it_interval);
#ifdef HWBENCH_TSAN
  host::TsanTimerArming(timer);
#endif
  int result = __real_timer_settime(timer, flags, &real, old);
  if (result == 0 && old != nullptr) {
    old->it_value = host::ProgramDuration(old->it_value);
    old->it_interval = host::ProgramDuration(old->it_interval);
  }
  return result;
}

}  // extern "C"
