// Tests of the state that the load-time set-up leaves behind; this binary links
// the set-up's static initialiser, as libjsbridge does.
#include "base/load_sequence.h"

#include <atomic>
#include <string>
#include <vector>

#include "absl/flags/parse.h"
#include "absl/flags/reflection.h"
#include "base/absl_internal.h"
#include "base/commandlineflags.h"
#include "base/orbanetinit.h"
#include "base/per_thread.h"
#include "base/testing/scoped_android_log.h"
#include "base/vlog_is_on.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Checks what is in place before any test body runs: the module initializers, the per-thread key,
// the retired flag and the raw-log prefix. The tests look these up without calling the set-up
// first, so they depend on the linked static initialiser. Only the last test calls
// RunLoadSequence, to show that a further call stays silent.
TEST(LoadSequenceTest, RegistersThreeModuleInitializers) {
  for (const char* name : {"logging", "command_line_flags_parsing", "command_line_flags_parsed"}) {
    const OrbanetInitializer* initializer = FindOrbanetInitializer("module", name);
    ASSERT_NE(initializer, nullptr) << name;
    EXPECT_EQ(initializer->type(), "module");
  }
}

TEST(LoadSequenceTest, LoggingInitializerParsesVModuleFlag) {
  // With no validator attached, the flag's text takes effect only when the initializer's function
  // parses it below.
  EXPECT_EQ(ValidateFunctionOf(&VModuleFlagValue()), nullptr);
  VModuleFlagValue() = "loaded_module=3";
  FindOrbanetInitializer("module", "logging")->function()();
  std::atomic<int32_t> site{0};
  // The pattern names the module alone, so the directory and the extension play no part; level 3
  // itself is still on.
  EXPECT_TRUE(VLogIsOn(&site, 3, "dir/loaded_module.cc"));
  // Empties the shared flag value for later tests; the level already set for loaded_module stays.
  VModuleFlagValue().clear();
}

TEST(LoadSequenceTest, CreatesPerThreadKey) { EXPECT_NE(PerThreadKey(), 0u); }

TEST(LoadSequenceTest, RetiredFlagIsAcceptedAndIgnored) {
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag("tracer_debug_refcounts");
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->IsRetired());
  std::vector<char*> argv = {const_cast<char*>("program"),
                             const_cast<char*>("--tracer_debug_refcounts=true"),
                             const_cast<char*>("positional")};
  ::testing::internal::CaptureStderr();
  std::vector<char*> rest = absl::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  ::testing::internal::GetCapturedStderr();
  // ParseCommandLine returns the program name and the positional arguments, so two of the three
  // strings are left and the retired flag is consumed.
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_STREQ(rest[1], "positional");
}

TEST(LoadSequenceTest, RawMessagesCarryOurPrefix) {
  ::testing::internal::CaptureStderr();
  BASE_RAW_LOG(absl::LogSeverity::kWarning, "base/load", 1, "probe");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              MatchesRegex("W0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ load:1\\] RAW: probe\n"));
}

TEST(LoadSequenceTest, RunsOnlyOnce) {
  base_testing::ScopedAndroidLog log;
  ::testing::internal::CaptureStderr();
  // The static initialiser has already run the sequence, so this call must have nothing left to do
  // or report.
  RunLoadSequence();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(log.Entries(), IsEmpty());
}

}  // namespace
}  // namespace base
