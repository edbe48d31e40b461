#include <android/log.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "harness/phone_process.h"
#include "layer_fixture.h"

namespace {

using AndroidLogTest = LayerTest;

TEST_F(AndroidLogTest, EachMessageIsOneLineWithPriorityAndTag) {
  __android_log_print(ANDROID_LOG_DEBUG, "FACTORY", "%s: ==== factory test start ====\n", "main");
  __android_log_print(ANDROID_LOG_ERROR, "FACTORY", "%s: open failed[%d][%s][%d]\n", "f", 2,
                      "No such file or directory", 42);
  __android_log_write(ANDROID_LOG_INFO, "WifiHW", "no newline");
  EXPECT_EQ(root().LogText(),
            "D FACTORY: main: ==== factory test start ====\n"
            "E FACTORY: f: open failed[2][No such file or directory][42]\n"
            "I WifiHW: no newline\n");
}

TEST_F(AndroidLogTest, AThreadThatLogsAHeldTextWaitsThereUntilItIsLetGo) {
  root().WriteFile("/.sim/log.hold", "test scan begin\n");
  std::atomic<bool> went_on{false};
  std::thread scan([&] {
    __android_log_print(ANDROID_LOG_DEBUG, "FACTORY", "%s: mmitest test scan begin\n", "scan");
    went_on = true;
  });
  // Other lines pass; the held one is written before its thread waits.
  __android_log_write(ANDROID_LOG_DEBUG, "FACTORY", "main: not held");
  ASSERT_TRUE(harness::WaitUntil(
      [&] { return root().LogText().find("scan: mmitest test scan begin") != std::string::npos; },
      harness::kPatience));
  EXPECT_FALSE(went_on);
  root().WriteFile("/.sim/log.hold", "");
  scan.join();
  EXPECT_TRUE(went_on);
}

TEST_F(AndroidLogTest, AssertLogsAFatalLineAndAborts) {
  // The assert kills its process, so it runs in a forked child; the parent reads the line from the
  // shared root afterwards.
  int status = WaitStatusOfChild([] {
    __android_log_assert(nullptr, "FACTORY",
                         "Abort due to ISensors hidl service failure, detail: %s.", "dead");
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(root().LogText().find(
                "F FACTORY: Abort due to ISensors hidl service failure, detail: dead."),
            std::string::npos);
}

}  // namespace
