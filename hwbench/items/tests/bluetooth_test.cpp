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

harness::PhoneDescription BtPhone(const std::string& devices,
                                  const std::vector<std::string>& knobs = {}) {
  harness::PhoneDescription description = bench::Describe({{kBt, 1}});
  description.files["/.sim/bt_devices"] = devices;
  for (const std::string& knob : knobs) description.config_lines.push_back(knob);
  return description;
}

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
  EXPECT_EQ(phone.root.ReadFile("/.sim/bluetooth.log"),
            "init\nset_os_callouts\nenable guest=0\nwake alarm\nadapter on\n"
            "set_adapter_property type=7 len=1 value=2\nstart_discovery\ncancel_discovery\n"
            "discovery stopped\ndisable\nadapter off\ncleanup\n");
  std::string shell = phone.root.ShellLog();
  EXPECT_NE(shell.find("rm -f /data/misc/bluedroid/bt_config.xml\n"
                       "rm -f /data/misc/bluedroid/bt_config.new\n"
                       "rm -f /data/misc/bluedroid/bt_config.old\n"),
            std::string::npos);
  EXPECT_EQ(phone.CountLog("mmitest HAL REQUEST FAILED"), 0);
  EXPECT_EQ(phone.WaitForLogCount("btif_task is terminated, sBtInterface is null", 1), 1);
  EXPECT_EQ(phone.WaitForLogCount("mmitest test scan end", 1), 1);
}

TEST(BluetoothTest, TheListKeepsEachAddressOnceAndAtMostTenDevices) {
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
    for (int n = 0; n < 12; ++n) shown += screen->FindText(Address(n)) != nullptr;
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(screen->FindText("... ...") != nullptr, c.ellipsis);
  }
  // The first report of an address wins.
  bench::Phone phone(BtPhone(Address(1) + "\tfirst\n" + Address(1) + "\tagain\n"));
  EXPECT_EQ(RunItem(phone), 1);
  EXPECT_EQ(phone.WaitForLogCount("Name: first", 2), 2);  // listed and shown
  EXPECT_EQ(phone.CountLog("Name: again"), 0);
}

TEST(BluetoothTest, NamesAreBoundedAndShortAddressesIgnored) {
  std::string long_name(300, 'n');
  bench::Phone phone(BtPhone("AA:BB:CC\tshort\n" + Address(2) + "\t" + long_name + "\n"));
  EXPECT_EQ(RunItem(phone), 1);
  const harness::JournalFrame* screen = phone.LastScreenTitled("> Test Bluetooth");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->FindText("Test Pass!"), nullptr);
  EXPECT_EQ(screen->FindText("short"), nullptr);
  EXPECT_EQ(phone.WaitForLogCount("device without an address ignored", 1), 1);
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
      {"no device in range", {}, "", "wait for sem eng_bt_open timout[",
       "init\nset_os_callouts\nenable guest=0\nwake alarm\nadapter on\n"
       "set_adapter_property type=7 len=1 value=2\nstart_discovery\ncancel_discovery\n"
       "disable\ndiscovery stopped\nadapter off\ncleanup\n"},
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
    EXPECT_EQ(phone.WaitForLogCount("mmitest test scan end", 1), 1);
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

// The item opened while the background scan of a sequence still runs starts no
// second scan. The sequence (Bluetooth only) reports at once and is left; the
// scan, with no device in range, runs on for its whole discovery wait.
TEST(BluetoothTest, TheItemWaitsWhileTheBackgroundScanRuns) {
  bench::Phone phone(BtPhone(""));
  phone.Start(/*clock_rate=*/4);
  ASSERT_TRUE(phone.WaitForRootMenu());
  phone.ChooseRoot(bench::kPhoneAuto);
  ASSERT_TRUE(phone.WaitForLog("start: eng_bt_start_discovery()"));
  ASSERT_TRUE(phone.WaitForScreen("Retest Fail"));
  ASSERT_TRUE(bench::LeaveReport(phone));
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("BT is Testing, Please Wait!"));
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test Bluetooth"));
  EXPECT_EQ(phone.WaitForLogCount("mmitest test scan begin", 1), 1);
  EXPECT_EQ(phone.CountLog("mmitest test scan end"), 0);  // the background scan runs on
  ASSERT_TRUE(phone.WaitForLog("mmitest test scan end"));
}

}  // namespace
