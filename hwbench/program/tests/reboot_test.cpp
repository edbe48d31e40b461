// Leaving the program from the root menu: a normal reboot, and the factory
// reset that writes the recovery command file and reboots into recovery.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <regex>

#include "testing/bench_phone.h"

namespace {

using bench::Phone;
using bench::Support;

// "--wipe_data\n--locale=en_US" and "--reason=wipe_data_via_recovery\n", each
// with its terminating zero.
const std::string kCommand = std::string("--wipe_data\n--locale=en_US", 27) +
                             std::string("--reason=wipe_data_via_recovery\n", 33);

void ExpectRebooted(Phone& phone, const std::string& record) {
  int status = phone.program->WaitForExit(harness::kPatience);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(phone.root.RebootRecord(), record);
}

TEST(RebootTest, RebootsNormally) {
  Phone phone(Support{});
  phone.Start();
  phone.ChooseRoot(bench::kReboot);
  ExpectRebooted(phone, "cmd=0xDEAD0003 reason=normal\n");
  EXPECT_EQ(phone.WaitForLogCount("phone_reboot: ==== phone_reboot enter ====", 1), 1);
  EXPECT_FALSE(phone.root.Exists("/cache/recovery/command"));
}

// The command file before the reset: missing, or a longer one from earlier.
struct ResetCase {
  const char* name;
  bool folder;
  std::string earlier;
};

class FactoryResetTest : public testing::TestWithParam<ResetCase> {};

TEST_P(FactoryResetTest, WritesTheWipeCommandAndRebootsToRecovery) {
  Phone phone(Support{});
  if (GetParam().folder) phone.root.WriteFile("/cache/recovery/command", GetParam().earlier);
  phone.Start();
  phone.ChooseRoot(bench::kFactoryReset);
  ExpectRebooted(phone, "cmd=0xDEAD0003 reason=recovery\n");
  std::string command = phone.root.ReadFile("/cache/recovery/command");
  EXPECT_EQ(command.size(), 60u);
  EXPECT_EQ(command, kCommand);
  // The seconds taken depend on scheduling: any count will do.
  EXPECT_TRUE(std::regex_search(
      phone.root.LogText(), std::regex("mmitest select menu = < Factory Reset consume time = [0-9]+\n")));
}

INSTANTIATE_TEST_SUITE_P(
    CommandFiles, FactoryResetTest,
    testing::Values(ResetCase{"NoRecoveryFolder", false, ""},
                    ResetCase{"LongerEarlierCommand", true, std::string(100, 'x')},
                    ResetCase{"EmptyCommandFile", true, ""}),
    [](const testing::TestParamInfo<ResetCase>& info) { return info.param.name; });

TEST(FactoryResetTest, ACommandFileThatCannotBeOpenedStaysInTheMenu) {
  Phone phone(Support{});
  // A plain file where the recovery folder should be.
  phone.root.WriteFile("/cache/recovery", "not a folder");
  phone.Start();
  phone.ChooseRoot(bench::kFactoryReset);
  ASSERT_TRUE(phone.WaitForLog("phone_shutdown: open /cache/recovery/command failed."));
  ASSERT_TRUE(phone.WaitForTitle("* Corvanta Factory Test "));
  EXPECT_TRUE(phone.program->Running());
  EXPECT_EQ(phone.root.RebootRecord(), "");
  // The menu still answers.
  phone.ChooseRoot(bench::kReboot);
  ExpectRebooted(phone, "cmd=0xDEAD0003 reason=normal\n");
}

}  // namespace
