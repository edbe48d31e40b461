// The OTG item on the simulated phone: the port kinds probed in order, the
// status files with their countdown, and the USB disk of a port in host mode.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>
#include <vector>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;

constexpr int kKeypad = 0;
constexpr int kOtgCase = 25;

// The first three nodes decide which kind of port is probed; the five after them tell whether
// something is plugged in and in which role.
const char kTypeASupport[] = "/sys/bus/platform/drivers/dwc_otg/is_support_otg";
const char kUsb3Enable[] = "/sys/devices/soc/soc:ap-ahb/20500000.usb3/host_enable";
const char kTypeCCtrl[] = "/sys/class/dual_role_usb/qvtc_dual_role_usb/device/bbat_typec_ctrl";
const char kTypeAStatus[] = "/sys/devices/20200000.usb/otg_status";
const char kTypeAMode[] = "/sys/devices/20200000.usb/mode";
const char kUsb3Status[] = "/sys/devices/soc/soc:ap-ahb/20500000.usb3/otg_status";
const char kUsb3State[] = "/sys/class/android_usb/android0/state";
const char kTypeCRole[] = "/sys/class/dual_role_usb/qvtc_dual_role_usb/data_role";

// A node and the values it delivers; several values stand for a state that changes during the run,
// such as "high", "high", "low" for a plug that comes later.
struct Node {
  const char* path;
  std::vector<std::string> values;
};

struct OtgCase {
  const char* name;
  std::vector<Node> nodes;
  // The size counts 512-byte sectors: 2097152 of them make 1024 MB, and 4096 make 2 MB.
  const char* disk_size;  // /sys/block/sda/size, null: no disk
  // 1 is type A, 3 the usb3 port, 2 type C and -1 no port. They are tried in that order, so type A
  // wins over the others and usb3 over type C.
  int kind;               // the kind probed
  // The last text is the one waited for; the others must stand on that same screen, so the final
  // one belongs at the end.
  std::vector<std::string> shown;  // on the last screen before the press
  int press;              // the operator's key, 0: none
  // 1 pass, 2 fail. A phone without a port leaves the result at 0.
  int result;             // in the board image (0: none)
};

class OtgTest : public testing::TestWithParam<OtgCase> {};

TEST_P(OtgTest, ShowsWhatIsPluggedIn) {
  const OtgCase& c = GetParam();
  Phone phone(bench::Support{{kOtgCase, 1}});
  for (const Node& node : c.nodes) phone.root.ScriptNode(node.path, node.values);
  if (c.disk_size) phone.root.WriteFile("/sys/block/sda/size", c.disk_size);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone, bench::kProposed));
  ASSERT_TRUE(phone.WaitForLog("mmitest otg kind = " + std::to_string(c.kind)));
  ASSERT_TRUE(phone.program->WaitForScreenText(c.shown.back(), harness::kPatience));
  // Fetched before leaving the item, while its screen is the latest with this text.
  const harness::JournalFrame* screen = phone.LastScreenWith(c.shown.back());
  ASSERT_NE(screen, nullptr);
  for (const std::string& text : c.shown) EXPECT_NE(screen->FindText(text), nullptr) << text;
  ASSERT_TRUE(phone.WaitForLog("mmitest waite key"));
  // Without a press the item must reach its result by itself, as when the countdown runs out or no
  // port exists.
  if (c.press != 0) phone.program->PressKey(kKeypad, c.press);
  ASSERT_TRUE(bench::LeaveList(phone));
  // Read from the board image, not from the file ResultOf uses by default.
  EXPECT_EQ(bench::ResultOf(phone, kOtgCase, bench::kBoardFile), c.result);
}

// For type A, status "low" means plugged and "high" unplugged, and the mode node tells device
// (0x0) from host (0x1). Type C reads a single role node instead: "host", or "none" when
// unplugged. Port kinds listed in a case but not expected as its kind check the precedence.
INSTANTIATE_TEST_SUITE_P(
    Ports, OtgTest,
    testing::Values(
        OtgCase{"TypeCHostWithADisk",
                {{kTypeCCtrl, {"enable"}}, {kTypeCRole, {"host"}}},
                "2097152\n", 2,
                {"OTG Inserted!", "OTG Host!", "OTG Udisk Test Ok!", "OTG Capacity: 1024 MB",
                 "PASS"},
                KEY_VOLUMEDOWN, 1},
        OtgCase{"TypeAComesFirstAndReportsADevice",
                {{kTypeASupport, {"1"}}, {kTypeAStatus, {"low"}}, {kTypeAMode, {"Mode = 0x0"}},
                 {kUsb3Enable, {"enable"}}, {kTypeCCtrl, {"enable"}}},
                nullptr, 1, {"OTG Inserted!", "OTG Device!"}, KEY_POWER, 2},
        OtgCase{"TypeANotSupportedFallsToUsb3",
                {{kTypeASupport, {"0"}}, {kUsb3Enable, {"enable"}}, {kUsb3Status, {"high"}},
                 {kUsb3State, {"CONFIGURED"}}, {kTypeCCtrl, {"enable"}}},
                nullptr, 3, {"OTG Device!"}, KEY_POWER, 2},
        OtgCase{"NoPortEndsWithoutAResult", {}, nullptr, -1, {"Does Not Support OTG!"}, 0, 0},
        OtgCase{"TypeCUnpluggedCountsDownAndFails",
                {{kTypeCCtrl, {"enable"}}, {kTypeCRole, {"none"}}},
                nullptr, 2, {"Does Not Test the Udisk!"}, 0, 2},
        OtgCase{"HostWithoutADiskScansAndFails",
                {{kTypeCCtrl, {"enable"}}, {kTypeCRole, {"host"}}},
                nullptr, 2, {"OTG Host!", "Does Not Test the Udisk!"}, 0, 2},
        // The node says "high" in all of its four bytes: no terminator is read.
        OtgCase{"TypeAUnpluggedThenPluggedAsHost",
                {{kTypeASupport, {"1"}}, {kTypeAStatus, {"high", "high", "low"}},
                 {kTypeAMode, {"Mode = 0x1"}}},
                "4096\n", 1, {"OTG Host!", "OTG Capacity: 2 MB"}, KEY_VOLUMEDOWN, 1}),
    [](const testing::TestParamInfo<OtgCase>& info) { return info.param.name; });

TEST(OtgTest, TheCountdownRunsFromThirtyDownToTwo) {
  Phone phone(bench::Support{{kOtgCase, 1}});
  phone.root.ScriptNode(kTypeCCtrl, {"enable"});
  // The role stays "none" for the whole run, so nothing cuts the countdown short.
  phone.root.ScriptNode(kTypeCRole, {"none"});
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone, bench::kProposed));
  ASSERT_TRUE(phone.program->WaitForScreenText("Does Not Test the Udisk!", harness::kPatience));
  std::vector<int> counts;
  for (const harness::JournalFrame& frame : harness::ReadJournal(phone.root)) {
    for (const harness::JournalEntry& e : frame.entries) {
      // The "30s" is fixed text; the running number follows the comma. Matching the prefix at
      // position 0 skips other texts, and stoi reads just the digits behind it.
      const std::string prefix = "Please Insert OTG in 30s!, ";
      if (e.kind == "text" && e.text.rfind(prefix, 0) == 0) {
        counts.push_back(std::stoi(e.text.substr(prefix.size())));
      }
    }
  }
  std::vector<int> expected;
  // Expects 29 numbers, 30 down to 2, each drawn exactly once; a skipped or repeated second makes
  // the lists differ.
  for (int n = 30; n >= 2; --n) expected.push_back(n);
  EXPECT_EQ(counts, expected);
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kOtgCase, bench::kBoardFile), 2);
}

TEST(OtgTest, PassIsRefusedUntilADiskIsFound) {
  Phone phone(bench::Support{{kOtgCase, 1}});
  phone.root.ScriptNode(kTypeCCtrl, {"enable"});
  phone.root.ScriptNode(kTypeCRole, {"none"});
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone, bench::kProposed));
  // The port must be seen as unplugged and the key wait must have begun, so that the first press
  // meets a port without a disk.
  ASSERT_TRUE(phone.WaitForScreen("OTG Uninsert!"));
  ASSERT_TRUE(phone.WaitForLog("mmitest waite key"));
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);  // refused
  // The plug and the disk arrive while hwbench is running and after the refused press: the role
  // turns to host, then the disk's size file appears.
  phone.root.AppendNodeValues(kTypeCRole, {"host"});
  phone.root.WriteFile("/sys/block/sda/size", "2097152\n");
  ASSERT_TRUE(phone.program->WaitForScreenText("OTG Udisk Test Ok!", harness::kPatience));
  EXPECT_TRUE(phone.root.Exists("/sys/block/sda"));
  // The same key as before is now accepted, and the recorded 1 shows that the refused press did
  // not settle the result.
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kOtgCase, bench::kBoardFile), 1);
}

}  // namespace
