// The eMMC, SD card and SD pre-test items on the simulated phone: sizes from the
// block devices' size files, the pattern written to the card and read back, and
// the faults of a missing card, a failing mount, a short write and a corrupted
// read-back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim_files.h"
#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;

constexpr int kSdCase = 14;
constexpr int kEmmcCase = 45;

// Holds the values 0 to 255 twice: byte 255 is 0xFF and byte 256 starts again at 0. The zero bytes
// make the length count, so it must be compared as a std::string and not as a C string.
std::string Pattern() {
  std::string pattern(512, '\0');
  for (int i = 0; i < 512; ++i) pattern[static_cast<size_t>(i)] = static_cast<char>(i % 256);
  return pattern;
}

// Whether the screen shows a text that starts with `start` (long texts wrap
// onto the next rows).
bool ShowsStart(const harness::JournalFrame& screen, const std::string& start) {
  for (const harness::JournalEntry& e : screen.entries) {
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test. A text that merely contains the words further on does not count.
    if (e.kind == "text" && e.text.rfind(start, 0) == 0) return true;
  }
  return false;
}

// The directory and its size file are set apart, so a case can have an eMMC whose capacity cannot
// be read. That one still reports the eMMC as present but fails.
struct EmmcCase {
  const char* name;
  bool present;
  const char* size;  // null: no size file
  std::vector<std::string> shown;
  int result;
};

class EmmcTest : public testing::TestWithParam<EmmcCase> {};

TEST_P(EmmcTest, ShowsItsStateAndCapacity) {
  const EmmcCase& c = GetParam();
  harness::PhoneDescription description = bench::Describe({{kEmmcCase, 1}});
  Phone phone(description);
  // The directory and size file are laid out in the phone's root before Start, so that the item
  // finds them when it looks.
  if (c.present) std::filesystem::create_directories(phone.root.HostPath("/sys/block/mmcblk0"));
  if (c.size) phone.root.WriteFile("/sys/block/mmcblk0/size", c.size);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  const char* verdict = c.result == 1 ? "Test Pass!" : "Test Fail!";
  ASSERT_TRUE(phone.WaitForScreen(verdict));
  // The texts are checked on the screen that carries the verdict, because by then the state and
  // capacity rows have been drawn with it.
  const harness::JournalFrame* screen = phone.LastScreenWith(verdict);
  ASSERT_NE(screen, nullptr);
  for (const std::string& text : c.shown) EXPECT_TRUE(ShowsStart(*screen, text)) << text;
  // The list is left before the result is looked up; the same order is kept in the SD card test.
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kEmmcCase), c.result);
}

// Sizes count sectors of 512 bytes: 16777216 * 512 is 8 * 2^30 bytes, shown as 8.00 GB. The
// hexadecimal 0x1E00000 is 31457280 sectors, or 15.00 GB, so the item must accept the 0x prefix as
// well as decimal.
INSTANTIATE_TEST_SUITE_P(
    Emmc, EmmcTest,
    testing::Values(
        EmmcCase{"TwoToTheTwentyFourSectorsAreEightGB", true, "16777216\n",
                 {"The State of EMMC:EMMC on the Phone", "The Capacity of EMMC: 8.00 GB"}, 1},
        EmmcCase{"HexSizeAndAFraction", true, "0x1E00000\n",
                 {"The Capacity of EMMC: 15.00 GB"}, 1},
        EmmcCase{"NoEmmc", false, nullptr, {"The State of EMMC:No EMMC"}, 2},
        EmmcCase{"NoSizeFile", true, nullptr, {"The State of EMMC:EMMC on the Phone"}, 2}),
    [](const testing::TestParamInfo<EmmcCase>& info) { return info.param.name; });

// The block device, its size file and the environment vary independently, so that one step of the
// item can fail while the others still succeed.
struct SdCase {
  const char* name;
  bool card;                  // the block device exists
  const char* size;           // null: no size file
  std::map<std::string, std::string> environment;
  std::vector<std::string> knobs;
  std::vector<std::string> shown;
  int result;
  const char* test_file;      // where the pattern must be found, or null
};

class SdcardTest : public testing::TestWithParam<SdCase> {};

TEST_P(SdcardTest, ChecksTheCardStepByStep) {
  const SdCase& c = GetParam();
  harness::PhoneDescription description = bench::Describe({{kSdCase, 1}});
  // The environment is replaced as a whole, so an empty map really means no storage variables,
  // whereas the knobs are added to the configuration lines already there.
  description.environment = c.environment;
  for (const std::string& knob : c.knobs) description.config_lines.push_back(knob);
  if (c.card) description.files["/dev/block/mmcblk1p1"] = "";
  if (c.size) description.files["/sys/block/mmcblk1/size"] = c.size;
  Phone phone(description);
  // Both directories exist in all the cases, so the place where the pattern lands depends on the
  // environment and not on which directory is there.
  std::filesystem::create_directories(phone.root.HostPath("/storage/sdcard0"));
  std::filesystem::create_directories(phone.root.HostPath("/storage/emulated/0"));
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  const char* verdict = c.result == 1 ? "Test Pass!" : "Test Fail!";
  ASSERT_TRUE(phone.WaitForScreen(verdict));
  const harness::JournalFrame* screen = phone.LastScreenWith(verdict);
  ASSERT_NE(screen, nullptr);
  for (const std::string& text : c.shown) EXPECT_NE(screen->FindText(text), nullptr) << text;
  // Colours are red, green, blue, alpha from the high byte down: opaque green for a pass, opaque
  // red for a failure.
  EXPECT_EQ(screen->FindText(verdict)->rgba, c.result == 1 ? 0x00FF00FFu : 0xFF0000FFu);
  // A failing step must not leave the pass text standing beside the failure on the same screen.
  if (c.result == 2) {
    EXPECT_EQ(screen->FindText("Test Pass!"), nullptr);
  }
  ASSERT_TRUE(bench::LeaveList(phone));
  EXPECT_EQ(bench::ResultOf(phone, kSdCase), c.result);
  // The file is read straight from the phone's root. In the corrupted read-back case it must still
  // hold the right pattern, which shows that the write was good and the fault lay in the reading.
  if (c.test_file) {
    EXPECT_EQ(phone.root.ReadFile(c.test_file), Pattern());
  }
}

// With both variables set the pattern is expected under SECONDARY_STORAGE; kExternal leaves that
// one out to reach the fallback.
const std::map<std::string, std::string> kBoth = {{"SECONDARY_STORAGE", "/storage/sdcard0"},
                                                  {"EXTERNAL_STORAGE", "/storage/emulated/0"}};
const std::map<std::string, std::string> kExternal = {{"EXTERNAL_STORAGE", "/storage/emulated/0"}};

// 2048 sectors make one MB. 2099199 sectors are one short of 1025 MB and must show as 1024 MB, so
// the capacity is rounded down; 16777216 sectors give exactly 8192 MB.
INSTANTIATE_TEST_SUITE_P(
    Sdcard, SdcardTest,
    testing::Values(
        SdCase{"AGoodCard", true, "2099199\n", kBoth, {},
               {"SD Open Success!", "SD Capacity:", "1024 MB", "SD RW Testing Good!"}, 1,
               "/storage/sdcard0/test.txt"},
        SdCase{"ExternalStorageWhenNoSecondary", true, "16777216\n", kExternal, {},
               {"8192 MB", "SD RW Testing Good!"}, 1, "/storage/emulated/0/test.txt"},
        // A failed mount is only logged.
        SdCase{"AFailingMountIsOnlyLogged", true, "2099199\n", kBoth, {"mount.fail = 1"},
               {"SD Open Success!", "SD RW Testing Good!"}, 1, "/storage/sdcard0/test.txt"},
        // The read-write step alone cannot turn a failed open into a pass.
        SdCase{"NoCardFailsEvenWhenTheFileWorks", false, nullptr, kBoth, {},
               {"SD Open Failed!", "Failed to Get SD Capacity!", "SD RW Testing Good!"}, 2,
               nullptr},
        SdCase{"NoSizeFails", true, nullptr, kBoth, {},
               {"SD Open Success!", "Failed to Get SD Capacity!"}, 2, nullptr},
        SdCase{"AShortWriteFails", true, "2099199\n", kBoth, {"storage.short_write = 1"},
               {"1024 MB", "SD RW Failed!"}, 2, nullptr},
        SdCase{"ACorruptedReadBackFails", true, "2099199\n", kBoth, {"storage.corrupt_read = 1"},
               {"1024 MB", "SD RW Failed!"}, 2, "/storage/sdcard0/test.txt"},
        SdCase{"NoStorageEnvironmentFails", true, "2099199\n", {}, {}, {"SD RW Failed!"}, 2,
               nullptr}),
    [](const testing::TestParamInfo<SdCase>& info) { return info.param.name; });

// Sets no storage variables and makes the mount fail, so both messages come from a single run. The
// verdict is left to the NoStorageEnvironmentFails case.
TEST(SdcardTest, MountsTheCardAndLogsAMissingEnvironment) {
  harness::PhoneDescription description = bench::Describe({{kSdCase, 1}});
  description.files["/dev/block/mmcblk1p1"] = "";
  description.files["/sys/block/mmcblk1/size"] = "2099199\n";
  description.config_lines.push_back("mount.fail = 1");
  Phone phone(description);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForLog("mmitest Can't find the external storage environment"));
  EXPECT_TRUE(phone.WaitForLog("mount /dev/block/mmcblk1p1 failed"));
  // The attempt is recorded although mount.fail is set, and its target is /storage/sdcard0 even
  // without the environment. Waiting for the failure message first makes sure the mount has been
  // tried.
  EXPECT_NE(host::ReadHostFile(phone.root.SimPath("mounts.log"))
                .find("/dev/block/mmcblk1p1\t/storage/sdcard0\tvfat\t0"),
            std::string::npos);
}

TEST(SdcardPretestTest, MountsThroughTheShellAndOpensTheCard) {
  for (bool card : {true, false}) {
    harness::PhoneDescription description = bench::Describe({{kSdCase, 1}});
    if (card) description.files["/dev/block/mmcblk1p1"] = "";
    Phone phone(description);
    phone.Start();
    phone.ChooseRoot(bench::kPhoneAuto);
    ASSERT_TRUE(phone.WaitForScreen(card ? " Test Sdcard: PASS" : " Test Sdcard: FAIL"));
    ASSERT_TRUE(bench::LeaveReport(phone));
    EXPECT_NE(phone.root.ShellLog().find("mount -t vfat /dev/block/mmcblk1p1  /sdcard"),
              std::string::npos);
    EXPECT_EQ(bench::ResultOf(phone, kSdCase), card ? 1 : 2) << card;
  }
}

}  // namespace
