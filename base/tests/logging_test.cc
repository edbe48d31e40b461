// Tests of log messages: their Android log entries and standard-error copies,
// FATAL and check-failure deaths, and the raw-logging hooks.
#include "base/logging.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/absl_internal.h"
#include "base/testing/scoped_android_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base_logging {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Drives LogMessage and its helpers and reads the results from two places, captured standard error
// and the redirected Android log file. An ordinary message is written when the temporary
// LogMessage is destroyed at the end of its statement, so each capture starts before that
// statement and is read after it. Death tests abort in a child process, and the parent then reads
// the child's entries from the same file. The raw-log tests call the prefix writer on a local
// buffer first, then go through the installed hooks.
auto Entry(int priority, const std::string& text) {
  return base_testing::NativeLogEntry(priority, text);
}

// The severity is a plain integer so that cases can pass values outside the named ones. The
// expected line leaves out the "native : " tag, which only the standard-error copy carries.
struct LogLineCase {
  const char* file;
  int line;
  int32_t severity;
  const char* text;
  int priority;
  const char* expected_line;
};

class LogLineTest : public ::testing::TestWithParam<LogLineCase> {};

TEST_P(LogLineTest, WritesAndroidEntryAndStderrCopy) {
  const LogLineCase& c = GetParam();
  base_testing::ScopedAndroidLog log;
  ::testing::internal::CaptureStderr();
  LogMessage(c.file, c.line, c.severity) << c.text;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("native : ") + c.expected_line);
  EXPECT_THAT(log.Entries(), ElementsAre(Entry(c.priority, c.expected_line)));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LogLineTest,
    ::testing::Values(
        LogLineCase{"base/commandlineflags", 943, WARNING, "flag text", 5,
                    "commandlineflags:943 flag text\n"},
        LogLineCase{"a/b/c/orbanetinit.cc", 178, ERROR, "late", 6, "orbanetinit.cc:178 late\n"},
        LogLineCase{"noslash", 7, INFO, "info", 4, "noslash:7 info\n"},
        LogLineCase{"dir/", 1, INFO, "", 4, ":1 \n"},
        LogLineCase{"base/x", 2, 7, "severity 7 is an error", 6, "x:2 severity 7 is an error\n"},
        LogLineCase{"base/x", 3, -2, "below info", 4, "x:3 below info\n"}));

TEST(SeverityTest, NamesAndPriorities) {
  EXPECT_STREQ(SeverityName(INFO), "INFO");
  EXPECT_STREQ(SeverityName(WARNING), "WARNING");
  EXPECT_STREQ(SeverityName(ERROR), "ERROR");
  EXPECT_STREQ(SeverityName(FATAL), "FATAL");
  EXPECT_STREQ(SeverityName(4), "UNKNOWN");
  EXPECT_STREQ(SeverityName(-1), "UNKNOWN");
  // Verbose messages of INFO severity map to debug and verbose priorities.
  EXPECT_EQ(AndroidLogPriority(INFO, -1), 4);
  EXPECT_EQ(AndroidLogPriority(INFO, 0), 4);
  // The second argument is the verbose level and matters only for INFO: level 1 lowers the
  // priority to 3 and level 2 to 2, while WARNING at level 2 stays at 5.
  EXPECT_EQ(AndroidLogPriority(INFO, 1), 3);
  EXPECT_EQ(AndroidLogPriority(INFO, 2), 2);
  EXPECT_EQ(AndroidLogPriority(WARNING, 2), 5);
  EXPECT_EQ(AndroidLogPriority(FATAL, -1), 7);
}

TEST(LogMessageTest, StreamShowsHexBaseAndNullText) {
  base_testing::ScopedAndroidLog log;
  const char* missing = nullptr;
  ::testing::internal::CaptureStderr();
  // The stream adds the 0x itself, as std::hex alone would print 255 as ff. The null pointer must
  // come out as text, because a standard stream does not accept a null char pointer.
  LogMessage("f", 1, INFO) << std::hex << 255 << " " << missing << " " << 'c';
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log.Entries(), ElementsAre(Entry(4, "f:1 0xff (null) c\n")));
}

TEST(LogMessageTest, KeepsCallersErrno) {
  base_testing::ScopedAndroidLog log;
  ::testing::internal::CaptureStderr();
  errno = 42;
  {
    // The message remembers errno when it is built and puts it back when the inner scope destroys
    // it, so 42 returns and the 7 set in between is lost.
    LogMessage message("f", 1, WARNING);
    errno = 7;
    message << "text";
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errno, 42);
}

TEST(LogMessageDeathTest, FatalWritesTerminatingAndAborts) {
  base_testing::ScopedAndroidLog log;
  EXPECT_DEATH(LogMessage("base/per_thread", 12, FATAL) << "bye",
               "native : per_thread:12 bye\n");
  // The child leaves two entries of priority 7, the message and then the closing line.
  // EXPECT_DEATH itself sees only the child's standard error.
  EXPECT_THAT(log.Entries(),
              ElementsAre(Entry(7, "per_thread:12 bye\n"), Entry(7, "terminating.\n")));
}

TEST(LogMessageDeathTest, CheckFailureFlushesAndAborts) {
  base_testing::ScopedAndroidLog log;
  // The returned text is "a == b (1 vs. 2)". LogMessage puts "Check failed: " before it and a
  // space after it, so that streamed words follow on.
  auto text = CheckEqImpl(1, 2, "a == b");
  ASSERT_NE(text, nullptr);
  EXPECT_DEATH(
      {
        LogMessage failure("base/orbanetinit", 186, *text);
        failure << "more";
        failure.FlushAndAbort();
      },
      "Check failed: a == b \\(1 vs. 2\\) more");
  EXPECT_THAT(log.Entries(), ElementsAre(Entry(7, "orbanetinit:186 Check failed: a == b (1 vs. 2) more\n"),
                                         Entry(7, "terminating.\n")));
}

TEST(CheckOpTest, EqualValuesGiveNoText) {
  // Null is the passing result, so a caller builds a failure message only when it gets text back.
  EXPECT_EQ(CheckEqImpl(3, 3, "x == y"), nullptr);
  int a = 0;
  EXPECT_EQ(CheckEqImpl(&a, &a, "p == q"), nullptr);
}

TEST(CheckOpTest, TextShowsBothValuesAndPointersInHex) {
  EXPECT_EQ(*CheckEqImpl(std::string("one"), std::string("two"), "s == t"), "s == t (one vs. two)");
  // Both hold 0, but pointers are compared by address and not by what they point to, so the check
  // fails.
  int a = 0, b = 0;
  EXPECT_THAT(*CheckEqImpl(&a, &b, "p == q"),
              MatchesRegex("p == q \\(0x[0-9a-f]+ vs\\. 0x[0-9a-f]+\\)"));
}

TEST(InternalLogTest, ShowsAbseilsSourcePosition) {
  base_testing::ScopedAndroidLog log;
  ::testing::internal::CaptureStderr();
  // The logged position is the one passed in, shortened to its last path part, and not a position
  // inside the forwarding function.
  InternalLogToLogMessage(absl::LogSeverity::kWarning, "/src/absl/flags/internal/flag.cc", 99,
                          "absl says");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "native : flag.cc:99 absl says\n");
  EXPECT_THAT(log.Entries(), ElementsAre(Entry(5, "flag.cc:99 absl says\n")));
}

TEST(InternalLogDeathTest, FatalAborts) {
  base_testing::ScopedAndroidLog log;
  EXPECT_DEATH(InternalLogToLogMessage(absl::LogSeverity::kFatal, "absl/x.cc", 5, "gone"),
               "x.cc:5 gone");
  // A fatal Abseil message ends just as a FATAL LogMessage does, with the same closing entry.
  EXPECT_THAT(log.Entries(), ElementsAre(Entry(7, "x.cc:5 gone\n"), Entry(7, "terminating.\n")));
}

// The date and the first two clock fields are fixed zeros. The seconds field needs ten digits or
// more, so it is a running count and not a time of day, and the thread number is padded to at
// least seven columns. The pattern stops after "RAW: " so that a test can append its message.
constexpr char kPrefixPattern[] =
    "W0000 00:00:[0-9]{10,}\\.[0-9]{6} [ 0-9]{7,} zone_info_source:132\\] RAW: ";

TEST(RawLogPrefixTest, FormatsSeverityClockThreadAndPosition) {
  char buffer[200];
  char* position = buffer;
  int size = sizeof(buffer);
  ASSERT_TRUE(RawLogPrefix(absl::LogSeverity::kWarning, "base/time/zone_info_source", 132,
                           &position, &size));
  std::string prefix(buffer, position);
  EXPECT_THAT(prefix, MatchesRegex(kPrefixPattern));
  // The position and the remaining size move together: the size falls by exactly the number of
  // characters written.
  EXPECT_EQ(size, static_cast<int>(sizeof(buffer) - prefix.size()));
}

TEST(RawLogPrefixTest, BasenameAfterBackslashToo) {
  char buffer[200];
  char* position = buffer;
  int size = sizeof(buffer);
  RawLogPrefix(absl::LogSeverity::kError, "c:\\src\\file.cc", 8, &position, &size);
  EXPECT_THAT(std::string(buffer, position), MatchesRegex("E0000 00:00:.* file.cc:8\\] RAW: "));
}

TEST(RawLogPrefixTest, LeavesBufferAloneWhenPrefixDoesNotFit) {
  // Too small on purpose: "I0000 00:00:" takes 12 characters and the seconds need ten more, which
  // already makes 22. The call still returns true, but neither the position nor the size may move.
  char buffer[16];
  char* position = buffer;
  int size = sizeof(buffer);
  EXPECT_TRUE(RawLogPrefix(absl::LogSeverity::kInfo, "file", 1, &position, &size));
  EXPECT_EQ(position, buffer);
  EXPECT_EQ(size, static_cast<int>(sizeof(buffer)));
}

TEST(RawLogHooksTest, RawMessagesCarryThePrefixAndStayOffTheAndroidLog) {
  // Each test that needs the hooks installs them itself, so it also works when run alone.
  InstallLogHooks();
  base_testing::ScopedAndroidLog log;
  ::testing::internal::CaptureStderr();
  BASE_RAW_LOG(absl::LogSeverity::kWarning, "base/time/zone_info_source", 132, "raw %d", 5);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              MatchesRegex(std::string(kPrefixPattern) + "raw 5\n"));
  EXPECT_TRUE(log.Entries().empty());
}

// The pattern allows other frames between the two named ones, since (.|\n)* also crosses line
// ends, but it fixes their order: the test body first, then main as an outer caller.
TEST(RawLogHooksDeathTest, FatalRawMessageDumpsSymbolizedStack) {
  InstallLogHooks();
  // The dump names this test's own function and main among its frames.
  EXPECT_DEATH(BASE_RAW_LOG(absl::LogSeverity::kFatal, "base/per_thread", 163, "fatal raw"),
               "per_thread:163\\] RAW: fatal raw\n"
               "(.|\n)*@ +0x[0-9a-f]+ +[^\n]*FatalRawMessageDumpsSymbolizedStack_Test::TestBody"
               "(.|\n)*@ +0x[0-9a-f]+ +main\n");
}

}  // namespace
}  // namespace base_logging
