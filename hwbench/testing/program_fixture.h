// Runs the program's own code on a simulated phone. The drawing layer keeps global
// state and starts once per process, so each run happens in a child process on a
// fresh root; the test then looks at what the phone shows (journal, frames) and
// at the facts the run recorded.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "display/graphics.h"
#include "harness/phone_root.h"
#include "harness/screen_reader.h"
#include "root_path.h"
#include "sim_files.h"

// From inside a run: records a named value for the test to read with Fact().
inline void RecordFact(const std::string& name, const std::string& value) {
  host::AppendHostFile(host::SimPath("facts"), name + " " + value + "\n");
}
inline void RecordFact(const std::string& name, long value) {
  RecordFact(name, std::to_string(value));
}

class ProgramTest : public ::testing::Test {
 protected:
  void StartPhone(const harness::PhoneDescription& description) {
    root_ = std::make_unique<harness::PhoneRoot>(description);
  }

  // Runs `body` in a child on the phone; its return value is the child's exit code
  // (-1 when it crashed).
  int RunOnPhone(const std::function<int()>& body) {
    if (!root_) StartPhone(harness::PhoneDescription());
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      host::SetRoot(root_->path());
      // The program's standard output and error go where the harness puts them.
      std::freopen(root_->SimPath("stdout.txt").c_str(), "a", stdout);
      std::freopen(root_->SimPath("stderr.txt").c_str(), "a", stderr);
      int code = chdir(root_->path().c_str()) == 0 ? body() : 99;
      std::fflush(nullptr);
      _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The last value recorded under `name` ("" when none).
  std::string Fact(const std::string& name) const {
    std::istringstream in(host::ReadHostFile(root_->SimPath("facts")));
    std::string line, value;
    while (std::getline(in, line)) {
      if (line.rfind(name + " ", 0) == 0) value = line.substr(name.size() + 1);
    }
    return value;
  }

  std::vector<harness::JournalFrame> Journal() const { return harness::ReadJournal(*root_); }

  host::RgbImage Frame(int number = 0) const {
    host::RgbImage image;
    EXPECT_TRUE(harness::ReadFrame(*root_, number, &image)) << "no frame " << number;
    return image;
  }

  std::string Stdout() const { return host::ReadHostFile(root_->SimPath("stdout.txt")); }
  std::string Stderr() const { return host::ReadHostFile(root_->SimPath("stderr.txt")); }

  const harness::PhoneRoot& root() const { return *root_; }

 private:
  std::unique_ptr<harness::PhoneRoot> root_;
};

using Rgb = std::vector<int>;

// Starts the screen and shows two frames: a red 8-pixel square at the top left,
// then a blue one beside it. 0, or 1 when there is no screen.
inline int DrawRedThenBlueSquare() {
  if (gr_init() != 0) return 1;
  gr_color(255, 0, 0, 255);
  gr_fill(0, 0, 8, 8);
  gr_flip();
  gr_color(0, 0, 255, 255);
  gr_fill(8, 0, 16, 8);
  gr_flip();
  return 0;
}
