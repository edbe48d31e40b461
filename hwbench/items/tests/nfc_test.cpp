// The NFC test on the simulated phone: the frames sent to the controller's
// device and through its hardware module, the firmware versions, each tag kind,
// the silent and failing device and module, the operator's exit, and the
// result recorded under case 27.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;

constexpr int kNfcId = 27;
constexpr unsigned kGreen = 0x00FF00FFu;
constexpr unsigned kRed = 0xFF0000FFu;

// Reads a log of the simulated device or module, one entry per line. A file that does not exist
// gives an empty list, so a stage that did not run shows up as a failed comparison.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A phone with the NFC item supported and the controller's device present;
// `config` adds knobs of the device and the module.
harness::PhoneDescription NfcPhone(const std::vector<std::string>& config, bool device = true) {
  harness::PhoneDescription description = bench::Describe({{kNfcId, 1}});
  // The device counts as present because its file exists in the simulated tree; leaving it out
  // makes the open fail.
  if (device) description.files["/dev/sec-nfc"] = "";
  // Added after the lines Describe supplied, which stay in force.
  description.config_lines.insert(description.config_lines.end(), config.begin(), config.end());
  return description;
}

// Starts hwbench and the NFC test, the only item of the proposed list.
bool EnterNfc(Phone& phone) {
  phone.Start();
  // The item is looked up in the proposed list, not in RunOnlyItem's default one.
  return bench::RunOnlyItem(phone, bench::kProposed);
}

// Everything a healthy device sees in the direct check: requests by ioctl and three writes, each
// followed by a read of 18, 6 and 23 bytes. The list is compared whole, so a changed read size or
// an extra request fails too.
const std::vector<std::string> kDeviceFrames = {
    "ioctl 1 2",  "write 00 01 00 00", "read 18",   "ioctl 1 1", "ioctl 2 0",
    "ioctl 3 0",  "write 20 00 01 01", "read 6",    "write 20 01 00", "read 23",
};

TEST(NfcTest, AWorkingControllerFindsATypeTwoTag) {
  // No knobs: the defaults of the simulated device and module answer each step and deliver a type
  // 2 tag.
  Phone phone(NfcPhone({}));
  ASSERT_TRUE(EnterNfc(phone));
  ASSERT_TRUE(phone.WaitForScreen("Test Pass!"));
  // The device log covers the direct check; the module keeps its own log, read further down.
  EXPECT_EQ(Lines(phone.root.SimPath("sec_nfc.log")), kDeviceFrames);
  EXPECT_TRUE(phone.WaitForLog("F/W version: 1.2.266"));           // from the device
  EXPECT_TRUE(phone.WaitForLog("check_nfc: done! close device."));
  EXPECT_TRUE(phone.WaitForLog("check_nfc_hal: F/W version: 2.1.772"));  // from the module
  const std::vector<std::string> hal = Lines(phone.root.SimPath("nfc_hal.log"));
  const std::vector<std::string> expected = {
      "open",
      "write 20 00 01 01",
      "write 20 01 00",
      "core_initialized 40 01 14 00 03 1E 03 00 03 01 02 03 08 00 00 FF 04 01 00 21 03 04 00",
      "write 21 00 07 02 04 03 02 05 03 03",
      "write 21 03 1B 0D 00 01 01 01 02 01 03 01 05 01 80 01 81 01 82 01 83 01 85 01 06 01 74 "
      "01 70 01",
      "close",
      "device close",
  };
  // The module's log is read once the verdict shows, so both closing entries must be there by
  // then: the item cleans up before it announces the result.
  EXPECT_EQ(hal, expected);

  const harness::JournalFrame* screen = phone.LastScreenWith("Test Pass!");
  ASSERT_NE(screen, nullptr);
  // The request to keep the tag close wraps onto two rows between these.
  const char* rows[] = {"Checking NFC driver...", "PASS", "TAG scaning...", "Type 2 Tag.",
                        "Test Pass!"};
  // Each row must lie strictly below the one before, which checks the layout and not just the
  // presence of the texts.
  int last_y = 0;
  for (const char* row : rows) {
    const harness::JournalEntry* entry = screen->FindText(row);
    ASSERT_NE(entry, nullptr) << row;
    EXPECT_GT(entry->y, last_y) << row;
    last_y = entry->y;
  }
  bool asked = false;
  for (const harness::JournalEntry& entry : screen->entries) {
    // Matched by its start, since the wrapped request is drawn as two entries. It must lie below
    // the PASS of the driver check, whose entry the loop above has already asserted.
    asked |= entry.text.rfind("Please keep TAG close to the", 0) == 0 &&
             entry.y > screen->FindText("PASS")->y;
  }
  EXPECT_TRUE(asked);
  EXPECT_EQ(screen->FindText("PASS")->rgba, kGreen);
  EXPECT_EQ(screen->FindText("Test Pass!")->rgba, kGreen);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kNfcId), 1);
}

// What the module delivers after discovery, and what the test makes of it.
struct TagCase {
  const char* name;
  // Knob lines handed to NfcPhone; a tag line may list several packets, separated by commas,
  // delivered one after another.
  std::vector<std::string> config;
  const char* text;  // the tag text shown
  // 1 for pass, 2 for fail; the test derives the expected verdict text and its colour from it.
  int result;
  const char* log = nullptr;  // a line the test logs
};

// An activated tag passes whatever its kind, even one shown as unknown; only running out of time
// fails. Packets that are not activations are logged and polling goes on, so a tag that follows
// them still counts. The logged len=2 belongs to the two-byte packet DE AD.
const TagCase kTagCases[] = {
    {"type 1", {"nfc_hal.tag = 61 05 0F 01 01 01 00 FF 01 0A 04 00"}, "Type 1 Tag.", 1},
    {"type 4", {"nfc_hal.tag = 61 05 0F 01 02 04 00 FF 01 0A 04 00"}, "Type 4 Tag.", 1},
    {"another kind of tag", {"nfc_hal.tag = 61 05 0F 01 03 05 00 FF 01 0A"}, "Unknow tag", 1},
    // Not activations: a short one, another notification, garbage.
    {"other packets are no tag",
     {"nfc_hal.tag = 61 05 0F 01 02 04 00 FF 01, 61 03 0F 01 02 04 00 FF 01 0A 04, DE AD"},
     "timeout", 2, "check_nfc_hal: not a tag activation (len=2), still polling"},
    {"a tag after other packets", {"nfc_hal.tag = DE AD BE EF, 61 05 0F 01 02 04 00 FF 01 0A"},
     "Type 4 Tag.", 1},
    {"no tag within 30 s", {"nfc_hal.tag = none"}, "timeout", 2},
    // Longer than the stack's 256-byte buffer.
    {"an overlong packet", {"nfc_hal.tag = 61 05 0F 01 01 02 00 FF 01 0A", "nfc_hal.tag_len = 300"},
     "Type 2 Tag.", 1, "hal_context_data_callback: nfc data callback len=300"},
};

TEST(NfcTest, EachTagKindHasItsTextAndResult) {
  for (const TagCase& c : kTagCases) {
    // Names the case in each failure message. A failed ASSERT leaves the whole test, so the cases
    // after it do not run.
    SCOPED_TRACE(c.name);
    // Each case gets its own phone, so logs, screens and results do not carry over.
    Phone phone(NfcPhone(c.config));
    ASSERT_TRUE(EnterNfc(phone));
    const char* last = c.result == 1 ? "Test Pass!" : "Test Fail!";
    ASSERT_TRUE(phone.WaitForScreen(last));
    const harness::JournalFrame* screen = phone.LastScreenWith(last);
    ASSERT_NE(screen, nullptr);
    const harness::JournalEntry* text = screen->FindText(c.text);
    ASSERT_NE(text, nullptr) << c.text;
    // The tag's text stands above the verdict.
    EXPECT_LT(text->y, screen->FindText(last)->y);
    EXPECT_EQ(screen->FindText(last)->rgba, c.result == 1 ? kGreen : kRed);
    if (c.log != nullptr) {
      EXPECT_TRUE(phone.WaitForLog(c.log)) << c.log;
    }
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kNfcId), c.result);
  }
}

// Faults of the device or the module: the test fails with the step's log line.
struct FaultCase {
  const char* name;
  std::vector<std::string> config;
  // False leaves /dev/sec-nfc out.
  bool device;      // the device node is present
  // Also chooses which screen text ends the run and whether the module may have been touched.
  bool hal_stage;   // the direct check passed and the worker ran
  const char* log;  // the line that names the failed step
};

// The cases follow the item's own order: first the direct check of the device, then the module.
// Error 110 is ETIMEDOUT on Linux, so a reply that comes too late is reported just like no reply.
// The short reset reply has four bytes, 40 00 03 00, hence ret = 4.
const FaultCase kFaultCases[] = {
    {"no device node", {}, false, false, "check_nfc: Failed to open device driver: "},
    {"silent device", {"sec_nfc.bootloader = silent"}, true, false,
     "check_nfc: Read bootloader info error ret = -1, errno = 110"},
    {"replies too late", {"sec_nfc.delay_ms = 2000"}, true, false,
     "check_nfc: Read bootloader info error ret = -1, errno = 110"},
    {"wrong bootloader reply",
     {"sec_nfc.bootloader = 81 00 0E 00 82 00 00 00 00 00 00 00 00 00 00 00 00 00"}, true, false,
     "check_nfc: bootloader info validation error = 5"},
    {"short reset reply", {"sec_nfc.reset = 40 00 03 00"}, true, false,
     "check_nfc: Read reset response error ret = 4"},
    {"reset lost the configuration", {"sec_nfc.reset = 40 00 03 00 11 00"}, true, false,
     "check_nfc: reset command validation error = 6"},
    {"silent init", {"sec_nfc.init = silent"}, true, false,
     "check_nfc: Read initialize response error ret = -1, errno = 110"},
    {"mode request fails with -1", {"sec_nfc.ioctl.1 = -1"}, true, false,
     "check_nfc: failed, error=-1"},
    // Any negative driver result fails, not only -1.
    {"mode request fails with -5", {"sec_nfc.ioctl.1 = -5"}, true, false,
     "check_nfc: failed, error=-5"},
    {"wake request fails with -22", {"sec_nfc.ioctl.3 = -22"}, true, false,
     "check_nfc: failed, error=-22"},
    {"write fails with -3", {"sec_nfc.write = -3"}, true, false,
     "check_nfc: failed to send get bootloader command."},
    {"no module", {"hal.nfc_nci.missing = 1"}, true, true, "check_nfc_hal: fail."},
    {"module device does not open", {"nfc_hal.device_open = fail"}, true, true,
     "check_nfc_hal: fail."},
    {"silent module", {"nfc_hal.open = silent"}, true, true,
     "check_nfc_hal: open device timeout!"},
    {"open failed", {"nfc_hal.open = fail"}, true, true, "check_nfc_hal: open device failed"},
    {"wrong reset notification", {"nfc_hal.open = bad_reset"}, true, true,
     "check_nfc_hal: HAL reported error reset response!"},
    {"silent reset", {"nfc_hal.reset = silent"}, true, true,
     "check_nfc_hal: failed to reset nfc device."},
    {"wrong init reply", {"nfc_hal.init = 40 01 14 01"}, true, true,
     "check_nfc_hal: failed to initialze nfc device."},
    {"post-init failed", {"nfc_hal.post_init = fail"}, true, true, "check_nfc_hal: failed"},
    {"post-init silent", {"nfc_hal.post_init = silent"}, true, true,
     "check_nfc_hal: notify device timeout"},
    {"discover map silent", {"nfc_hal.discover_map = silent"}, true, true,
     "check_nfc_hal: discover map failed."},
    {"discover silent", {"nfc_hal.discover = silent"}, true, true,
     "check_nfc_hal: failed to set nfc to poll."},
};

TEST(NfcTest, FaultsOfTheDeviceAndTheModuleFail) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.name);
    Phone phone(NfcPhone(c.config, c.device));
    ASSERT_TRUE(EnterNfc(phone));
    // A failed direct check ends on its own FAIL line; a fault in the module comes later and ends
    // on the final verdict.
    const char* last = c.hal_stage ? "Test Fail!" : "FAIL";
    ASSERT_TRUE(phone.WaitForScreen(last));
    EXPECT_TRUE(phone.WaitForLog(c.log)) << c.log;
    const harness::JournalFrame* screen = phone.LastScreenWith(last);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->FindText(last)->rgba, kRed);
    if (c.hal_stage) {
      // The direct check had passed, and its PASS must still stand on the final screen.
      EXPECT_NE(screen->FindText("PASS"), nullptr);
    } else {
      // After a failed direct check the item must stop: no scanning text, and no log line that
      // mentions nfc_hal.
      EXPECT_EQ(screen->FindText("TAG scaning..."), nullptr);
      EXPECT_TRUE(phone.WaitForLog("test_nfc_start: nfc driver check error["));
      EXPECT_EQ(phone.CountLog("nfc_hal"), 0);
    }
    // Both stages end in the same recorded fail, whatever the screen said.
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kNfcId), 2);
  }
}

TEST(NfcTest, AResetNotificationDuringOpenReplacesTheResetCommand) {
  Phone phone(NfcPhone({"nfc_hal.open = reset"}));
  ASSERT_TRUE(EnterNfc(phone));
  ASSERT_TRUE(phone.WaitForScreen("Test Pass!"));
  EXPECT_TRUE(phone.WaitForLog("check_nfc_hal: HAL reset nfc device during open."));
  std::vector<std::string> hal = Lines(phone.root.SimPath("nfc_hal.log"));
  // The two entries below are indexed, so the log must hold at least two lines.
  ASSERT_GE(hal.size(), 2u);
  EXPECT_EQ(hal[0], "open");
  // In the plain run "write 20 00 01 01" stands here. It is skipped when the module has already
  // reported a reset while opening.
  EXPECT_EQ(hal[1], "write 20 01 00");
}

TEST(NfcTest, TheOperatorsFailEndsThePolling) {
  // With no tag to come, polling would go on until its time limit, so the operator's key is what
  // ends it here.
  Phone phone(NfcPhone({"nfc_hal.tag = none"}));
  ASSERT_TRUE(EnterNfc(phone));
  ASSERT_TRUE(phone.WaitForLog("nfc is polling, please put a type 1/2/4 tag to the antenna"));
  // Polling and the key wait start independently, so both are awaited before the press; a key sent
  // too early might not reach this item.
  ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
  phone.program->PressKey(0, KEY_POWER);
  ASSERT_TRUE(phone.WaitForScreen("Test Fail!"));
  const harness::JournalFrame* screen = phone.LastScreenWith("Test Fail!");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->FindText("manual exist"), nullptr);
  // The module must be closed by the time the verdict appears, also when the operator cuts the
  // polling short.
  EXPECT_EQ(Lines(phone.root.SimPath("nfc_hal.log")).back(), "device close");
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kNfcId), 2);
}

}  // namespace
