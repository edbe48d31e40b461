/*
 * Reboots inside a forked child, then checks for exit status 0, not the fallback 3, and for the
 * recorded command and reason.
 */
#include <cutils/android_reboot.h>

#include "layer_fixture.h"

namespace {

using AndroidRebootTest = LayerTest;

TEST_F(AndroidRebootTest, RecordsTheReasonAndEndsTheProcess) {
  int status = WaitStatusOfChild([] {
    android_reboot(ANDROID_RB_RESTART2, 0, "recovery");
    _exit(3);  // not reached: the reboot ends the process
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(root().RebootRecord(), "cmd=0xDEAD0003 reason=recovery\n");
}

}  // namespace
