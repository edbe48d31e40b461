// Tests of the initializer registry: registration, its late-registration error
// and the deaths on duplicate names and double construction.
#include "base/orbanetinit.h"

#include <new>
#include <type_traits>

#include "base/testing/scoped_android_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Constructs initializers, which enter themselves in a registry under a type and a name, then
// checks the lookups and what is logged on misuse. The registry is shared by the tests in the
// process, so registered objects have static storage and outlive the test that made them. Misuse
// that must abort runs in a death-test child, whose two fatal entries the parent reads back.
void NoOp() {}

// Takes a pattern and not plain text because the check texts can contain addresses; literal dots
// and parentheses must be escaped by the caller.
auto FatalEntry(const std::string& text_pattern) {
  return base_testing::NativeLogEntry(7, MatchesRegex(text_pattern));
}

TEST(OrbanetInitializerTest, RegistersByTypeAndName) {
  static const OrbanetInitializer first("test_type", "first", &NoOp);
  EXPECT_EQ(FindOrbanetInitializer("test_type", "first"), &first);
  EXPECT_EQ(FindOrbanetInitializer("test_type", "first")->function(), &NoOp);
  EXPECT_EQ(FindOrbanetInitializer("test_type", "absent"), nullptr);
  EXPECT_EQ(FindOrbanetInitializer("other_type", "first"), nullptr);
}

TEST(OrbanetInitializerTest, LateRegistrationIsReportedAndStillRegisters) {
  // The mark applies to a single type, so this test uses one of its own and leaves registrations
  // under other types unaffected.
  MarkInitializersExecuted("late_type");
  base_testing::ScopedAndroidLog log;
  ::testing::internal::CaptureStderr();
  static const OrbanetInitializer late("late_type", "late_one", &NoOp);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries()[0].priority, 6);
  EXPECT_EQ(log.Entries()[0].text,
            "orbanetinit:178 Registering initializer 'late_one' too late: some initializers of "
            "type 'late_type' have executed\n");
  // Being late is only an error entry (priority 6): the process goes on and the object can still
  // be found.
  EXPECT_EQ(FindOrbanetInitializer("late_type", "late_one"), &late);
}

TEST(OrbanetInitializerDeathTest, DuplicateNameAborts) {
  static const OrbanetInitializer logging("module", "logging", &NoOp);
  base_testing::ScopedAndroidLog log;
  // The new object has another address than the one registered under this name, so the comparison
  // of the two pointers fails.
  EXPECT_DEATH(new OrbanetInitializer("module", "logging", &NoOp),
               "There is more than one initializer with name 'logging'");
  EXPECT_THAT(log.Entries(),
              ElementsAre(FatalEntry("orbanetinit:186 Check failed: idata->initializer_obj == init "
                                     "\\(0x[0-9a-f]+ vs\\. 0x[0-9a-f]+\\) There is more than one "
                                     "initializer with name 'logging'\n"),
                          FatalEntry("terminating\\.\n")));
}

TEST(OrbanetInitializerDeathTest, SecondConstructionOfOneObjectAborts) {
  // Raw storage lets the constructor run twice at one address. The pointer comparison that catches
  // a duplicate name then passes, and the initializer_obj_constructed mark is what stops the
  // second run.
  static std::aligned_storage_t<sizeof(OrbanetInitializer), alignof(OrbanetInitializer)> storage;
  new (&storage) OrbanetInitializer("module", "twice", &NoOp);
  base_testing::ScopedAndroidLog log;
  EXPECT_DEATH(new (&storage) OrbanetInitializer("module", "twice", &NoOp),
               "Multiple occurrences of initializer 'twice'");
  EXPECT_THAT(log.Entries(),
              ElementsAre(FatalEntry("orbanetinit:317 Check failed: "
                                     "!idata->initializer_obj_constructed : Multiple occurrences "
                                     "of initializer 'twice'\n"),
                          FatalEntry("terminating\\.\n")));
}

}  // namespace
}  // namespace base
