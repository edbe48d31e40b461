// Tests of verbose-log levels: pattern matching, the list's update rules, cached
// site words and the vmodule value parser. Levels are global and never removed,
// so every test uses module names of its own.
#include "base/vlog_is_on.h"

#include <atomic>
#include <cerrno>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::HasSubstr;

// True when a fresh site of `file` is on at `level`.
bool IsOn(const char* file, int32_t level) {
  std::atomic<int32_t> site{0};
  return VLogIsOn(&site, level, file);
}

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

class GlobMatchTest : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatchTest, MatchesWholeText) {
  const GlobCase& c = GetParam();
  EXPECT_EQ(GlobMatch(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobMatchTest,
    ::testing::Values(GlobCase{"", "", true}, GlobCase{"", "a", false},
                      GlobCase{"*", "", true}, GlobCase{"*", "anything", true},
                      GlobCase{"?", "", false}, GlobCase{"?", "x", true},
                      GlobCase{"foo", "foo", true}, GlobCase{"foo", "foobar", false},
                      GlobCase{"foo", "fo", false}, GlobCase{"f*", "foo", true},
                      GlobCase{"*o", "foo", true}, GlobCase{"*o", "fox", false},
                      GlobCase{"a*b*c", "aXbYbZc", true}, GlobCase{"a*b*c", "aXcYb", false},
                      GlobCase{"a?c*", "abcdef", true}, GlobCase{"**x", "x", true},
                      GlobCase{"*a*", "bbb", false},
                      // No escapes: a '*' after a backslash is still a wildcard.
                      GlobCase{"a\\*", "a\\bc", true}, GlobCase{"a\\*", "abc", false},
                      // Many stars against a long near-miss: quick without recursion.
                      GlobCase{"a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               false}));

TEST(VLogIsOnTest, ModulesWithoutPatternUseDefaultLevel) {
  EXPECT_TRUE(IsOn("never/set/untouched.cc", 0));
  EXPECT_FALSE(IsOn("never/set/untouched.cc", 1));
}

TEST(VLogIsOnTest, PatternCoversModuleInAllItsFiles) {
  EXPECT_EQ(SetVLOGLevel("alpha", 2), 0);
  EXPECT_EQ(SetVLOGLevel("alpha", 2), 2);
  for (const char* file : {"alpha.cc", "alpha.h", "alpha-inl.h", "some/dir/alpha.cc"}) {
    EXPECT_TRUE(IsOn(file, 2)) << file;
    EXPECT_FALSE(IsOn(file, 3)) << file;
  }
  EXPECT_FALSE(IsOn("alphabet.cc", 1));
  EXPECT_FALSE(IsOn("alpha_test.cc", 1));
}

TEST(VLogIsOnTest, BroaderPatternAlreadySetWinsOverNewOne) {
  EXPECT_EQ(SetVLOGLevel("be*", 1), 0);
  // "be*" matches "beta": its level is reported, nothing is added or changed.
  EXPECT_EQ(SetVLOGLevel("beta", 3), 1);
  EXPECT_TRUE(IsOn("beta.cc", 1));
  EXPECT_FALSE(IsOn("beta.cc", 2));
  // Only the very same pattern is updated.
  EXPECT_EQ(SetVLOGLevel("be*", 4), 1);
  EXPECT_TRUE(IsOn("beta.cc", 4));
}

TEST(VLogIsOnTest, PatternWithDirectoryMatchesPathUpToModule) {
  SetVLOGLevel("gamma_dir/gamma", 2);
  EXPECT_TRUE(IsOn("gamma_dir/gamma.cc", 2));
  EXPECT_TRUE(IsOn("gamma_dir/gamma-inl.h", 2));
  // The whole path must match, and the module name alone never does.
  EXPECT_FALSE(IsOn("top/gamma_dir/gamma.cc", 1));
  EXPECT_FALSE(IsOn("gamma.cc", 1));

  SetVLOGLevel("*/delta", 3);
  EXPECT_TRUE(IsOn("a/b/delta.cc", 3));
  EXPECT_FALSE(IsOn("delta.cc", 1));
}

TEST(VLogIsOnTest, InlSuffixIsDroppedFromEveryModuleName) {
  // Every name ending in "-inl" is longer than 3 characters, the bare "-inl"
  // included: it leaves the empty module name.
  SetVLOGLevel("-inl", 1);
  EXPECT_FALSE(IsOn("dir/-inl.h", 1));
  SetVLOGLevel("inldir/", 1);
  EXPECT_TRUE(IsOn("inldir/-inl.h", 1));
  SetVLOGLevel("ab", 1);
  EXPECT_TRUE(IsOn("ab-inl.h", 1));
}

TEST(VLogIsOnTest, CachedSiteSeesLaterChanges) {
  std::atomic<int32_t> site{0};
  SetVLOGLevel("epsilon", 1);
  EXPECT_TRUE(VLogIsOn(&site, 1, "epsilon.cc"));
  EXPECT_FALSE(VLogIsOn(&site, 2, "epsilon.cc"));
  EXPECT_NE(site.load(), 0);
  SetVLOGLevel("epsilon", 3);
  EXPECT_TRUE(VLogIsOn(&site, 3, "epsilon.cc"));
  // A change to another module also makes the site look again, with the same result.
  SetVLOGLevel("unrelated_zeta", 1);
  EXPECT_TRUE(VLogIsOn(&site, 3, "epsilon.cc"));
  EXPECT_FALSE(VLogIsOn(&site, 4, "epsilon.cc"));
}

TEST(VLogIsOnTest, KeepsErrno) {
  SetVLOGLevel("eta", 1);
  errno = 33;
  IsOn("eta.cc", 1);
  EXPECT_EQ(errno, 33);
}

struct WideLevelCase {
  const char* module;
  int32_t set_level;
  int32_t checked_level;
  bool on;
};

class WideLevelTest : public ::testing::TestWithParam<WideLevelCase> {};

// Levels beyond what a site word holds are saturated, so the first check of a
// site and its cached checks agree.
TEST_P(WideLevelTest, FirstAndCachedChecksAgree) {
  const WideLevelCase& c = GetParam();
  SetVLOGLevel(c.module, c.set_level);
  std::string file = std::string(c.module) + ".cc";
  std::atomic<int32_t> site{0};
  EXPECT_EQ(VLogIsOn(&site, c.checked_level, file.c_str()), c.on);
  EXPECT_EQ(VLogIsOn(&site, c.checked_level, file.c_str()), c.on);
}

INSTANTIATE_TEST_SUITE_P(
    Saturation, WideLevelTest,
    ::testing::Values(WideLevelCase{"wide_high", 70000, 32767, true},
                      WideLevelCase{"wide_high2", 70000, 1, true},
                      WideLevelCase{"wide_high3", 65536, 1, true},
                      WideLevelCase{"wide_low", -70000, 0, false},
                      WideLevelCase{"wide_low2", -70000, -32767, true},
                      WideLevelCase{"wide_mark", -32768, 0, false}));

struct VModuleCase {
  const char* value;
  const char* file;
  int32_t level;  // level expected for `file`
};

class ParseVModuleTest : public ::testing::TestWithParam<VModuleCase> {};

TEST_P(ParseVModuleTest, SetsLevelsOfEachPiece) {
  const VModuleCase& c = GetParam();
  EXPECT_TRUE(ParseVModule("vmodule", c.value));
  EXPECT_TRUE(IsOn(c.file, c.level)) << c.value << " " << c.file;
  EXPECT_FALSE(IsOn(c.file, c.level + 1)) << c.value << " " << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ParseVModuleTest,
    ::testing::Values(VModuleCase{"pa=1,pb=x,pc=2", "pa.cc", 1},
                      VModuleCase{"qa=1,qb=x,qc=2", "qb.cc", 0},
                      VModuleCase{"ra=1,rb=x,rc=2", "rc.cc", 2},
                      // A piece without '=' becomes part of the next pattern.
                      VModuleCase{"sa,sb=1", "sa,sb.cc", 1},
                      VModuleCase{"ta,tb=1", "tb.cc", 0},
                      // Blanks belong to the pattern; the number may follow blanks.
                      VModuleCase{" ua=1", "ua.cc", 0},
                      VModuleCase{"va= 3", "va.cc", 3},
                      VModuleCase{"wa=-1", "wa.cc", -1},
                      VModuleCase{"xa=4x", "xa.cc", 4},
                      // Out of the int32 range counts as not read.
                      VModuleCase{"ya=2147483648,yb=2", "ya.cc", 0},
                      VModuleCase{"za=99999999999999999999", "za.cc", 0},
                      VModuleCase{"zb=2147483647", "zb.cc", 32767},
                      VModuleCase{"", "nothing.cc", 0}, VModuleCase{"zc", "zc.cc", 0}));

TEST(SetVLOGLevelTest, WritesRawLineWhenItsOwnModuleIsVerbose) {
  ::testing::internal::CaptureStderr();
  SetVLOGLevel("kappa", 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ::testing::internal::CaptureStderr();
  SetVLOGLevel("vlog_is_on", 1);
  SetVLOGLevel("lambda", 5);
  std::string raw = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(raw, HasSubstr("Set VLOG level for \"vlog_is_on\" to 1\n"));
  EXPECT_THAT(raw, HasSubstr("vlog_is_on : 203] RAW: Set VLOG level for \"lambda\" to 5\n"));
  ::testing::internal::CaptureStderr();
  SetVLOGLevel("vlog_is_on", 0);
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace base
