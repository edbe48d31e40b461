// The GPS item on the simulated phone: the satellite reports of the module's
// script decide pass or fail within the item's time limit; a module that cannot
// be opened ends the item without a result.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

constexpr int kGps = 23;
const bench::Support kSupport = {{kGps, 1}};

harness::PhoneDescription WithScript(const std::string& script) {
  harness::PhoneDescription description = bench::Describe(kSupport);
  description.files["/.sim/gps.script"] = script;
  return description;
}

TEST(GpsTest, SatelliteReportsDecideTheResult) {
  struct Case {
    const char* name;
    const char* script;
    int result;
    const char* verdict;  // log line of the watcher
  };
  const Case cases[] = {
      {"four, one strong", "0 20 20 20 35\n", 1, "mmitest GPS Test PASS Catch the Star"},
      // Strong satellites arrive late in the search: it passes then.
      {"strong after a while", "0 10\n5000 36 36 36 36\n", 1, "PASS Catch the Star"},
      {"three strong", "0 40 40 40\n", 2, "mmitest GPS Test FAILED"},
      {"four at the limit", "0 34 34 34 34.9\n", 2, "mmitest GPS Test FAILED"},
      {"none", "", 2, "mmitest GPS Test FAILED"},
      // A count above the report's list is clamped to the list.
      {"count past the list", "0 n=1000 40 40 40 40\n", 1, "PASS Catch the Star"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::Phone phone(WithScript(c.script));
    phone.Start();
    ASSERT_TRUE(bench::RunOnlyItem(phone));
    ASSERT_TRUE(phone.WaitForLog(c.verdict));
    ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test GPS"));
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kGps), c.result);

    const harness::JournalFrame* screen = phone.LastScreenTitled("> Test GPS");
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->FindText(c.result == 1 ? "Test Pass!" : "Test Fail!"), nullptr);
    std::string log = phone.root.LogText();
    EXPECT_NE(log.find("mmitest sGpsIntrfc->start() success"), std::string::npos);
    EXPECT_NE(log.find("sGpsIntrfc->stop() ret=0"), std::string::npos);
    // The module's wake lock was taken and dropped through the callbacks.
    EXPECT_EQ(phone.root.ReadFile("/.sim/wake_locks.log"),
              "acquire gps_native_test\nrelease gps_native_test\n");
  }
}

TEST(GpsTest, TheSatellitesOfTheLastReportAreShown) {
  bench::Phone phone(WithScript("0 20 36 21 22\n"));
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test GPS"));
  const harness::JournalFrame* screen = phone.LastScreenTitled("> Test GPS");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->FindText("GPS NUM: 4"), nullptr);
  for (const char* snr : {"GPS SNR: 20", "GPS SNR: 36", "GPS SNR: 21", "GPS SNR: 22"}) {
    EXPECT_NE(screen->FindText(snr), nullptr) << snr;
  }
}

TEST(GpsTest, AReceiverThatCannotBeOpenedEndsTheItemWithoutAResult) {
  struct Case {
    const char* knob;
    const char* line;
  };
  const Case cases[] = {
      {"hal.gps.missing = 1", "mmitest call get_gps_interface() failed"},
      {"gps.interface = missing", "mmitest call get_gps_interface() failed"},
      {"gps.init_fails = 1", "mmitest sGpsIntrfc->init(&sGpsCallbacks) failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.knob);
    harness::PhoneDescription description = WithScript("0 40 40 40 40\n");
    description.config_lines.push_back(c.knob);
    bench::Phone phone(description);
    phone.Start();
    ASSERT_TRUE(bench::RunOnlyItem(phone));
    ASSERT_TRUE(phone.WaitForLog(c.line));
    ASSERT_TRUE(phone.WaitForLog("gps open failed ret = -1"));
    ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test GPS"));
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kGps), 0);
    // The screen stays at its first line: no verdict, no search.
    const harness::JournalFrame* screen = phone.LastScreenTitled("> Test GPS");
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->FindText("Wait Please..."), nullptr);
    EXPECT_EQ(screen->FindText("Test Fail!"), nullptr);
    EXPECT_EQ(phone.CountLog("mmitest GPS Testing"), 0);
  }
}

TEST(GpsTest, AFailedStartIsNoErrorAndTheSearchFails) {
  harness::PhoneDescription description = WithScript("0 40 40 40 40\n");
  description.config_lines.push_back("gps.start_fails = 1");
  bench::Phone phone(description);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForLog("mmitest sGpsIntrfc->start() failed,ret = -1"));
  ASSERT_TRUE(phone.WaitForLog("mmitest GPS Test FAILED"));
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test GPS"));
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kGps), 2);
}

TEST(GpsTest, TheOperatorCanDecideBeforeTheWatcher) {
  bench::Phone phone(WithScript(""));
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
  phone.program->PressKey(0, KEY_VOLUMEDOWN);  // the pass key
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test GPS"));
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kGps), 1);
  EXPECT_EQ(phone.CountLog("mmitest GPS Test FAILED"), 0);
}

// In an automatic sequence the pre-test thread opens the receiver; the report
// at the end only looks at what was seen. The FM item holds the sequence (no
// headset) until the reports have come.
TEST(GpsTest, ThePreTestOfTheSequenceReportsWhatTheReceiverSaw) {
  struct Case {
    const char* name;
    const char* script;
    const char* seen;  // the callback's log line to wait for
    const char* report;
    int result;
  };
  const Case cases[] = {
      {"one satellite", "0 20\n", "gps callback: sPreTest = 1", " Test GPS: PASS", 1},
      {"none", "", "gps callback: sPreTest = 0", " Test GPS: FAIL", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::PhoneDescription description = bench::Describe({{18, 1}, {kGps, 1}});
    description.files["/.sim/gps.script"] = c.script;
    bench::Phone phone(description);
    const harness::JournalFrame* report = bench::ReportAfterFailingFm(phone, c.seen);
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->FindText(c.report), nullptr);
    ASSERT_TRUE(phone.WaitForLog("auto_all_test: mmitest Do id=18"));
    ASSERT_TRUE(phone.WaitForLog("pretest:sPreTest"));
    // The sequence closes the receiver after its report.
    ASSERT_TRUE(phone.WaitForLog("gpsClose: sGpsIntrfc->stop() ret=0"));
    ASSERT_TRUE(bench::LeaveReport(phone));
    EXPECT_EQ(bench::ResultOf(phone, kGps), c.result);
    EXPECT_EQ(bench::ResultOf(phone, 18), 2);
  }
}

}  // namespace
