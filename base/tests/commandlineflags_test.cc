// Tests of the flag hooks: validator registration by value address, its
// warnings, the file-name normaliser and the retired flag.
#include "base/commandlineflags.h"

#include <string>

#include "absl/flags/reflection.h"
#include "base/testing/scoped_android_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Exercises the validator registry through the address of a flag's value, checking the return
// value, the validator left attached and the text logged. The fixture redirects the Android log
// for each test and supplies an int that counts as a flag only after its address goes to
// RegisterFlagRecord. The other tests feed paths to the file-name normaliser and look up the
// retired flag through Abseil.
bool AcceptAll(const char*, const std::string&) { return true; }
bool RejectAll(const char*, const std::string&) { return false; }

class RegisterValidateFunctionTest : public ::testing::Test {
 protected:
  // Joins the texts of the logged entries in order and checks that each is a warning (priority 5),
  // so callers need to compare only the text.
  std::string LoggedTexts() {
    std::string texts;
    for (const auto& entry : log_.Entries()) {
      EXPECT_EQ(entry.priority, 5);
      EXPECT_EQ(entry.tag, "native");
      texts += entry.text;
    }
    return texts;
  }

  base_testing::ScopedAndroidLog log_;
  int storage_ = 0;
};

TEST_F(RegisterValidateFunctionTest, UnknownStorageWarnsAndAttachesNothing) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(RegisterValidateFunction(&storage_, &AcceptAll));
  std::string stderr_text = ::testing::internal::GetCapturedStderr();
  // One pattern serves both outputs, since the standard-error copy only adds the tag in front. The
  // address differs from run to run, and the literal parentheses need escapes.
  const std::string expected = "commandlineflags:943 Ignoring RegisterValidateFunction\\(\\) for flag "
                               "pointer 0x[0-9a-f]+: no flag found at that address\n";
  EXPECT_THAT(LoggedTexts(), MatchesRegex(expected));
  EXPECT_THAT(stderr_text, MatchesRegex("native : " + expected));
  EXPECT_EQ(ValidateFunctionOf(&storage_), nullptr);
}

TEST_F(RegisterValidateFunctionTest, KnownFlagTakesOneValidator) {
  RegisterFlagRecord("test_flag", &storage_);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(RegisterValidateFunction(&storage_, &AcceptAll));
  // Registering the same validator again counts as success and logs nothing; only a different one
  // is refused, as below.
  EXPECT_TRUE(RegisterValidateFunction(&storage_, &AcceptAll));
  EXPECT_EQ(ValidateFunctionOf(&storage_), &AcceptAll);
  EXPECT_THAT(log_.Entries(), IsEmpty());

  EXPECT_FALSE(RegisterValidateFunction(&storage_, &RejectAll));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(LoggedTexts(),
            "commandlineflags:951 Ignoring RegisterValidateFunction() for flag 'test_flag': "
            "validate-fn already registered\n");
  // The refused call must leave the first validator in place.
  EXPECT_EQ(ValidateFunctionOf(&storage_), &AcceptAll);
}

TEST_F(RegisterValidateFunctionTest, NullValidatorDetachesAndAnotherCanFollow) {
  RegisterFlagRecord("other_flag", &storage_);
  EXPECT_TRUE(RegisterValidateFunction(&storage_, &AcceptAll));
  // Null empties the place, which is why RejectAll is accepted next, although the test above sees
  // it refused while AcceptAll is attached.
  EXPECT_TRUE(RegisterValidateFunction(&storage_, nullptr));
  EXPECT_EQ(ValidateFunctionOf(&storage_), nullptr);
  EXPECT_TRUE(RegisterValidateFunction(&storage_, &RejectAll));
  EXPECT_EQ(ValidateFunctionOf(&storage_), &RejectAll);
  EXPECT_THAT(log_.Entries(), IsEmpty());
}

struct FilenameCase {
  const char* path;
  const char* normalized;
};

class NormalizeFlagFilenameTest : public ::testing::TestWithParam<FilenameCase> {};

TEST_P(NormalizeFlagFilenameTest, StripsSourceRootAndLeadingSlashes) {
  EXPECT_EQ(NormalizeFlagFilename(GetParam().path), GetParam().normalized);
}

// The cut falls after the first "/orbanet3/", so "/a/orbanet3/b/orbanet3/c.cc" keeps
// "b/orbanet3/c.cc". "orbanet3/x.cc" has no slash before the directory name and stays whole.
// Slashes left at the front are dropped too, as in the second case.
INSTANTIATE_TEST_SUITE_P(
    Paths, NormalizeFlagFilenameTest,
    ::testing::Values(FilenameCase{"/home/build/orbanet3/base/logging.cc", "base/logging.cc"},
                      FilenameCase{"/x/orbanet3//base/a.cc", "base/a.cc"},
                      FilenameCase{"/a/orbanet3/b/orbanet3/c.cc", "b/orbanet3/c.cc"},
                      FilenameCase{"///base/flags.cc", "base/flags.cc"},
                      FilenameCase{"base/flags.cc", "base/flags.cc"},
                      FilenameCase{"orbanet3/x.cc", "orbanet3/x.cc"},
                      FilenameCase{"/src/orbanet3/", ""}, FilenameCase{"///", ""},
                      FilenameCase{"", ""}));

TEST(RetiredFlagTest, RegisteredAsRetired) {
  RegisterRetiredFlags();
  // Repeated on purpose: a second registration must be tolerated.
  RegisterRetiredFlags();
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag("tracer_debug_refcounts");
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->IsRetired());
}

}  // namespace
}  // namespace base
