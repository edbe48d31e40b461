// The layer's timers in ThreadSanitizer builds (TESSEL_TSAN only).
#include "tsan_support.h"

#include <errno.h>
#include <pthread.h>
#include <sanitizer/tsan_interface.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

extern "C" {
int __real_timer_create(clockid_t clock, struct sigevent* event, timer_t* timer);
int __real_timer_delete(timer_t timer);
}

// SIGEV_THREAD timers run their function on threads that the C library starts
// on its own, which the runtime never hears of. Here such a timer signals a
// thread of ours instead (SIGEV_THREAD_ID), which runs the function: arming the
// timer is the release, each run of the function the acquire.
namespace {

int TimerSignal() { return SIGRTMAX - 1; }

struct TimerThread {
  pthread_t thread;
  timer_t timer;
  clockid_t clock;
  void (*function)(sigval);
  sigval value;
  std::atomic<bool> stop{false};
  int error = 0;   // the kernel timer's creation, reported through `made`
  sem_t made;
};

std::mutex timers_lock;
std::vector<TimerThread*>& Timers() {
  static auto* timers = new std::vector<TimerThread*>();
  return *timers;
}

TimerThread* FindTimer(timer_t timer) {
  for (TimerThread* t : Timers()) {
    if (t->timer == timer) return t;
  }
  return nullptr;
}

void* RunTimer(void* arg) {
  auto* t = static_cast<TimerThread*>(arg);
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = TimerSignal();
  // This C library names no field for the thread (sigev_notify_thread_id).
  event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
  if (__real_timer_create(t->clock, &event, &t->timer) != 0) t->error = errno;
  bool made = t->error == 0;
  sem_post(&t->made);
  if (!made) return nullptr;
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, TimerSignal());
  while (true) {
    if (sigwaitinfo(&wanted, nullptr) != TimerSignal()) continue;
    if (t->stop) return nullptr;
    __tsan_acquire(t);
    t->function(t->value);
  }
}

}  // namespace

void host::TsanTimerArming(timer_t timer) {
  std::lock_guard<std::mutex> guard(timers_lock);
  if (TimerThread* t = FindTimer(timer)) __tsan_release(t);
}

extern "C" {

int __wrap_timer_create(clockid_t clock, struct sigevent* event, timer_t* timer) {
  if (event == nullptr || event->sigev_notify != SIGEV_THREAD) {
    return __real_timer_create(clock, event, timer);
  }
  auto* t = new TimerThread();
  t->clock = clock;
  t->function = event->sigev_notify_function;
  t->value = event->sigev_value;
  sem_init(&t->made, 0, 0);
  // The thread starts with the signal blocked, so it only ever takes it by waiting.
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, TimerSignal());
  pthread_sigmask(SIG_BLOCK, &blocked, &old);
  int started = pthread_create(&t->thread, nullptr, RunTimer, t);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (started != 0) {
    sem_destroy(&t->made);
    delete t;
    errno = EAGAIN;
    return -1;
  }
  while (sem_wait(&t->made) != 0) {
  }
  if (t->error != 0) {
    pthread_join(t->thread, nullptr);
    int error = t->error;
    sem_destroy(&t->made);
    delete t;
    errno = error;
    return -1;
  }
  *timer = t->timer;
  std::lock_guard<std::mutex> guard(timers_lock);
  Timers().push_back(t);
  return 0;
}

int __wrap_timer_delete(timer_t timer) {
  TimerThread* t = nullptr;
  {
    std::lock_guard<std::mutex> guard(timers_lock);
    t = FindTimer(timer);
    if (t != nullptr) Timers().erase(std::find(Timers().begin(), Timers().end(), t));
  }
  if (t == nullptr) return __real_timer_delete(timer);
  int result = __real_timer_delete(timer);
  t->stop = true;
  pthread_kill(t->thread, TimerSignal());
  pthread_join(t->thread, nullptr);
  sem_destroy(&t->made);
  delete t;
  return result;
}

}  // extern "C"
