/*
 * Measures sleeps, timed waits, alarms and timers against two clocks: the program's, which runs at
 * a set rate, and real time from steady_clock. A wait must last its full length in program time
 * yet take only a fraction of it in real time. The rate is shared by the whole process, so each
 * test leaves it at 1.
 */
#include "virtual_clock.h"

#include <poll.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

namespace {

constexpr double kRate = 50.0;

class VirtualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { host::SetClockRate(kRate); }
  void TearDown() override { host::SetClockRate(1.0); }

  static double ProgramSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
  }
};

// Real seconds that `wait` takes.
template <typename Wait>
double RealSeconds(Wait wait) {
  // steady_clock keeps real time here whatever the rate, which makes it the yardstick for the
  // shortened waits.
  auto start = std::chrono::steady_clock::now();
  wait();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(VirtualClockTest, SleepsPassInProgramTime) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*sleep_two_seconds)();
  };
  const Case cases[] = {
      {"sleep", [] { sleep(2); }},
      {"usleep", [] { usleep(2000000); }},
      {"nanosleep", [] { timespec ts = {2, 0}; nanosleep(&ts, nullptr); }},
      {"poll", [] { poll(nullptr, 0, 2000); }},
      {"select", [] { timeval tv = {2, 0}; select(0, nullptr, nullptr, nullptr, &tv); }},
  };
  for (const Case& c : cases) {
    double before = ProgramSeconds();
    double real = RealSeconds(c.sleep_two_seconds);
    double program = ProgramSeconds() - before;
    EXPECT_GE(program, 2.0) << c.name;
    // A loaded machine may oversleep by some real milliseconds, each worth
    // kRate program milliseconds: allow half a real second of overshoot.
    EXPECT_LT(program, 2.0 + kRate * 0.5) << c.name;
    EXPECT_LT(real, 1.0) << c.name;  // 2 s at rate 50 is 40 ms
  }
}

TEST_F(VirtualClockTest, TimedWaitsEndAtProgramDeadlines) {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  // At rate 50 the wait takes 0.4 real seconds, well under the limit of 2 checked below.
  deadline.tv_sec += 20;  // the key queue's 20-second wait
  int result = 0;
  double real = RealSeconds([&] {
    pthread_mutex_lock(&mutex);
    // A condition wait may wake without a signal and return 0, so it is repeated until it reports
    // the time-out.
    do {
      result = pthread_cond_timedwait(&cond, &mutex, &deadline);
    } while (result == 0);
    pthread_mutex_unlock(&mutex);
  });
  EXPECT_EQ(result, ETIMEDOUT);
  EXPECT_LT(real, 2.0);
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  EXPECT_GE(host::ToNanos(now), host::ToNanos(deadline));
}

TEST_F(VirtualClockTest, AllTimeReadsAgreeAndStayContinuousAcrossRateChanges) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  EXPECT_LE(std::abs(ts.tv_sec - tv.tv_sec), 1);
  EXPECT_LE(std::abs(time(nullptr) - ts.tv_sec), 1);

  double before = ProgramSeconds();
  host::SetClockRate(1.0);
  double after = ProgramSeconds();
  // A rate change must neither turn program time back nor make it jump; it only alters the pace
  // from then on.
  EXPECT_GE(after, before);
  EXPECT_LT(after - before, 0.5);
}

TEST_F(VirtualClockTest, AlarmsAndTimersFireInProgramTime) {
  // Static because the handler captures nothing, and atomic because the handler changes it while
  // the loops below read it.
  static std::atomic<int> fired{0};
  fired = 0;
  struct sigaction action{};
  action.sa_handler = [](int) { fired++; };
  sigaction(SIGALRM, &action, nullptr);
  double real = RealSeconds([] {
    // Five seconds at rate 50 are 100 real ms.
    alarm(5);  // the magnetic test's 5-second alarm
    while (fired == 0) usleep(1000);
  });
  EXPECT_LT(real, 1.0);

  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  timer_t timer;
  ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &event, &timer), 0);
  itimerspec three_seconds{};
  three_seconds.it_value.tv_sec = 3;
  real = RealSeconds([&] {
    // The alarm has already raised the count to 1, so the wait loop here ends at the second
    // signal.
    timer_settime(timer, 0, &three_seconds, nullptr);
    while (fired == 1) usleep(1000);
  });
  EXPECT_LT(real, 1.0);
  EXPECT_GT(real, 0.03);  // 3 s at rate 50 is 60 ms
  // The timer goes before the handler: a SIGALRM under the default action would end the process.
  timer_delete(timer);
  signal(SIGALRM, SIG_DFL);
}

TEST(VirtualClockMathTest, ConvertsDurationsByTheRate) {
  host::SetClockRate(4.0);
  // At rate 4, two program seconds are half a real one, and a quarter of a real second is one
  // program second.
  EXPECT_EQ(host::ToNanos(host::RealDuration({2, 0})), 500000000LL);
  EXPECT_EQ(host::ToNanos(host::ProgramDuration({0, 250000000})), 1000000000LL);
  // Negative times are cut to zero.
  EXPECT_EQ(host::ToNanos(host::FromNanos(-5)), 0);
  host::SetClockRate(0);  // refused: the rate stays
  EXPECT_EQ(host::ClockRate(), 4.0);
  host::SetClockRate(1.0);
}

}  // namespace
