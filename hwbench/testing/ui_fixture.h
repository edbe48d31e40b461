// The screen UI on a simulated phone with an operator beside it: the program's
// code runs in a child process (ProgramTest), and an operator thread in that
// child waits for the program's log lines and presses keys and touches the
// screen through the phone's input feeds. The operator keeps real time, so the
// program's clock may run fast.
#pragma once

#include <time.h>

#include <functional>
#include <string>
#include <thread>

#include "harness/input_feed.h"
#include "real_libc.h"
#include "sim_files.h"
#include "testing/program_fixture.h"
#include "virtual_clock.h"

// The real-time limit of the operator's waits (see harness::kPatience).
constexpr int kPatienceMs = 30000;

class UiTest : public ProgramTest {
 protected:
  // From inside a run: waits (real time) until the log holds `count` lines that
  // contain `text`.
  static bool WaitForLogLines(const std::string& text, int count, int limit_ms = kPatienceMs) {
    for (int waited = 0; waited < limit_ms; waited++) {
      if (LogLines(text) >= count) return true;
      __real_usleep(1000);
    }
    return false;
  }
  static int LogLines(const std::string& text) {
    std::string log = host::ReadHostFile(host::SimPath("log.txt"));
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
      count++;
    }
    return count;
  }
  static void PauseReal(int ms) { __real_usleep(static_cast<useconds_t>(ms) * 1000); }

 public:
  // The operator's hands, from inside a run.
  void Press(int device, int code) const { harness::PressInputKey(root(), device, code); }
  void Tap(int device, int x, int y) const { harness::TapInputDevice(root(), device, x, y); }
  void Send(int device, int type, int code, int value) const {
    harness::SendInputEvent(root(), device, type, code, value);
  }
};

// The program's time now, in milliseconds.
inline long long ProgramMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}
