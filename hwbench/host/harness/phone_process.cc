/*
 * Starts the program in a child process inside a simulated phone's root, then watches it through
 * the files it leaves there and feeds it input. The constructor forks, and the waits poll with
 * WaitUntil. The exit status is collected once, by WaitForExit or Stop, and kept in status_, where
 * -1 means not collected yet. The root is held by reference and must outlive this object.
 */
#include "harness/phone_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "harness/input_feed.h"
#include "harness/screen_reader.h"
#include "sim_files.h"

namespace harness {

PhoneProcess::PhoneProcess(const PhoneRoot& root, const std::string& binary, double clock_rate,
                           const std::vector<std::string>& args)
    : root_(root) {
  std::string out = root.SimPath("stdout.txt");
  std::string err = root.SimPath("stderr.txt");
  // Everything the child needs is built before fork: the test process may have
  // threads, so the child makes only async-signal-safe calls.
  std::vector<std::string> env_strings = {"HWBENCH_ROOT=" + root.path(),
                                          "HWBENCH_CLOCK_RATE=" + std::to_string(clock_rate)};
  const std::map<std::string, std::string>& own = root.description().environment;
  for (const auto& [name, value] : own) env_strings.push_back(name + "=" + value);
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    // Inherited HWBENCH_ variables are dropped so that an outer run's settings do not leak in, and
    // a name the description sets is dropped so that it does not appear twice.
    if (entry.rfind("HWBENCH_", 0) != 0 && own.count(std::string(name)) == 0) {
      env_strings.emplace_back(*e);
    }
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of env_strings, which must not change from here until
  // execve.
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings = {binary};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Raw system calls: this process's own open() may be the stand-in layer's.
    int out_fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    int err_fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (out_fd < 0 || err_fd < 0 || chdir(root.path().c_str()) != 0) _exit(127);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    // Comes after chdir, so a relative binary path is looked up inside the root. It returns only
    // on failure, and the child then ends with status 127.
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

PhoneProcess::~PhoneProcess() { Stop(); }

// A zero limit still tests once, so this also collects a program that has just ended.
bool PhoneProcess::Running() { return WaitForExit(milliseconds(0)) == -1; }

void PhoneProcess::Stop() {
  // Once the status is collected the system may give the pid to another process, so it must not be
  // signalled again.
  if (pid_ <= 0 || status_ != -1) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
}

int PhoneProcess::WaitForExit(milliseconds limit) {
  if (status_ != -1) return status_;
  // With WNOHANG, waitpid returns 0 and leaves status_ at -1 while the program runs. The result is
  // a raw wait status: exit code 1 reads as 256.
  WaitUntil([this] { return waitpid(pid_, &status_, WNOHANG) == pid_; }, limit);
  return status_;
}

bool PhoneProcess::WaitForLog(std::string_view text, milliseconds limit) {
  // Searches the whole log at each poll, so text logged before the call counts too.
  return WaitUntil([&] { return root_.LogText().find(text) != std::string::npos; }, limit);
}

bool PhoneProcess::WaitForInputReaders(int device, int count, milliseconds limit) {
  std::string file = root_.SimPath("input/event" + std::to_string(device) + ".readers");
  return WaitUntil([&] { return std::atoi(host::ReadHostFile(file).c_str()) >= count; }, limit);
}

bool PhoneProcess::WaitForScreenText(std::string_view text, milliseconds limit) {
  return WaitUntil(
      [&] {
        // Accepts any frame the journal returns, not just the newest.
        for (const JournalFrame& frame : ReadJournal(root_)) {
          if (frame.FindText(text) != nullptr) return true;
        }
        return false;
      },
      limit);
}

void PhoneProcess::SendEvent(int device, int type, int code, int value) {
  SendInputEvent(root_, device, type, code, value);
}

void PhoneProcess::PressKey(int device, int code) { PressInputKey(root_, device, code); }

void PhoneProcess::Tap(int device, int x, int y) { TapInputDevice(root_, device, x, y); }

}  // namespace harness
