// Log capture at start: the previous run's log is kept, this run's is written
// by a background logcat started through the shell.
#include <gtest/gtest.h>

#include "testing/bench_phone.h"

namespace {

using bench::Phone;
using bench::Support;

// One start of the program: the files found beforehand and the folder expected to be used. dir is
// both where the old logs are placed and where the new one is looked for.
struct LogCase {
  const char* name;
  const char* crypto;  // ro.crypto.state, or null when unset
  const char* dir;
  const char* current;  // hwbench.log before the start, or null
  const char* last;     // last_hwbench.log before the start, or null
};

class LogCaptureTest : public testing::TestWithParam<LogCase> {};

TEST_P(LogCaptureTest, KeepsThePreviousLogAndStartsLogcat) {
  const LogCase& c = GetParam();
  harness::PhoneDescription description = bench::Describe({});
  if (c.crypto) description.properties["ro.crypto.state"] = c.crypto;
  std::string dir = c.dir;
  if (c.current) description.files[dir + "/hwbench.log"] = c.current;
  if (c.last) description.files[dir + "/last_hwbench.log"] = c.last;
  Phone phone(description);
  phone.Start();
  std::string command = "logcat -v threadtime -f " + dir + "/hwbench.log & ";
  ASSERT_TRUE(phone.WaitForLog("logcat cmdline = " + command));
  // The sync is waited for separately, since the command line can be logged before the shell has
  // recorded it.
  ASSERT_TRUE(harness::WaitUntil(
      [&] { return phone.root.ShellLog().find("sync\n") != std::string::npos; },
      harness::kPatience));
  EXPECT_EQ(phone.root.ShellLog().find(command + "\nsync\n") != std::string::npos, true)
      << phone.root.ShellLog();
  EXPECT_TRUE(phone.root.Exists(dir + "/hwbench.log"));
  // An empty file shows that the earlier text was moved away and not carried on in the new log.
  EXPECT_EQ(phone.root.ReadFile(dir + "/hwbench.log"), "");
  if (c.current) {
    // The former current log takes the place of the older one: in the third run "run 2" replaces
    // "run 1".
    EXPECT_EQ(phone.root.ReadFile(dir + "/last_hwbench.log"), c.current);
  } else {
    // Without a current log there is nothing to move, so an older log must neither appear nor
    // vanish. Of the cases below, FirstRun comes this way.
    EXPECT_EQ(phone.root.Exists(dir + "/last_hwbench.log"), c.last != nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LogCaptureTest,
    testing::Values(
        LogCase{"FirstRun", nullptr, "/data/trelog/hwbench_log", nullptr, nullptr},
        LogCase{"SecondRun", "unencrypted", "/data/trelog/hwbench_log", "run 1\n", nullptr},
        LogCase{"ThirdRunDropsTheOldest", nullptr, "/data/trelog/hwbench_log", "run 2\n",
                "run 1\n"},
        LogCase{"EncryptedPhoneLogsToCache", "encrypted", "/cache/hwbench_log", "run 1\n",
                nullptr}),
    [](const testing::TestParamInfo<LogCase>& info) { return info.param.name; });

TEST(LogCaptureFailureTest, AFailedLogcatIsLoggedAndNotSynced) {
  Phone phone(Support{});
  phone.root.WriteFile("/.sim/shell.fail", "logcat\n");
  phone.Start();
  ASSERT_TRUE(phone.WaitForLog("test_printlog_thread: system failed."));
  // Checked after the failure has been logged, so that a sync missing merely because the start was
  // still under way does not pass.
  EXPECT_EQ(phone.root.ShellLog().find("sync"), std::string::npos);
}

TEST(LogCaptureFailureTest, ALogFolderThatCannotBeMadeStartsNoLogcat) {
  Phone phone(Support{});
  // A plain file stands where the parent folder should be, so the log folder beneath it cannot be
  // made.
  phone.root.WriteFile("/data/trelog", "a file, not a folder");
  phone.Start();
  ASSERT_TRUE(phone.WaitForLog("mkdir /data/trelog/hwbench_log failed."));
  EXPECT_EQ(phone.root.ShellLog().find("logcat"), std::string::npos);
}

}  // namespace
