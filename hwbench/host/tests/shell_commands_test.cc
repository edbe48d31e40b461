/*
 * Runs command lines through system() and checks both the log of commands and what they did to
 * files under the root. Commands name phone paths, while the checks look at the root's own copies.
 * Failures come from a list in the simulation folder or from the command's own rules, such as rm
 * on a missing file.
 */
#include "shell_commands.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "layer_fixture.h"
#include "sim_files.h"

namespace {

using ShellCommandsTest = LayerTest;

TEST_F(ShellCommandsTest, CommandsAreRecordedAndTheirEffectsApplied) {
  root().WriteFile("/data/misc/bluedroid/bt_config.xml", "x");
  root().WriteFile("/data/gps/log/a.log", "x");
  root().WriteFile("/data/gps/log/b.log", "x");
  root().WriteFile("/sys/class/misc/qvtc_flash/test", "");
  EXPECT_EQ(system("rm -f /data/misc/bluedroid/bt_config.xml"), 0);
  // The pattern is expanded under the root, so both log files there go.
  EXPECT_EQ(system("rm /data/gps/log/*"), 0);
  EXPECT_EQ(system("echo 0x10 > /sys/class/misc/qvtc_flash/test"), 0);
  EXPECT_EQ(system("chmod 644 /sys/class/misc/qvtc_flash/test"), 0);
  // A background command returns 0 at once and is logged with its ampersand and trailing blank.
  EXPECT_EQ(system("logcat -v threadtime -f /data/trelog/hwbench_log/hwbench.log & "), 0);

  EXPECT_FALSE(root().Exists("/data/misc/bluedroid/bt_config.xml"));
  EXPECT_FALSE(root().Exists("/data/gps/log/a.log"));
  EXPECT_FALSE(root().Exists("/data/gps/log/b.log"));
  EXPECT_EQ(root().ReadFile("/sys/class/misc/qvtc_flash/test"), "0x10\n");
  struct stat st;
  ASSERT_EQ(stat(root().HostPath("/sys/class/misc/qvtc_flash/test").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(root().ShellLog(),
            "rm -f /data/misc/bluedroid/bt_config.xml\n"
            "rm /data/gps/log/*\n"
            "echo 0x10 > /sys/class/misc/qvtc_flash/test\n"
            "chmod 644 /sys/class/misc/qvtc_flash/test\n"
            "logcat -v threadtime -f /data/trelog/hwbench_log/hwbench.log & \n");
}

TEST_F(ShellCommandsTest, EchoIntoAScriptedNodeIsAWriteOfTheNode) {
  root().OnWrite("/sys/class/misc/qvtc_flash/test", "0x11", "/sys/class/misc/qvtc_flash/state",
                 "off");
  EXPECT_EQ(system("echo 0x11 > /sys/class/misc/qvtc_flash/test"), 0);
  // The node's log holds the text without the newline of echo, so the reaction to "0x11" matches.
  // A plain file, as in the test above, keeps the newline.
  EXPECT_EQ(root().WritesLog(), "/sys/class/misc/qvtc_flash/test\t0x11\n");
  EXPECT_EQ(root().ReadFile("/sys/class/misc/qvtc_flash/state"), "off\n");
}

TEST_F(ShellCommandsTest, ListedCommandsFailAndMissingFilesAreReported) {
  // The entry holds just the command word, yet it fails the whole line with its argument; rmmod is
  // not listed and succeeds.
  host::WriteHostFile(root().SimPath("shell.fail"), "insmod\n");
  int status = system("insmod /lib/modules/qvtcwl_ng.ko");
  EXPECT_TRUE(WIFEXITED(status));
  // system() returns a wait status, so the exit code has to be taken out of it first.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(system("rmmod /lib/modules/qvtcwl_ng.ko"), 0);
  EXPECT_NE(system("rm /data/nothing_here"), 0);
  EXPECT_EQ(system("rm -f /data/nothing_here"), 0);
  EXPECT_NE(system(nullptr), 0);  // a shell is there
}

}  // namespace
