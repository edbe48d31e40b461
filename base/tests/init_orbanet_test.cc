// Tests of the flag-parsing module initializers: registered without running,
// and each one's REQUIRE_MODULE_INITIALIZED check when it would run here.
#include "base/init_orbanet.h"

#include "base/orbanetinit.h"
#include "base/testing/scoped_android_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Registers the two flag-parsing initializers, finds them by type and name, and calls their
// functions where no flag parsing is under way, so each function's check has to fail. The failing
// call runs in a death-test child, and the parent reads the child's log entries from the
// redirected file.
TEST(CommandLineFlagsInitializersTest, RegisteredOnceWithoutRunning) {
  RegisterCommandLineFlagsInitializers();
  RegisterCommandLineFlagsInitializers();
  EXPECT_NE(FindOrbanetInitializer("module", "command_line_flags_parsing"), nullptr);
  EXPECT_NE(FindOrbanetInitializer("module", "command_line_flags_parsed"), nullptr);
}

struct RequireCase {
  const char* name;
  const char* expected_text;
};

class RequireModuleInitializedDeathTest : public ::testing::TestWithParam<RequireCase> {};

TEST_P(RequireModuleInitializedDeathTest, FailsOutsideFlagParsing) {
  // Registered here as well, so this test does not depend on the one above having run first.
  RegisterCommandLineFlagsInitializers();
  const OrbanetInitializer* initializer = FindOrbanetInitializer("module", GetParam().name);
  ASSERT_NE(initializer, nullptr);
  // Must exist before the death statement, so that the child inherits the variable naming the
  // file.
  base_testing::ScopedAndroidLog log;
  EXPECT_DEATH(initializer->function()(), "InitOrbanet does it for you");
  auto entries = log.Entries();
  // The check's own text comes first, then the closing line written before the abort.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].priority, 7);
  EXPECT_EQ(entries[0].text, GetParam().expected_text);
  EXPECT_EQ(entries[1].text, "terminating.\n");
}

// Each function tests a condition of its own, so the expected texts differ in the condition as
// well as in the module name.
INSTANTIATE_TEST_SUITE_P(
    Initializers, RequireModuleInitializedDeathTest,
    ::testing::Values(
        RequireCase{"command_line_flags_parsing",
                    "init_orbanet:692 Check failed: doing_command_line_flags_parsing Can't call "
                    "REQUIRE_MODULE_INITIALIZED(command_line_flags_parsing): InitOrbanet does it "
                    "for you.\n"},
        RequireCase{"command_line_flags_parsed",
                    "init_orbanet:703 Check failed: after_command_line_flags_parsing Can't call "
                    "REQUIRE_MODULE_INITIALIZED(command_line_flags_parsed): InitOrbanet does it "
                    "for you.\n"}));

}  // namespace
}  // namespace base
