/*
 * Starts a shell as the program inside a phone root and checks how the harness launches, watches
 * and ends it. One test lets the shell exit by itself and reads its captured output; the other
 * stops it while it is still running.
 */
#include "harness/phone_process.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "sim_files.h"

namespace {

// The shell stands in for the program: it shows what the process is started with.
TEST(PhoneProcessTest, StartsInTheRootWithItsEnvironmentAndCollectsTheExit) {
  harness::PhoneRoot root;
  harness::PhoneProcess process(
      root, "/bin/sh", 20.0,
      {"-c", "echo \"$HWBENCH_ROOT $HWBENCH_CLOCK_RATE\"; pwd; echo oops >&2; exit 3"});
  // Waiting first ensures that both output files are complete before they are read.
  int status = process.WaitForExit(harness::kPatience);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_FALSE(process.Running());
  EXPECT_EQ(host::ReadHostFile(root.SimPath("stdout.txt")),
            root.path() + " 20.000000\n" + root.path() + "\n");
  EXPECT_EQ(host::ReadHostFile(root.SimPath("stderr.txt")), "oops\n");
}

TEST(PhoneProcessTest, WaitsForLogLinesAndStopsAProgramThatRunsOn) {
  harness::PhoneRoot root;
  // The relative log path works because the process starts in the root. The long sleep keeps it
  // alive until Stop.
  harness::PhoneProcess process(
      root, "/bin/sh", 1.0, {"-c", "sleep 0.2; echo 'D FACTORY: ready' >> .sim/log.txt; sleep 60"});
  EXPECT_TRUE(process.WaitForLog("FACTORY: ready"));
  EXPECT_FALSE(process.WaitForLog("never written", harness::milliseconds(50)));
  EXPECT_TRUE(process.Running());
  process.Stop();
  EXPECT_FALSE(process.Running());
}

}  // namespace
