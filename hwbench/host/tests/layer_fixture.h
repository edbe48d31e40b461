// A simulated phone root that this test process itself runs on: the layer's
// wrapped calls made by the test map into the root for the test's duration.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "harness/phone_root.h"
#include "root_path.h"

// Runs `body` in a child process and returns its wait status (for calls that end
// the process, such as a reboot). gtest's own death tests would capture output
// through /tmp, which the root hides.
template <typename Body>
int WaitStatusOfChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override { UseRoot(harness::PhoneDescription()); }
  void TearDown() override { host::SetRoot(""); }

  void UseRoot(const harness::PhoneDescription& description) {
    root_ = std::make_unique<harness::PhoneRoot>(description);
    host::SetRoot(root_->path());
  }

  const harness::PhoneRoot& root() const { return *root_; }

 private:
  std::unique_ptr<harness::PhoneRoot> root_;
};
