// Runs the program on a simulated phone as a separate process and drives it as an
// operator would: keys and touches in, log lines, screens and files out. Waits poll
// the root's files until their condition holds or a real-time limit passes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "harness/phone_root.h"

namespace harness {

using std::chrono::milliseconds;

// The real-time limit of a wait for something the program will do: generous,
// since a loaded machine can run the program far slower than its clock rate.
constexpr milliseconds kPatience(30000);

class PhoneProcess {
 public:
  // Starts `binary` with the root as HWBENCH_ROOT and working folder; program time
  // runs `clock_rate` times faster than real time. stdout and stderr go to
  // <root>/.sim/stdout.txt and stderr.txt.
  PhoneProcess(const PhoneRoot& root, const std::string& binary, double clock_rate = 1.0,
               const std::vector<std::string>& args = {});
  // Stops the program if it still runs.
  ~PhoneProcess();
  PhoneProcess(const PhoneProcess&) = delete;
  PhoneProcess& operator=(const PhoneProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // Kills the program and collects it.
  void Stop();
  // Waits for the program to end; its wait status, or -1 when it still runs.
  int WaitForExit(milliseconds limit);

  // Waits until the Android log holds a line containing `text`; returns whether it did.
  bool WaitForLog(std::string_view text, milliseconds limit = kPatience);
  // Waits until `count` descriptors of /dev/input/event<device> are open.
  bool WaitForInputReaders(int device, int count, milliseconds limit = kPatience);

  // Waits until a frame on the screen shows a text entry equal to `text`.
  bool WaitForScreenText(std::string_view text, milliseconds limit = kPatience);

  // One raw event into /dev/input/event<device>.
  void SendEvent(int device, int type, int code, int value);
  // Press and release of a key, each followed by a synchronisation report.
  void PressKey(int device, int code);
  // One finger down at screen pixel (x, y) and up again, in the multi-touch
  // protocol, scaled to the device's ranges.
  void Tap(int device, int x, int y);

  const PhoneRoot& root() const { return root_; }

 private:
  const PhoneRoot& root_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// Waits until `condition` holds, polling every few milliseconds.
template <typename Condition>
bool WaitUntil(Condition condition, milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace harness
