// The GPS item on the simulated phone: the satellite reports of the module's
// script decide pass or fail within the item's time limit; a module that cannot
// be opened ends the item without a result.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>

#include "testing/bench_phone.h"
#include "testing/single_item.h"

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
    ASSERT_TRUE(bench::OpenOnlyPhoneItem(phone));
    ASSERT_TRUE(phone.program->WaitForLog(c.verdict, bench::ItemLimit()));
    ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test GPS"));
    EXPECT_EQ(bench::LeaveAndReadPhoneResult(phone, kGps), c.result);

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
  ASSERT_TRUE(bench::OpenOnlyPhoneItem(phone));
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
    ASSERT_TRUE(bench::OpenOnlyPhoneItem(phone));
    ASSERT_TRUE(phone.program->WaitForLog(c.line, bench::ItemLimit()));
    ASSERT_TRUE(phone.program->WaitForLog("gps open failed ret = -1", bench::ItemLimit()));
    ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test GPS"));
    EXPECT_EQ(bench::LeaveAndReadPhoneResult(phone, kGps), 0);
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
  ASSERT_TRUE(bench::OpenOnlyPhoneItem(phone));
  ASSERT_TRUE(phone.program->WaitForLog("mmitest sGpsIntrfc->start() failed,ret = -1",
                                        bench::ItemLimit()));
  ASSERT_TRUE(phone.program->WaitForLog("mmitest GPS Test FAILED", bench::ItemLimit()));
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test GPS"));
  EXPECT_EQ(bench::LeaveAndReadPhoneResult(phone, kGps), 2);
}

TEST(GpsTest, TheOperatorCanDecideBeforeTheWatcher) {
  bench::Phone phone(WithScript(""));
  ASSERT_TRUE(bench::OpenOnlyPhoneItem(phone));
  ASSERT_TRUE(phone.program->WaitForLog("ui_handle_button: mmitest waite key", bench::ItemLimit()));
  phone.program->PressKey(0, KEY_VOLUMEDOWN);  // the pass key
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test GPS"));
  EXPECT_EQ(bench::LeaveAndReadPhoneResult(phone, kGps), 1);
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
    phone.root.ScriptNode("/sys/class/switch/h2w/state", {"0"});
    phone.Start();
    ASSERT_TRUE(phone.WaitForRootMenu());
    phone.ChooseRoot(bench::kPhoneAuto);
    ASSERT_TRUE(phone.program->WaitForLog("auto_all_test: mmitest Do id=18", bench::ItemLimit()));
    ASSERT_TRUE(phone.program->WaitForLog(c.seen, bench::ItemLimit()));
    ASSERT_TRUE(
        phone.program->WaitForLog("ui_handle_button: mmitest waite key", bench::ItemLimit()));
    phone.program->PressKey(0, KEY_POWER);  // fails FM
    ASSERT_TRUE(phone.program->WaitForLog("pretest:sPreTest", bench::ItemLimit()));
    ASSERT_TRUE(phone.WaitForScreen("Retest Fail"));
    const harness::JournalFrame* report = phone.LastScreenTitled("> Multi Test Report");
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->FindText(c.report), nullptr);
    // The sequence closes the receiver after its report.
    ASSERT_TRUE(phone.program->WaitForLog("gpsClose: sGpsIntrfc->stop() ret=0",
                                          bench::ItemLimit()));
    // The report's button wait empties the key queue when it begins.
    ASSERT_TRUE(phone.WaitForLogAfter("gpsClose: sGpsIntrfc->stop() ret=0",
                                      "ui_handle_button: mmitest waite key"));
    phone.Back();
    ASSERT_TRUE(phone.program->WaitForLog("/productinfo/wholephonetest.txt pcba_phone = 0",
                                          bench::ItemLimit()));
    std::string image = phone.root.ReadFile(bench::kPhoneFile);
    ASSERT_EQ(image.size(), 256u);
    EXPECT_EQ(image[4 * kGps + 3], c.result);
    EXPECT_EQ(image[4 * 18 + 3], 2);
  }
}

}  // namespace
