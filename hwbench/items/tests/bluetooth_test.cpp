// The Bluetooth item on the simulated phone: the devices the module reports
// make the list (duplicates once, at most ten, five shown), the module's calls
// come in the stack's order, and every fault of the module ends in a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

constexpr int kBt = 21;
constexpr int kWifi = 22;
constexpr const char* kRootTitle = "* Corvanta Factory Test ";
constexpr const char* kScanBegin = "mmitest test scan begin";
constexpr const char* kScanEnd = "mmitest test scan end";
constexpr const char* kScanSkipped =
    "eng_bt_scan_start: mmitest BT is testing, this scan is skipped";
constexpr const char* kTesting = "BT is Testing, Please Wait!";

// The module's calls in one scan that finds a device, and in one that finds none.
constexpr const char* kFoundScanLog =
    "init\nset_os_callouts\nenable guest=0\nwake alarm\nadapter on\n"
    "set_adapter_property type=7 len=1 value=2\nstart_discovery\ncancel_discovery\n"
    "discovery stopped\ndisable\nadapter off\ncleanup\n";
constexpr const char* kNoDeviceScanLog =
    "init\nset_os_callouts\nenable guest=0\nwake alarm\nadapter on\n"
    "set_adapter_property type=7 len=1 value=2\nstart_discovery\ncancel_discovery\n"
    "disable\ndiscovery stopped\nadapter off\ncleanup\n";

// Each device is one line of address, tab and name; an empty string leaves nothing to discover.
// Knobs become configuration lines that make the module misbehave.
harness::PhoneDescription BtPhone(const std::string& devices,
                                  const std::vector<std::string>& knobs = {}) {
  harness::PhoneDescription description = bench::Describe({{kBt, 1}});
  description.files["/.sim/bt_devices"] = devices;
  for (const std::string& knob : knobs) description.config_lines.push_back(knob);
  return description;
}

// The number fills the last byte in upper-case hex, so 1 ends in 01 and 11 in 0B. It has to be
// upper case because the screen is searched for the same text.
std::string Address(int n) {
  char text[32];
  snprintf(text, sizeof text, "00:11:22:33:44:%02X", n);
  return text;
}

// Runs the item; its result as stored.
int RunItem(bench::Phone& phone) {
  phone.Start();
  if (!bench::RunOnlyItem(phone)) return -1;
  if (!bench::WaitForItemEnd(phone, "> Test Bluetooth")) return -1;
  return bench::ResultAfterLeaving(phone, kBt);
}

TEST(BluetoothTest, OneDeviceFoundPassesAfterTheStacksCallsInOrder) {
  bench::Phone phone(BtPhone("0a:1b:2c:3d:4e:5f\theadphones\n"));
  EXPECT_EQ(RunItem(phone), 1);
  const harness::JournalFrame* screen = phone.LastScreenTitled("> Test Bluetooth");
  ASSERT_NE(screen, nullptr);
  const harness::JournalEntry* address = screen->FindText("0A:1B:2C:3D:4E:5F");
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->rgba, 0x00FF00FFu);
  EXPECT_NE(screen->FindText("headphones"), nullptr);
  EXPECT_NE(screen->FindText("Test Pass!"), nullptr);
  EXPECT_EQ(phone.root.ReadFile("/.sim/bluetooth.log"), kFoundScanLog);
  std::string shell = phone.root.ShellLog();
  EXPECT_NE(shell.find("rm -f /data/misc/bluedroid/bt_config.xml\n"
                       "rm -f /data/misc/bluedroid/bt_config.new\n"
                       "rm -f /data/misc/bluedroid/bt_config.old\n"),
            std::string::npos);
  EXPECT_EQ(phone.CountLog("mmitest HAL REQUEST FAILED"), 0);
  EXPECT_EQ(phone.WaitForLogCount("btif_task is terminated, sBtInterface is null", 1), 1);
  EXPECT_EQ(phone.WaitForLogCount(kScanEnd, 1), 1);
}

TEST(BluetoothTest, TheListKeepsEachAddressOnceAndAtMostTenDevices) {
  // listed counts the devices kept and shown those on the screen: of twelve reported, ten are kept
  // and five appear, followed by the ellipsis.
  struct Case {
    const char* name;
    std::string devices;
    int listed;
    int shown;       // addresses on the screen
    bool ellipsis;   // "... ..." after the fifth
  };
  std::string twelve;
  for (int n = 0; n < 12; ++n) twelve += Address(n) + "\tdevice " + std::to_string(n) + "\n";
  std::string seven;
  for (int n = 0; n < 7; ++n) seven += Address(n) + "\tdevice " + std::to_string(n) + "\n";
  const Case cases[] = {
      {"same address twice", Address(1) + "\tfirst\n" + Address(1) + "\tagain\n", 1, 1, false},
      {"seven", seven, 7, 5, true},
      {"twelve", twelve, 10, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::Phone phone(BtPhone(c.devices));
    EXPECT_EQ(RunItem(phone), 1);
    EXPECT_EQ(phone.WaitForLogCount("mmi_bt: Insert the new bt mac", c.listed), c.listed);
    EXPECT_EQ(phone.WaitForLogCount("eng_bt_get_discovery_result: Number:", c.listed), c.listed);
    const harness::JournalFrame* screen = phone.LastScreenTitled("> Test Bluetooth");
    ASSERT_NE(screen, nullptr);
    int shown = 0;
    // All twelve possible addresses are tried in every case; those a case never reported add
    // nothing, so one loop serves all the lists.
    for (int n = 0; n < 12; ++n) shown += screen->FindText(Address(n)) != nullptr;
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(screen->FindText("... ...") != nullptr, c.ellipsis);
  }
  // The first report of an address wins.
  bench::Phone phone(BtPhone(Address(1) + "\tfirst\n" + Address(1) + "\tagain\n"));
  EXPECT_EQ(RunItem(phone), 1);
  EXPECT_EQ(phone.WaitForLogCount("Name: first", 2), 2);  // listed and shown
  // The second name must not turn up even in the log, so the duplicate is dropped rather than
  // replacing the first entry.
  EXPECT_EQ(phone.CountLog("Name: again"), 0);
}

TEST(BluetoothTest, NamesAreBoundedAndShortAddressesIgnored) {
  // Longer than the 248 characters the item is expected to keep.
  std::string long_name(300, 'n');
  // The first device has only three address bytes and is to be ignored, so the pass must come from
  // the second one.
  bench::Phone phone(BtPhone("AA:BB:CC\tshort\n" + Address(2) + "\t" + long_name + "\n"));
  EXPECT_EQ(RunItem(phone), 1);
  const harness::JournalFrame* screen = phone.LastScreenTitled("> Test Bluetooth");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->FindText("Test Pass!"), nullptr);
  EXPECT_EQ(screen->FindText("short"), nullptr);
  EXPECT_EQ(phone.WaitForLogCount("device without an address ignored", 1), 1);
  // The space after the name pins its end: exactly 248 characters are kept, in both lines that log
  // it. The next check makes sure no longer run is logged anywhere.
  EXPECT_EQ(phone.WaitForLogCount("Name: " + std::string(248, 'n') + " ", 2), 2);
  EXPECT_EQ(phone.CountLog(std::string(249, 'n')), 0);
}

TEST(BluetoothTest, FaultsOfTheModuleFailTheItem) {
  struct Case {
    const char* name;
    std::vector<std::string> knobs;
    std::string devices;
    const char* line;            // what the program logs
    const char* module_log;      // the module's calls
  };
  const Case cases[] = {
      {"module missing", {"hal.bluetooth.missing = 1"}, Address(1) + "\tx\n",
       "mmitest BT MMI:HAL failed to initialize, exit", ""},
      {"enable fails", {"bt.enable_fails = 1"}, Address(1) + "\tx\n",
       "mmitest HAL REQUEST FAILED status : 1 (BT_STATUS_FAIL)",
       "init\nset_os_callouts\nenable guest=0\ncleanup\n"},
      {"adapter never comes up", {"bt.adapter = never"}, Address(1) + "\tx\n",
       "wait for sem eng_bt_open timout.", "init\nset_os_callouts\nenable guest=0\ncleanup\n"},
      {"no device in range", {}, "", "wait for sem eng_bt_open timout[", kNoDeviceScanLog},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::Phone phone(BtPhone(c.devices, c.knobs));
    EXPECT_EQ(RunItem(phone), 2);
    EXPECT_EQ(phone.WaitForLogCount(c.line, 1), 1);
    EXPECT_EQ(phone.root.ReadFile("/.sim/bluetooth.log"), c.module_log);
    const harness::JournalFrame* screen = phone.LastScreenTitled("> Test Bluetooth");
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->FindText("Test Fail!"), nullptr);
    EXPECT_EQ(phone.WaitForLogCount(kScanEnd, 1), 1);
  }
}

// In an automatic sequence the scan runs on the background thread; the FM item
// (no headset) holds the sequence until it has ended.
TEST(BluetoothTest, ThePreTestReportsTheBackgroundScan) {
  struct Case {
    const char* name;
    std::string devices;
    const char* report;
    int result;
  };
  const Case cases[] = {
      {"found", Address(3) + "\tspeaker\n", " Test Bluetooth: PASS", 1},
      {"none", "", " Test Bluetooth: FAIL", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::PhoneDescription description = bench::Describe({{18, 1}, {kBt, 1}});
    description.files["/.sim/bt_devices"] = c.devices;
    bench::Phone phone(description);
    const harness::JournalFrame* report =
        bench::ReportAfterFailingFm(phone, "eng_bt_scan_start: mmitest test scan end");
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->FindText(c.report), nullptr);
    ASSERT_TRUE(bench::LeaveReport(phone));
    EXPECT_EQ(bench::ResultOf(phone, kBt), c.result);
  }
}

// Once a sequence's report is shown: answers "Back" and waits until the root
// menu is drawn again, past the key queue's clearing.
bool BackToRoot(bench::Phone& phone) {
  return bench::LeaveReport(phone) && phone.WaitForTitle(kRootTitle);
}

// The last Bluetooth screen's "BT is Testing" line, or null; that screen
// started no scan.
const harness::JournalEntry* TestingShown(bench::Phone& phone) {
  const harness::JournalFrame* screen = phone.LastScreenTitled("> Test Bluetooth");
  if (screen == nullptr) return nullptr;
  EXPECT_EQ(screen->FindText("BT Scaning..."), nullptr);
  return screen->FindText(kTesting);
}

// Lets the held scans go on; the one that was held ends, and was the only one,
// with `calls` to the module.
void ExpectOneScan(bench::Phone& phone, const char* calls) {
  phone.HoldThreadsAt({});
  ASSERT_TRUE(phone.WaitForLog(kScanEnd));
  EXPECT_EQ(phone.CountLog(kScanBegin), 1);
  EXPECT_EQ(phone.root.ReadFile("/.sim/bluetooth.log"), calls);
}

// The item opened from a single-test list while a sequence's background scan
// runs (held where it has claimed the scan) starts no second scan and stores
// nothing: the board image keeps no Bluetooth result, the phone image the
// pre-test's failure.
TEST(BluetoothTest, TheItemWaitsWhileTheBackgroundScanRuns) {
  bench::Phone phone(BtPhone(Address(3) + "\tspeaker\n"));
  phone.HoldThreadsAt({kScanBegin});
  phone.Start();
  phone.ChooseRoot(bench::kPhoneAuto);
  ASSERT_TRUE(phone.WaitForLog(kScanBegin));
  ASSERT_TRUE(phone.WaitForScreen("Retest Fail"));
  ASSERT_TRUE(BackToRoot(phone));
  ASSERT_TRUE(bench::RunOnlyItem(phone, bench::kBoardSingle));
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test Bluetooth"));
  EXPECT_NE(TestingShown(phone), nullptr);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kBt), 0);
  EXPECT_EQ(bench::ResultOf(phone, kBt), 2);
  ExpectOneScan(phone, kFoundScanLog);
}

// Starts the phone sequence (Bluetooth and Wi-Fi) with every Bluetooth scan
// held where it has claimed the scan. The sequence waits before its report
// until the pre-test thread's Wi-Fi scan has begun, the `n`th in this run, so
// that the report reads that scan.
bool StartSequenceAfterItsWifiScan(bench::Phone& phone, int n) {
  const char* kWifiScanning = "wifiOpen: load wifi driver success";
  const char* kSequenceAtBt = "auto_all_test: mmitest break, id=21";
  phone.HoldThreadsAt({kScanBegin, kSequenceAtBt});
  phone.ChooseRoot(bench::kPhoneAuto);
  bool ok = phone.WaitForLogCount(kWifiScanning, n) == n &&
            phone.WaitForLogCount(kSequenceAtBt, n) == n;
  phone.HoldThreadsAt({kScanBegin});
  return ok;
}

// Two phone sequences and a retest meet one scan. The first sequence's
// background scan (no device in range) is held while the operator leaves its
// report, starts the sequence again and touches "Retest Fail" at the second
// report: the second background scan and the retest's item start none.
TEST(BluetoothTest, TwoSequencesAndARetestShareTheRunningScan) {
  harness::PhoneDescription description = BtPhone("");
  description.files["/vendor/etc/PCBA.conf"] = bench::PcbaConf({{kBt, 1}, {kWifi, 1}});
  description.files["/vendor/etc/wifi/wpa_supplicant.conf"] = "ctrl_interface=wlan0\n";
  description.files["/data/misc/wifi/sockets/.keep"] = "";
  description.files["/.sim/wifi_aps"] = "00:aa:bb:cc:dd:01\t2412\t-40\t[ESS]\tnet1\n";
  bench::Phone phone(description);
  phone.Start();
  ASSERT_TRUE(StartSequenceAfterItsWifiScan(phone, 1));
  ASSERT_TRUE(phone.WaitForLog(kScanBegin));
  ASSERT_TRUE(phone.WaitForScreen("Retest Fail"));
  ASSERT_TRUE(BackToRoot(phone));

  ASSERT_TRUE(StartSequenceAfterItsWifiScan(phone, 2));
  ASSERT_TRUE(phone.WaitForLog(kScanSkipped));
  ASSERT_TRUE(phone.WaitForScreen("Retest Fail"));
  const harness::JournalFrame* report = phone.LastScreenTitled("> Multi Test Report");
  ASSERT_NE(report, nullptr);
  const harness::JournalEntry* wifi = report->FindText(" Test WiFi: PASS");
  ASSERT_NE(wifi, nullptr);
  const int first_row_y = wifi->y;
  EXPECT_NE(report->FindText(" Test Bluetooth: FAIL"), nullptr);

  const std::string written = std::string(bench::kPhoneFile) + " pcba_phone = 0,len = 256";
  ASSERT_EQ(phone.WaitForLogCount("ui_handle_button: mmitest waite key", 2), 2);
  phone.TouchNext();
  ASSERT_TRUE(phone.WaitForLog("auto_all_test: mmitest retest fail cases!"));
  ASSERT_EQ(phone.WaitForLogCount(written, 2), 2);
  const harness::JournalEntry* testing = TestingShown(phone);
  ASSERT_NE(testing, nullptr);
  EXPECT_EQ(testing->y, first_row_y);  // text row 3, as the report's first row
  // The records say what the report showed; the retest stored nothing.
  EXPECT_EQ(bench::ResultOf(phone, kBt), 2);
  EXPECT_EQ(bench::ResultOf(phone, kWifi), 1);
  ExpectOneScan(phone, kNoDeviceScanLog);
  EXPECT_EQ(phone.CountLog(kScanSkipped), 1);
}

// The stack sets each wake alarm from the callback of the one before, up to
// the scan's end: the disarm meets them without a deadlock, and none runs into
// the stack once it is cleaned up (the module logs one that does).
TEST(BluetoothTest, WakeAlarmsSetFromTheirCallbacksEndBeforeTheStack) {
  bench::Phone phone(BtPhone(Address(1) + "\tx\n", {"bt.alarm_repeat_ms = 2"}));
  EXPECT_EQ(RunItem(phone), 1);
  EXPECT_EQ(phone.WaitForLogCount(kScanEnd, 1), 1);
  EXPECT_EQ(phone.root.ReadFile("/.sim/bluetooth.log"), kFoundScanLog);
}

}  // namespace
