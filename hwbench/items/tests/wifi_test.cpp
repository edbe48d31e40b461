// The Wi-Fi item on the simulated phone: the supplicant stand-in started and
// stopped through its properties, the commands it receives in order, the access
// points shown and the faults of the driver, the supplicant and its replies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

constexpr int kWifi = 22;
constexpr const char* kRootTitle = "* Corvanta Factory Test ";
constexpr const char* kScanSkipped = "eng_wifi_scan_start: wifi scan running, this scan is skipped";
// The supplicant's log of one scan, from its start to its stop.
constexpr const char* kOneScanLog =
    "start\nlisten @android:wpa_sta\ncmd ATTACH\n"
    "cmd IFNAME=wlan0 REMOVE_NETWORK all\ncmd IFNAME=wlan0 SCAN\n"
    "event <3>CTRL-EVENT-SCAN-RESULTS \ncmd IFNAME=wlan0 SCAN_RESULTS\nstop\n";
constexpr const char* kTemplate = "/vendor/etc/wifi/wpa_supplicant.conf";
constexpr const char* kConfig = "/data/misc/wifi/wpa_supplicant.conf";
constexpr const char* kEntropy = "/data/misc/wifi/entropy.bin";

// Builds one tab-separated scan result: n = 7 gives bssid 00:aa:bb:cc:dd:07, frequency 2447,
// signal -47 and, without an ssid, the name net7. The numbers differ with n, so a row on the
// screen can be traced back to its access point.
std::string ApLine(int n, const std::string& ssid = "") {
  char text[128];
  // The buffer bounds the line to 127 characters. For n = 7 the fields before the ssid take 33, so
  // an ssid of 300 leaves 94, still more than the 63 the item keeps.
  snprintf(text, sizeof text, "00:aa:bb:cc:dd:%02x\t%d\t%d\t[ESS]\t%s", n, 2412 + 5 * n, -40 - n,
           ssid.empty() ? ("net" + std::to_string(n)).c_str() : ssid.c_str());
  // The newline is added after the cut, so even a shortened line stays separate from the next one.
  return std::string(text) + "\n";
}

std::string ApLines(int count) {
  std::string lines;
  for (int n = 0; n < count; ++n) lines += ApLine(n);
  return lines;
}

// Describes a phone whose sole configured item is Wi-Fi, with a template to copy the configuration
// from. Tests change the returned description further, which has to happen before the phone is
// constructed.
harness::PhoneDescription WifiPhone(const std::string& aps,
                                    const std::vector<std::string>& knobs = {}) {
  harness::PhoneDescription description = bench::Describe({{kWifi, 1}});
  description.files[kTemplate] = "ctrl_interface=wlan0\nupdate_config=1\n";
  description.files["/data/misc/wifi/sockets/.keep"] = "";
  description.files["/.sim/wifi_aps"] = aps;
  for (const std::string& knob : knobs) description.config_lines.push_back(knob);
  return description;
}

int RunItem(bench::Phone& phone) {
  phone.Start();
  if (!bench::RunOnlyItem(phone)) return -1;
  if (!bench::WaitForItemEnd(phone, "> Test WiFi")) return -1;
  return bench::ResultAfterLeaving(phone, kWifi);
}

// Permission bits without the file type. A file that cannot be read gives 0, so a missing file
// fails a comparison with 0660.
mode_t ModeOf(const bench::Phone& phone, const char* path) {
  struct stat st {};
  if (stat(phone.root.HostPath(path).c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(WifiTest, AccessPointsFoundPassAfterTheCommandSequence) {
  bench::Phone phone(WifiPhone(ApLines(2)));
  EXPECT_EQ(RunItem(phone), 1);
  EXPECT_EQ(phone.root.ReadFile("/.sim/supplicant.log"), kOneScanLog);
  std::string shell = phone.root.ShellLog();
  size_t insmod = shell.find("insmod /lib/modules/qvtcwl_ng.ko\n");
  ASSERT_NE(insmod, std::string::npos);
  EXPECT_NE(shell.find("rmmod /lib/modules/qvtcwl_ng.ko\n", insmod), std::string::npos);
  EXPECT_EQ(phone.WaitForLogCount("sAPNum = 2;", 1), 1);
  EXPECT_EQ(phone.WaitForLogCount("wificlose ret=0", 1), 1);

  const harness::JournalFrame* screen = phone.LastScreenTitled("> Test WiFi");
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->FindText("bssid  freq  signal  ssid"), nullptr);
  EXPECT_EQ(screen->FindText("bssid  freq  signal  ssid")->rgba, 0xFFFF00FFu);
  const harness::JournalEntry* first = screen->FindText("00:aa:bb:cc:dd:00 2412");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->rgba, 0xFF0000FFu);
  const harness::JournalEntry* signal = screen->FindText("-40 net0");
  ASSERT_NE(signal, nullptr);
  EXPECT_GT(signal->y, first->y);
  EXPECT_NE(screen->FindText("-41 net1"), nullptr);
  EXPECT_NE(screen->FindText("Test Pass!"), nullptr);
}

// The verdict follows the number of lines after the header, while the rows drawn depend on parsing
// and on the limit of five. The cases therefore check count and rows separately.
TEST(WifiTest, TheScanDecidesTheResult) {
  struct Case {
    const char* name;
    std::string aps;
    int result;
    const char* count;  // the log line of the count
    // Bssid rows expected on the last screen. With 25 access points the count stops at 19 and the
    // rows at 5; the malformed case counts 5 lines but shows two, those of n = 7 and n = 3.
    int shown;
  };
  const Case cases[] = {
      {"twenty-five", ApLines(25), 1, "sAPNum = 19;", 5},
      {"header only", "", 2, "sAPNum = 0;", 0},
      // Malformed lines are bounded or skipped; the good one is shown.
      {"malformed lines",
       "no fields at all\n00:11\t2412\n" + ApLine(7, std::string(300, 's')) +
           std::string(500, 'x') + "\n" + ApLine(3),
       1, "sAPNum = 5;", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::Phone phone(WifiPhone(c.aps));
    EXPECT_EQ(RunItem(phone), c.result);
    EXPECT_EQ(phone.WaitForLogCount(c.count, 1), 1);
    const harness::JournalFrame* screen = phone.LastScreenTitled("> Test WiFi");
    ASSERT_NE(screen, nullptr);
    int shown = 0;
    // Looks for every access point of the largest case, so a sixth row would raise the number
    // instead of passing unseen.
    for (int n = 0; n < 25; ++n) {
      char bssid[32];
      snprintf(bssid, sizeof bssid, "00:aa:bb:cc:dd:%02x %d", n, 2412 + 5 * n);
      shown += screen->FindText(bssid) != nullptr;
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_NE(screen->FindText(c.result == 1 ? "Test Pass!" : "Test Fail!"), nullptr);
  }
  // An ssid longer than the record is cut to it.
  bench::Phone phone(WifiPhone(ApLine(7, std::string(300, 's'))));
  EXPECT_EQ(RunItem(phone), 1);
  // The newline right after the 63 characters makes the length exact: a longer ssid would put
  // another s there.
  EXPECT_EQ(phone.WaitForLogCount("ssid=" + std::string(63, 's') + "\n", 1), 1);
}

// Checks both ends of the control socket, the path the program logs and the one the supplicant
// listens on, since the commands get through only when they agree.
TEST(WifiTest, TheControlPathFollowsTheSupplicantFolder) {
  struct Case {
    const char* name;
    bool folder;
    const char* path;
  };
  const Case cases[] = {
      {"reserved socket", false, "@android:wpa_sta"},
      {"socket folder", true, "/data/system/wpa_supplicant/sta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::PhoneDescription description = WifiPhone(ApLines(1));
    if (c.folder) description.files["/data/system/wpa_supplicant/.keep"] = "";
    bench::Phone phone(description);
    EXPECT_EQ(RunItem(phone), 1);
    EXPECT_EQ(phone.WaitForLogCount(std::string("control path ") + c.path, 1), 1);
    EXPECT_NE(phone.root.ReadFile("/.sim/supplicant.log").find(std::string("listen ") + c.path),
              std::string::npos);
  }
  // The interface name comes from its property.
  harness::PhoneDescription description = WifiPhone(ApLines(1));
  // With the property set, the name in the path becomes wlan0 in place of the sta seen in the
  // cases above.
  description.properties["wifi.interface"] = "wlan0";
  bench::Phone phone(description);
  EXPECT_EQ(RunItem(phone), 1);
  EXPECT_EQ(phone.WaitForLogCount("control path @android:wpa_wlan0", 1), 1);
}

// A failed supplicant start does not end the item at once: wifiOpen logs it and still returns 0,
// so the verdict falls when the scan commands fail. Reply faults are told apart by code, -2 for a
// time-out and -1 for a failed command.
TEST(WifiTest, FaultsOfTheDriverTheSupplicantAndItsRepliesFail) {
  struct Case {
    const char* name;
    // Needs at least one entry, because the loop reads the first to pick the expected verdict.
    std::vector<std::string> knobs;
    std::vector<std::string> lines;  // in the program's log
    // Lines that must not appear. They separate neighbouring faults, such as a supplicant that
    // stopped from one that never came up.
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"stopped at once", {"wifi.supplicant.start = stopped"},
       {"wifi_start_supplicant6", "Supplicant not running, cannot connect"},
       {"wifi_start_supplicant7"}},
      {"never starts", {"wifi.supplicant.start = never"},
       {"wifi_start_supplicant7", "wifi_start_supplicant failed"}, {"wifi_start_supplicant5"}},
      {"results time out", {"wifi.supplicant.silent = SCAN_RESULTS"},
       {"'IFNAME=wlan0 SCAN_RESULTS' command timed out.", "wifi_command failed ret= -2"}, {}},
      {"results fail", {"wifi.supplicant.fail = SCAN_RESULTS"}, {"wifi_command failed ret= -1"},
       {"timed out"}},
      {"never stops", {"wifi.supplicant.stop = never"},
       {"Failed to stop supplicant", "wifi_stop_supplicant failed"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::Phone phone(WifiPhone(ApLines(3), c.knobs));
    int result = RunItem(phone);
    // A supplicant that does not stop does not spoil the scan before it.
    bool pass = c.knobs[0] == "wifi.supplicant.stop = never";
    EXPECT_EQ(result, pass ? 1 : 2);
    const harness::JournalFrame* screen = phone.LastScreenTitled("> Test WiFi");
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->FindText(pass ? "Test Pass!" : "Test Fail!"), nullptr);
    for (const std::string& line : c.lines) EXPECT_GE(phone.CountLog(line), 1) << line;
    for (const std::string& line : c.absent) EXPECT_EQ(phone.CountLog(line), 0) << line;
  }
  harness::PhoneDescription description = WifiPhone(ApLines(3));
  // Makes the module load fail. wifiOpen then returns before starting the supplicant, yet
  // test_wifi_start still runs the clean-up.
  description.files["/.sim/shell.fail"] = "insmod\n";
  bench::Phone phone(description);
  EXPECT_EQ(RunItem(phone), 2);
  EXPECT_EQ(phone.WaitForLogCount("load wifi driver failed", 1), 1);
  // Only the clean-up's stop reached the supplicant.
  EXPECT_EQ(phone.root.ReadFile("/.sim/supplicant.log"), "stop\n");
}

TEST(WifiTest, TheConfigurationIsCopiedFromTheTemplate) {
  // Three copy blocks and a bit.
  std::string big;
  while (big.size() < 5000) big += "network={ssid=\"n" + std::to_string(big.size()) + "\"}\n";
  harness::PhoneDescription description = WifiPhone(ApLines(1));
  description.files[kTemplate] = big;
  bench::Phone phone(description);
  EXPECT_EQ(RunItem(phone), 1);
  EXPECT_EQ(phone.root.ReadFile(kConfig), big);
  EXPECT_EQ(ModeOf(phone, kConfig), 0660u);
  EXPECT_EQ(phone.root.ReadFile(kEntropy).size(), 21u);
  EXPECT_EQ(ModeOf(phone, kEntropy), 0660u);

  // An existing configuration is kept.
  harness::PhoneDescription kept = WifiPhone(ApLines(1));
  // Differs from the template, so an overwrite would show.
  kept.files[kConfig] = "mine\n";
  bench::Phone again(kept);
  EXPECT_EQ(RunItem(again), 1);
  EXPECT_EQ(again.root.ReadFile(kConfig), "mine\n");

  // Without a template Wi-Fi is not enabled.
  harness::PhoneDescription bare = WifiPhone(ApLines(1));
  bare.files.erase(kTemplate);
  bench::Phone none(bare);
  EXPECT_EQ(RunItem(none), 2);
  EXPECT_EQ(none.WaitForLogCount("Cannot open \"/vendor/etc/wifi/wpa_supplicant.conf\"", 1), 1);
  EXPECT_EQ(none.WaitForLogCount("Wi-Fi will not be enabled", 1), 1);
  // The failed copy must not leave an empty configuration behind either.
  EXPECT_FALSE(none.root.Exists(kConfig));
}

// In an automatic sequence the scan runs on the background thread; the FM item
// (no headset) holds the sequence until it has ended.
TEST(WifiTest, ThePreTestReportsTheBackgroundScan) {
  struct Case {
    const char* name;
    std::string aps;
    const char* report;
    int result;
  };
  const Case cases[] = {
      {"found", ApLines(2), " Test WiFi: PASS", 1},
      {"none", "", " Test WiFi: FAIL", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::PhoneDescription description = WifiPhone(c.aps);
    description.files["/vendor/etc/PCBA.conf"] = bench::PcbaConf({{18, 1}, {kWifi, 1}});
    bench::Phone phone(description);
    const harness::JournalFrame* report =
        bench::ReportAfterFailingFm(phone, "eng_wifi_scan_start: eng_wifi_scan_start exit");
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->FindText(c.report), nullptr);
    // The pre-test stopped the supplicant and removed the driver.
    EXPECT_EQ(phone.WaitForLogCount("wificlose ret=0", 1), 1);
    ASSERT_TRUE(bench::LeaveReport(phone));
    EXPECT_EQ(bench::ResultOf(phone, kWifi), c.result);
  }
}

// Lines where a test holds the thread that logs them: the pre-test thread
// before it claims its Wi-Fi scan, a scan once it has loaded the driver (with
// the layer lock), and the phone sequence just before its report.
constexpr const char* kPreTestThreadStart = "eng_bt_wifi_start: ==== eng_bt_wifi_start ====";
constexpr const char* kDriverLoaded = "wifiOpen: load wifi driver success";
constexpr const char* kBeforeReport = "auto_all_test: mmitest break, id=22";

int DriverLoads(const bench::Phone& phone) { return phone.CountLog(kDriverLoaded); }

// The report of the sequence shown last says `row`, and the phone image keeps
// `result` for Wi-Fi once the report is left.
void ExpectReportAndRecord(bench::Phone& phone, const char* row, int result) {
  ASSERT_TRUE(phone.WaitForScreen("Retest Fail"));
  const harness::JournalFrame* report = phone.LastScreenTitled("> Multi Test Report");
  ASSERT_NE(report, nullptr);
  EXPECT_NE(report->FindText(row), nullptr) << row;
  ASSERT_TRUE(bench::LeaveReport(phone));
  EXPECT_EQ(bench::ResultOf(phone, kWifi), result);
}

// The pre-test comes while the background scan still runs (the scan is held,
// and the sequence until the scan has begun): it waits for the scan instead of
// stopping the supplicant under it, and reports the count the scan found.
TEST(WifiTest, ThePreTestWaitsForTheBackgroundScanAndReportsItsCount) {
  bench::Phone phone(WifiPhone(ApLines(2)));
  phone.HoldThreadsAt({kDriverLoaded, kBeforeReport});
  phone.Start();
  phone.ChooseRoot(bench::kPhoneAuto);
  ASSERT_TRUE(phone.WaitForLog(kDriverLoaded));
  ASSERT_TRUE(phone.WaitForLog(kBeforeReport));
  phone.HoldThreadsAt({kDriverLoaded});
  // The pre-test has begun: it flushes the log before it waits.
  ASSERT_TRUE(phone.WaitForLog("mirlogmodem_send: connect socket <mirlogmodem>"));
  phone.HoldThreadsAt({});
  ExpectReportAndRecord(phone, " Test WiFi: PASS", 1);
  EXPECT_EQ(phone.root.ReadFile("/.sim/supplicant.log"), kOneScanLog);
  EXPECT_EQ(phone.CountLog("Not connected to wpa_supplicant"), 0);
}

// A sequence whose pre-test thread comes late, after the report (held at its
// start): its scan runs on with the layer lock (held once it has loaded the
// driver) while the operator is back at the root menu.
void LeaveABackgroundScanRunning(bench::Phone& phone) {
  phone.HoldThreadsAt({kPreTestThreadStart, kDriverLoaded});
  phone.Start();
  phone.ChooseRoot(bench::kPhoneAuto);
  ASSERT_TRUE(phone.WaitForLog(kPreTestThreadStart));
  // The pre-test found nothing yet.
  ASSERT_NO_FATAL_FAILURE(ExpectReportAndRecord(phone, " Test WiFi: FAIL", 2));
  ASSERT_TRUE(phone.WaitForTitle(kRootTitle));
  phone.HoldThreadsAt({kDriverLoaded});
  ASSERT_TRUE(phone.WaitForLog(kDriverLoaded));
}

// The sequence started next skips its background scan; its pre-test waits for
// the running one and reports what it found.
TEST(WifiTest, ASecondSequenceSkipsItsScanWhileAnEarlierOneRuns) {
  bench::Phone phone(WifiPhone(ApLines(2)));
  ASSERT_NO_FATAL_FAILURE(LeaveABackgroundScanRunning(phone));
  phone.ChooseRoot(bench::kPhoneAuto);
  ASSERT_TRUE(phone.WaitForLog(kScanSkipped));
  phone.HoldThreadsAt({});
  ExpectReportAndRecord(phone, " Test WiFi: PASS", 1);
  // The first pre-test's stop, then the one scan and the second pre-test's stop.
  EXPECT_EQ(phone.root.ReadFile("/.sim/supplicant.log"), std::string("stop\n") + kOneScanLog);
  EXPECT_EQ(DriverLoads(phone), 1);
  EXPECT_EQ(phone.CountLog(kScanSkipped), 1);
}

// The item opened meanwhile waits for the running scan, then scans itself.
TEST(WifiTest, TheItemWaitsForARunningBackgroundScanThenScans) {
  bench::Phone phone(WifiPhone(ApLines(2)));
  ASSERT_NO_FATAL_FAILURE(LeaveABackgroundScanRunning(phone));
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForTitle("> Test WiFi"));
  phone.HoldThreadsAt({});
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test WiFi"));
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kWifi), 1);
  EXPECT_EQ(DriverLoads(phone), 2);
  EXPECT_EQ(phone.WaitForLogCount("eng_wifi_scan_start: sAPNum = 2;", 2), 2);
  EXPECT_EQ(phone.CountLog(kScanSkipped), 0);
  const harness::JournalFrame* screen = phone.LastScreenTitled("> Test WiFi");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->FindText("Test Pass!"), nullptr);
}

}  // namespace
