// The phone information pages on the simulated phone: calibration flags and
// IMEIs from the simulated modem, the software versions, the phase-check
// record in each layout, the MAC addresses with their preference orders and
// the random address stored when none exists, and the chip UID.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "modem_sim.h"
#include "sim_files.h"
#include "testing/bench_phone.h"

namespace {

using bench::Phone;

constexpr int kKeypad = 0;
// Handed to both hwbench and the simulated modem, so that waits on the two sides run at the same
// pace. Change them together.
constexpr double kClockRate = 20;
constexpr unsigned kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kGreen = 0x00FF00FF;
// The values are the row positions in the three-row menu and go straight to Choose, so they must
// follow the menu's order.
enum InfoRow { kCaliInfo = 0, kVersion = 1, kPhoneInfo = 2 };

// hwbench with the simulated modem answering its AT ports.
class InfoPhone {
 public:
  // The phone is built first, since the modem needs the root folder of the simulated tree to find
  // its ports. Starting hwbench is left to Start, which lets a test change files or remove ports
  // in between.
  explicit InfoPhone(harness::PhoneDescription description,
                     const std::string& script = modem_sim_default_script())
      : phone(WithModem(std::move(description))) {
    modem_sim_config config;
    config.root = phone.root.path();
    config.lte = true;
    config.script = script;
    config.clock_rate = kClockRate;
    std::string error;
    sim_ = modem_sim_start(config, &error);
    // A modem that did not start is reported with its own message; the constructor cannot return
    // early through an ASSERT.
    EXPECT_NE(sim_, nullptr) << error;
  }
  // hwbench ends before the modem it talks to is stopped. This body runs before the members are
  // destroyed, so the simulated tree still exists while the modem shuts down.
  ~InfoPhone() {
    phone.program.reset();
    modem_sim_stop(sim_);
  }

  // Starts hwbench and waits until the modem set-up has logged `ready`.
  void Start(const char* ready = "get imei") {
    // Waiting for the last step of interest in the modem set-up keeps a page from opening before
    // its data is there. Tests that hold the set-up pass an earlier log line.
    phone.Start(kClockRate);
    EXPECT_TRUE(phone.WaitForLog(ready)) << ready;
  }

  // Opens a row of "> Phone Information" and waits for its first page.
  bool Open(InfoRow row, const char* title) {
    phone.ChooseRoot(bench::kPhoneInfo);
    if (!phone.WaitForLog("PHONE_VERSION_MENU: item_total = 3")) return false;
    // The menu has just been entered, so the selection starts on row 0.
    phone.Choose(0, row, 3);
    return phone.WaitForTitle(title) && phone.WaitForLog("mmitest waite key");
  }

  // Leaves the page of row `from` and opens row `to`, waiting for its first page.
  bool Switch(InfoRow from, InfoRow to, const char* title) {
    phone.Back();
    if (!phone.WaitForTitle("> Phone Information")) return false;
    // Earlier pages have logged the same line already, so its presence proves nothing; the count
    // is taken in the menu and must grow after the choice.
    int waits = phone.CountLog("mmitest waite key");
    // The selection still rests on the row just left, which is why the old row is the starting
    // point.
    phone.Choose(from, to, 3);
    return phone.WaitForTitle(title) &&
           phone.WaitForLogCount("mmitest waite key", waits + 1) > waits;
  }

  // Takes a modem port away before hwbench starts: the modem never brings it up.
  void RemovePort(const std::string& port) const {
    // Must be called before Start, as hwbench opens the ports while setting up the modem.
    std::filesystem::remove(phone.root.HostPath("/dev/" + port));
  }

  // Turns the page with volume down and waits for the page's key wait.
  bool NextPage() {
    // Counted before the press: taken afterwards, the number could already include the new page's
    // wait, and the wait below would then time out.
    int waits = phone.CountLog("mmitest waite key");
    phone.MarkScreen();
    phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
    return harness::WaitUntil([&] { return phone.CountLog("mmitest waite key") > waits; },
                              harness::kPatience);
  }

  // Public so that tests can prepare files and read logs directly; declared before sim_, whose
  // start needs the phone's root.
  Phone phone;

 private:
  // Static because it runs in the initializer list, before the phone exists.
  static harness::PhoneDescription WithModem(harness::PhoneDescription d) {
    d.properties["persist.modem.l.enable"] = "1";
    d.properties["ro.modem.l.count"] = "2";
    return d;
  }
  // Owned by this class and released in the destructor through modem_sim_stop.
  modem_sim* sim_ = nullptr;
};

// A text entry and its colour as drawn on the screen.
struct Shown {
  std::string text;  // the start of the entry
  unsigned rgba;
};

// The texts of the current screen (since the last clear), in drawing order.
std::vector<Shown> ScreenTexts(Phone& phone, const std::string& title) {
  std::vector<Shown> texts;
  // Null when no screen with this title was drawn; the caller then gets an empty list.
  const harness::JournalFrame* screen = phone.LastScreenTitled(title);
  if (screen == nullptr) return texts;
  for (const harness::JournalEntry& e : screen->entries) {
    // The title is left out, so index 0 is the first text of the page's body. Tests that address
    // rows by number depend on this.
    if (e.kind == "text" && e.text != title) texts.push_back({e.text, e.rgba});
  }
  return texts;
}

// Whether `texts` holds an entry starting with `start` in colour `rgba`.
bool Has(const std::vector<Shown>& texts, const std::string& start, unsigned rgba) {
  for (const Shown& t : texts) {
    // Compares just the start, so a row may carry more text than the caller names; both text and
    // colour must fit on the same entry.
    if (t.text.rfind(start, 0) == 0 && t.rgba == rgba) return true;
  }
  return false;
}

// Writes the low bytes first and drops what does not fit: Le(3, 4) gives 03 00 00 00, and
// Le(0x0102, 2) gives 02 01.
std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Gives exactly `size` bytes: longer text is cut, shorter text is filled with zero bytes. Text
// that fills the field has no terminator, which is how the record for the cut-off case is made.
std::string Field(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

// A phase-check record: `magic` as its four letters ("KQ09"), stored reversed.
std::string Record(const std::string& magic, const std::string& sn1, const std::string& sn2,
                   int32_t stations, const std::vector<std::string>& names, uint32_t test_sign,
                   uint32_t item) {
  // KQ15 uses the large layout; any other magic, valid or not, gets the small one.
  bool large = magic == "KQ15";
  // The name table follows the magic, two serial numbers and the station count: 4 + 24 + 24 + 4 =
  // 56 in the small layout, 4 + 64 + 64 + 4 = 136 in the large one.
  size_t sn = large ? 64 : 24, name = large ? 15 : 10, names_at = large ? 136 : 56;
  // Two bit fields close the record: 252 + 2 + 2 = 256 bytes, or 484 + 4 + 4 = 492.
  size_t size = large ? 492 : 256, sign_at = large ? 484 : 252;
  int bits = large ? 4 : 2;
  // Reversed letters are what a little-endian 32-bit word gives in memory: "KQ09" is stored as
  // "90QK".
  std::string record(magic.rbegin(), magic.rend());
  // A negative count keeps its two's complement bits through the cast: -5 is stored as FB FF FF
  // FF.
  record += Field(sn1, sn) + Field(sn2, sn) + Le(static_cast<uint32_t>(stations), 4);
  for (const std::string& n : names) record += Field(n, name);
  // Brings the record to its full size, filling unused name slots with zeros, before the bit
  // fields are set at their fixed places.
  record = Field(record, size);
  // Bit n belongs to station n. A set bit here means not tested; the cases with 0b100 expect the
  // third station as NOT TEST.
  record.replace(sign_at, static_cast<size_t>(bits), Le(test_sign, bits));
  // A set bit in the second field means failed, so a station with both bits clear has passed. Each
  // replacement is as long as what it replaces, so the size stays the same.
  record.replace(sign_at + static_cast<size_t>(bits), static_cast<size_t>(bits), Le(item, bits));
  EXPECT_EQ(record.size(), size);
  (void)names_at;
  return record;
}

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  // Gives ST0, ST1 and so on, so the number in a name is also the station's bit position.
  for (int i = 0; i < count; ++i) names.push_back("ST" + std::to_string(i));
  return names;
}

harness::PhoneDescription InfoDescription() {
  harness::PhoneDescription d = bench::Describe({});
  // The folder where the phase-check tests place the miscdata record; the path ends with a slash,
  // and the record's file name follows it directly.
  d.properties["ro.product.partitionpath"] = "/dev/block/by-name/";
  return d;
}

// Every text shown by the pages of "> Phone Info Test", turning them until
// the first page comes back.
std::vector<Shown> AllInfoPages(InfoPhone& info) {
  std::vector<Shown> all;
  // Four pages at most, so the loop ends even if the first page is not recognised again.
  for (int page = 0; page < 4; ++page) {
    std::vector<Shown> texts = ScreenTexts(info.phone, "> Phone Info Test");
    // The first page starts with "SN:", so seeing it again means the pages have wrapped. Page 0 is
    // exempt, or nothing would be collected.
    if (page > 0 && !texts.empty() && texts[0].text == "SN:") break;
    all.insert(all.end(), texts.begin(), texts.end());
    if (!info.NextPage()) break;
  }
  return all;
}

struct PhaseCase {
  const char* name;
  // Raw bytes as Record builds them, zeros included, which is why this is a string and not a char
  // pointer.
  std::string record;  // "" : no file
  std::vector<Shown> shown;
  // Starts of texts that must not appear in white, red or green.
  std::vector<std::string> absent;
};

class PhaseCheckTest : public testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseCheckTest, ShowsTheRecord) {
  const PhaseCase& c = GetParam();
  harness::PhoneDescription d = InfoDescription();
  // An empty record writes no file, which tests a missing record rather than an empty one.
  if (!c.record.empty()) d.files["/dev/block/by-name/miscdata"] = c.record;
  InfoPhone info(d);
  info.Start();
  ASSERT_TRUE(info.Open(kPhoneInfo, "> Phone Info Test"));
  // A long station list runs over several pages, so all of them are gathered before comparing.
  std::vector<Shown> texts = AllInfoPages(info);
  for (const Shown& s : c.shown) EXPECT_TRUE(Has(texts, s.text, s.rgba)) << s.text;
  for (const std::string& text : c.absent) EXPECT_FALSE(Has(texts, text, kWhite) ||
                                                        Has(texts, text, kRed) ||
                                                        Has(texts, text, kGreen))
      << text;
}

// The names S100 to S118 carry the station's position plus 100 and all have four letters, so none
// is the start of another.
std::vector<std::string> NineteenNames() {
  std::vector<std::string> names;
  for (int i = 0; i < 19; ++i) names.push_back("S" + std::to_string(100 + i));
  return names;
}

// The small layout holds 19 whole names, as (252 - 56) / 10 = 19.6. The KQ15 record has 21 names
// that all fit before its bit fields, yet ST20 must not appear: the list ends at 20 stations. A
// first name not starting with a letter drops the whole list, so ST1 is missing too. The 492-byte
// record cut to 300 bytes is refused entirely, serial numbers included.
INSTANTIATE_TEST_SUITE_P(
    Records, PhaseCheckTest,
    testing::Values(
        PhaseCase{"Kq09ThreeStations",
                  Record("KQ09", "SN0123456789", "B2SN", 3, Names(3), 0b100, 0b010),
                  {{"SN0123456789", kGreen}, {"B2SN", kGreen}, {"ST0 PASS", kGreen},
                   {"ST1 FAILED", kRed}, {"ST2 NOT TEST", kWhite}},
                  {"ST3"}},
        PhaseCase{"Kq05LikeKq09", Record("KQ05", "A1", "A2", 1, Names(1), 0, 1),
                  {{"A1", kGreen}, {"ST0 FAILED", kRed}}, {}},
        // 24 serial bytes without a terminator, and 10-byte names, are cut.
        PhaseCase{"FullFieldsAreCut",
                  Record("KQ09", std::string(24, '7') + "X", "Z", 1, {"ABCDEFGHIJKL"}, 0, 0),
                  {{std::string(24, '7'), kGreen}, {"ABCDEFGHIJ PASS", kGreen}},
                  {std::string(24, '7') + "X", "ABCDEFGHIJK"}},
        PhaseCase{"Kq15Layout",
                  Record("KQ15", std::string(20, 'Q'), "R9", 21, Names(21), 1u << 19, 1u << 1),
                  {{std::string(20, 'Q'), kGreen}, {"R9", kGreen}, {"ST0 PASS", kGreen},
                   {"ST1 FAILED", kRed}, {"ST19 NOT TEST", kWhite}},
                  {"ST20"}},
        // Names stop before the bit fields at 252: 19 of them, and those past
        // the 16 bits were never marked.
        PhaseCase{"TheLargestStationCount",
                  Record("KQ09", "S", "T", 0x7FFFFFFF, NineteenNames(), 0, 0),
                  {{"S100 PASS", kGreen}, {"S115 PASS", kGreen}, {"S116 NOT TEST", kWhite},
                   {"S118 NOT TEST", kWhite}},
                  {"S119"}},
        PhaseCase{"ANegativeStationCount", Record("KQ09", "S", "T", -5, Names(2), 0, 0),
                  {{"S", kGreen}, {"NOT TEST", kRed}}, {"ST0"}},
        PhaseCase{"NoStations", Record("KQ09", "S", "T", 0, {}, 0, 0), {{"NOT TEST", kRed}}, {}},
        PhaseCase{"AStationNameNotStartingWithALetter",
                  Record("KQ09", "S", "T", 2, {"-bad", "ST1"}, 0, 0), {{"NOT TEST", kRed}},
                  {"ST1"}},
        PhaseCase{"AWrongMagic", Record("KQ10", "S1", "S2", 2, Names(2), 0, 0),
                  {{"Invalid sn1", kRed}, {"Invalid sn2", kRed}, {"NOT TEST", kRed}}, {"ST0"}},
        PhaseCase{"AShortRecord", Record("KQ15", "S1", "S2", 2, Names(2), 0, 0).substr(0, 300),
                  {{"Invalid sn1", kRed}, {"NOT TEST", kRed}}, {"ST0"}},
        PhaseCase{"NoRecord", "", {{"Invalid sn1", kRed}, {"Invalid sn2", kRed}}, {}}),
    [](const testing::TestParamInfo<PhaseCase>& info) { return info.param.name; });

TEST(PhoneInfoTest, ShowsTheIdentityInItsOrder) {
  harness::PhoneDescription d = InfoDescription();
  d.files["/dev/block/by-name/miscdata"] = Record("KQ09", "SN1X", "SN2X", 1, Names(1), 0, 0);
  d.files["/productinfo/btmac.txt"] = "00:11:22:33:44:55";
  d.files["/productinfo/wifimac.txt"] = "40:11:22:33:44:66";
  // Only the digits of the first line may be shown, without the "uid: " prefix and without the
  // second line.
  d.files["/sys/class/misc/qvtc_efuse_otp/uid"] = "uid: 0A1B2C3D\nrest";
  InfoPhone info(d);
  info.Start();
  ASSERT_TRUE(info.Open(kPhoneInfo, "> Phone Info Test"));
  std::vector<Shown> texts = ScreenTexts(info.phone, "> Phone Info Test");
  std::vector<std::pair<std::string, unsigned>> expected = {
      {"SN:", kWhite},          {"SN1X", kGreen},
      {"SN2X", kGreen},         {"IMEI:", kWhite},
      {"864231050000018", kGreen}, {"864231050000026", kGreen},
      {"Bluetooth Mac:", kWhite}, {"00:11:22:33:44:55", kGreen},
      {"WIFI Mac:", kWhite},    {"40:11:22:33:44:66", kGreen},
      {"Phasecheck Result:", kWhite}, {"ST0 PASS", kGreen},
      {"UID:", kWhite},         {"0A1B2C3D", kGreen},
  };
  // More entries may follow, such as the button label, so the length is a lower bound that makes
  // the indexing below valid.
  ASSERT_GE(texts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Just the beginning is compared, cutting the drawn text to the length of the expected one.
    EXPECT_EQ(texts[i].text.substr(0, expected[i].first.size()), expected[i].first) << i;
    EXPECT_EQ(texts[i].rgba, expected[i].second) << expected[i].first;
  }
  // Fewer entries than a page holds: no next button.
  const harness::JournalFrame* screen = info.phone.LastScreenTitled("> Phone Info Test");
  EXPECT_EQ(screen->FindText("Next"), nullptr);
  EXPECT_NE(screen->FindText("Back"), nullptr);
  info.phone.Back();
  EXPECT_TRUE(info.phone.WaitForLog("test_phone_info_show: exist"));
}

// The address files present at the start, what the page shows and what the working files hold
// afterwards.
struct MacCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  // The random part cannot be known beforehand, so an empty string asks for the check by pattern.
  std::string bt_shown, wifi_shown;    // "" : a random address
  std::string bt_working, wifi_working;  // the working files afterwards ("" : random)
};

// Each case covers Bluetooth and Wi-Fi together; their preference orders differ, so both are
// checked in the same run.
class MacTest : public testing::TestWithParam<MacCase> {};

const char kBtFactory[] = "/productinfo/btmac.txt";
const char kBtWorking[] = "/data/misc/bluedroid/btmac.txt";
const char kWifiFactory[] = "/productinfo/wifimac.txt";
const char kWifiWorking[] = "/data/misc/wifi/wifimac.txt";

// Six two-digit bytes and five colons make 17 characters. The first three bytes are fixed, and the
// rest is not checked.
bool IsRandom(const std::string& mac) {
  return mac.size() == 17 && mac.rfind("9e:3b:17:", 0) == 0;
}

TEST_P(MacTest, TakesTheAddressesInTheirOrder) {
  const MacCase& c = GetParam();
  harness::PhoneDescription d = InfoDescription();
  for (const auto& [path, text] : c.files) d.files[path] = text;
  InfoPhone info(d);
  info.Start();
  ASSERT_TRUE(info.Open(kPhoneInfo, "> Phone Info Test"));
  std::vector<Shown> texts = ScreenTexts(info.phone, "> Phone Info Test");
  // The page's order fixes the positions: three serial number rows (0 to 2), three IMEI rows (3 to
  // 5), the Bluetooth label and address (6, 7), then the Wi-Fi label and address (8, 9).
  ASSERT_GE(texts.size(), 10u);
  std::string bt = texts[7].text, wifi = texts[9].text;
  // The working files are read after the page is shown, as showing it is what stores the
  // addresses.
  std::string bt_file = info.phone.root.ReadFile(kBtWorking);
  std::string wifi_file = info.phone.root.ReadFile(kWifiWorking);
  if (c.bt_shown.empty()) {
    EXPECT_TRUE(IsRandom(bt)) << bt;
    // The value on the screen must be the one stored, not a second random address.
    EXPECT_EQ(bt_file, bt);
  } else {
    EXPECT_EQ(bt, c.bt_shown);
    EXPECT_EQ(bt_file, c.bt_working);
  }
  if (c.wifi_shown.empty()) {
    EXPECT_TRUE(IsRandom(wifi)) << wifi;
    EXPECT_EQ(wifi_file, wifi);
  } else {
    EXPECT_EQ(wifi, c.wifi_shown);
    // May differ from what is shown: an address reported as invalid is still copied to the working
    // file.
    EXPECT_EQ(wifi_file, c.wifi_working);
  }
}

// Bluetooth prefers its working file and Wi-Fi its factory file, whose address then replaces the
// one in the Wi-Fi working file. When an address is copied, text after its first line is dropped.
// In the last case the first byte is 01; an odd first byte marks a group address, so the page
// calls it invalid, although the file keeps it.
INSTANTIATE_TEST_SUITE_P(
    Files, MacTest,
    testing::Values(
        MacCase{"TheBtWorkingFileAndTheWifiFactoryFileWin",
                {{kBtFactory, "00:00:00:00:00:01"}, {kBtWorking, "00:00:00:00:00:02"},
                 {kWifiFactory, "00:00:00:00:00:03"}, {kWifiWorking, "00:00:00:00:00:04"}},
                "00:00:00:00:00:02", "00:00:00:00:00:03", "00:00:00:00:00:02",
                "00:00:00:00:00:03"},
        MacCase{"FactoryFilesAreCopiedToTheWorkingFiles",
                {{kBtFactory, "0a:0b:0c:0d:0e:0f\nmore"}, {kWifiFactory, "10:20:30:40:50:60\n"}},
                "0a:0b:0c:0d:0e:0f", "10:20:30:40:50:60", "0a:0b:0c:0d:0e:0f",
                "10:20:30:40:50:60"},
        MacCase{"WorkingFilesAlone",
                {{kBtWorking, "02:00:00:00:00:0b"}, {kWifiWorking, "02:00:00:00:00:0c"}},
                "02:00:00:00:00:0b", "02:00:00:00:00:0c", "02:00:00:00:00:0b",
                "02:00:00:00:00:0c"},
        // Zeros and malformed texts count as absent.
        MacCase{"ZerosAndGarbageAreAbsent",
                {{kBtWorking, "00:00:00:00:00:00"}, {kWifiFactory, "not a mac"}}, "", "", "",
                ""},
        MacCase{"NoFilesGiveRandomAddresses", {}, "", "", "", ""},
        MacCase{"AnOddFirstWifiByteIsInvalid", {{kWifiFactory, "01:00:00:00:00:01"}}, "",
                "Invalid WIFI Mac", "", "01:00:00:00:00:01"}),
    [](const testing::TestParamInfo<MacCase>& info) { return info.param.name; });

TEST(MacTest, ARandomAddressIsStoredOnceAndKept) {
  InfoPhone info(InfoDescription());
  info.Start();
  ASSERT_TRUE(info.Open(kPhoneInfo, "> Phone Info Test"));
  // Taken from the files, not the screen, so that the second visit can be compared with both.
  std::string first = info.phone.root.ReadFile(kWifiWorking);
  std::string first_bt = info.phone.root.ReadFile(kBtWorking);
  ASSERT_TRUE(IsRandom(first)) << first;
  ASSERT_TRUE(IsRandom(first_bt)) << first_bt;
  // The folders can be entered, the files are left for everyone to read.
  struct stat st;
  ASSERT_EQ(stat(info.phone.root.HostPath("/data/misc/wifi").c_str(), &st), 0);
  // Enter permission is needed for owner, group and others alike, so all three bits are required.
  EXPECT_EQ(st.st_mode & 0111, 0111u);
  // The simulated phone logs shell commands, so the change of file mode is checked by its command
  // line.
  EXPECT_NE(info.phone.root.ShellLog().find("chmod 666 /data/misc/wifi/wifimac.txt"),
            std::string::npos);
  EXPECT_NE(info.phone.root.ShellLog().find("chmod 666 /data/misc/bluedroid/btmac.txt"),
            std::string::npos);
  // The address is written to a temporary file first and then renamed; none may be left behind
  // after success.
  EXPECT_FALSE(info.phone.root.Exists("/data/misc/wifi/wifimac.txt.tmp"));
  info.phone.Back();
  ASSERT_TRUE(info.phone.WaitForLog("test_phone_info_show: exist"));
  // The menu still stands on the third row, so it is chosen again without moving.
  info.phone.Choose(2, 2, 3);
  ASSERT_TRUE(info.phone.WaitForTitle("> Phone Info Test"));
  // The first visit drew the same title and logged the same wait. One logged exit with at least
  // two key waits shows that the second visit is open and waiting.
  ASSERT_TRUE(harness::WaitUntil(
      [&] { return info.phone.CountLog("test_phone_info_show: exist") == 1 &&
                   info.phone.CountLog("ui_wait_button: mmitest waite key") >= 2; },
      harness::kPatience));
  std::vector<Shown> texts = ScreenTexts(info.phone, "> Phone Info Test");
  ASSERT_GE(texts.size(), 10u);
  // The second visit must find the stored addresses and reuse them; new random ones would differ
  // here.
  EXPECT_EQ(texts[7].text, first_bt);
  EXPECT_EQ(texts[9].text, first);
  EXPECT_EQ(info.phone.root.ReadFile(kWifiWorking), first);
}

TEST(MacTest, AFolderThatCannotBeMadeLeavesTheAddressUnstored) {
  harness::PhoneDescription d = InfoDescription();
  d.files["/data/misc/wifi"] = "a file where the folder should be";
  InfoPhone info(d);
  // The folder exists as a file: remove it and put a file at /data/misc.
  std::filesystem::remove_all(info.phone.root.HostPath("/data/misc"));
  info.phone.root.WriteFile("/data/misc", "not a folder");
  info.Start();
  ASSERT_TRUE(info.Open(kPhoneInfo, "> Phone Info Test"));
  EXPECT_TRUE(info.phone.WaitForLog("mkdir /data/misc/wifi/ failed."));
  EXPECT_TRUE(info.phone.WaitForLog("mkdir /data/misc/bluedroid/ failed."));
  std::vector<Shown> texts = ScreenTexts(info.phone, "> Phone Info Test");
  ASSERT_GE(texts.size(), 10u);
  // The page still shows an address when storing it failed.
  EXPECT_TRUE(IsRandom(texts[9].text)) << texts[9].text;
}

TEST(MacTest, AFailedStoreLeavesNoPartOfTheAddress) {
  InfoPhone info(InfoDescription());
  // A folder where the working file should be: the renamed file cannot replace it.
  std::filesystem::create_directories(info.phone.root.HostPath("/data/misc/wifi/wifimac.txt"));
  info.Start();
  ASSERT_TRUE(info.Open(kPhoneInfo, "> Phone Info Test"));
  EXPECT_TRUE(info.phone.WaitForLog("write /data/misc/wifi/wifimac.txt failed"));
  // The failed store must remove its own temporary file.
  EXPECT_FALSE(info.phone.root.Exists("/data/misc/wifi/wifimac.txt.tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(info.phone.root.HostPath(kWifiWorking)));
  // The mode must not be changed when there is no new file, so the command is absent from the
  // shell log.
  EXPECT_EQ(info.phone.root.ShellLog().find("chmod 666 /data/misc/wifi/wifimac.txt"),
            std::string::npos);
  std::vector<Shown> texts = ScreenTexts(info.phone, "> Phone Info Test");
  ASSERT_GE(texts.size(), 10u);
  EXPECT_TRUE(IsRandom(texts[9].text)) << texts[9].text;
}

struct UidCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  // The whole text expected below the "UID:" label, compared exactly.
  std::string shown;
};

class UidTest : public testing::TestWithParam<UidCase> {};

TEST_P(UidTest, ReadsTheFirstFileThatOpens) {
  const UidCase& c = GetParam();
  harness::PhoneDescription d = InfoDescription();
  for (const auto& [path, text] : c.files) d.files[path] = text;
  InfoPhone info(d);
  info.Start();
  ASSERT_TRUE(info.Open(kPhoneInfo, "> Phone Info Test"));
  std::vector<Shown> texts = ScreenTexts(info.phone, "> Phone Info Test");
  // Finds the label instead of using a fixed index, since the number of phase-check rows above it
  // varies.
  size_t at = 0;
  while (at < texts.size() && texts[at].text != "UID:") ++at;
  // Covers both a missing label and a label without a value: in either case there is no entry at +
  // 1 to read.
  ASSERT_LT(at + 1, texts.size());
  EXPECT_EQ(texts[at + 1].text, c.shown);
}

// In the order they are tried: the second is used when the first does not exist.
const char kUid1[] = "/sys/class/misc/qvtc_efuse_otp/uid";
const char kUid2[] = "/sys/class/misc/qvtc_otp_ap_efuse/uid";

// The value runs from behind the colon to the end of the line and must start with a letter or
// digit. Thus "uid: AB12" without a newline is invalid, not just cut short, while "uid: AB12\n"
// gives AB12 without the leading space.
INSTANTIATE_TEST_SUITE_P(
    Files, UidTest,
    testing::Values(UidCase{"TheFirstPathWins", {{kUid1, "uid: AB12\n"}, {kUid2, "uid: CD34\n"}},
                            "AB12"},
                    UidCase{"TheSecondPath", {{kUid2, "uid: CD34\n"}}, "CD34"},
                    UidCase{"NoNewline", {{kUid1, "uid: AB12"}}, "Invalid"},
                    UidCase{"NoColon", {{kUid1, "AB12\n"}}, "Invalid"},
                    UidCase{"NotALetterOrDigit", {{kUid1, "uid: #AB\n"}}, "Invalid"},
                    UidCase{"NoFile", {}, "Invalid"}),
    [](const testing::TestParamInfo<UidCase>& info) { return info.param.name; });

// Calibration pages: one group per page, pages counted in the title band.
std::string CaliScript(const std::string& info0, const std::string& capability) {
  // Each rule pairs a command with its scripted reply. They stand ahead of the default script, so
  // that they answer these two commands in place of its own rules.
  std::string script = "AT+SGMR=1,0,3,0 -> \"" + info0 + "\" OK\n";
  script += "AT+KQCAPABILITY=51,0 -> \"+KQCAPABILITY: 51,0," + capability + "\" OK\n";
  return script + modem_sim_default_script();
}

TEST(CaliInfoTest, ShowsEachGroupOnItsOwnPages) {
  InfoPhone info(InfoDescription());
  info.Start();
  ASSERT_TRUE(info.Open(kCaliInfo, "> Cali Info"));
  // The first page is the GSM group, whose rows are shortened to "cali"; the other groups keep the
  // full word "calibrated".
  std::vector<Shown> page1 = ScreenTexts(info.phone, "> Cali Info");
  EXPECT_TRUE(Has(page1, "GSM850 cali", kGreen));
  EXPECT_TRUE(Has(page1, "DCS1800 cali", kGreen));
  EXPECT_TRUE(Has(page1, "PCS1900 Not cali", kRed));
  EXPECT_TRUE(Has(page1, "1/3P", 0xEBD6E4FF));
  // The long form must not appear in this group.
  EXPECT_FALSE(Has(page1, "GSM900 calibrated", kGreen));
  ASSERT_TRUE(info.NextPage());
  std::vector<Shown> page2 = ScreenTexts(info.phone, "> Cali Info");
  EXPECT_TRUE(Has(page2, "LTE WCDMA BAND1 calibrated", kGreen));
  EXPECT_TRUE(Has(page2, "2/3P", 0xEBD6E4FF));
  // A new page replaces the rows of the last one instead of adding to them.
  EXPECT_FALSE(Has(page2, "GSM850", kGreen));
  ASSERT_TRUE(info.NextPage());
  std::vector<Shown> page3 = ScreenTexts(info.phone, "> Cali Info");
  EXPECT_TRUE(Has(page3, "WCDMA BAND8 calibrated", kGreen));
  EXPECT_TRUE(Has(page3, "3/3P", 0xEBD6E4FF));
  ASSERT_TRUE(info.NextPage());
  // Turning past the last page leads back to the first.
  EXPECT_TRUE(Has(ScreenTexts(info.phone, "> Cali Info"), "1/3P", 0xEBD6E4FF));
  info.phone.Back();
  EXPECT_TRUE(info.phone.WaitForLog("test_cali_info: exist"));
}

TEST(CaliInfoTest, AGroupLongerThanAPageTakesTwoAndLteIsLeftOutForConfigurationFour) {
  // One reply in the modem's form, with colons between the entries: 26 short ones and one that is
  // too long, which together need more than a page.
  std::string reply = "+SGMR:";
  for (int i = 0; i < 26; ++i) reply += "B" + std::to_string(i) + " calibrated BIT" + ":";
  // One entry longer than its 64-byte slot.
  reply += std::string(80, 'L') + " calibrated ";
  // Capability 4 is the configuration for which the LTE group is left out.
  InfoPhone info(InfoDescription(), CaliScript(reply, "4"));
  info.Start();
  ASSERT_TRUE(info.Open(kCaliInfo, "> Cali Info"));
  std::vector<Shown> page1 = ScreenTexts(info.phone, "> Cali Info");
  EXPECT_TRUE(Has(page1, "B0 cali", kGreen));
  // Two pages for the long group and one for WCDMA make three; an LTE page would have made it
  // four.
  EXPECT_TRUE(Has(page1, "1/3P", 0xEBD6E4FF));
  ASSERT_TRUE(info.NextPage());
  std::vector<Shown> page2 = ScreenTexts(info.phone, "> Cali Info");
  EXPECT_TRUE(Has(page2, "B25 cali", kGreen));
  std::string cut;  // the long entry wraps over several rows
  for (const Shown& t : page2) {
    // No other entry of this group has a capital L, so the rows gathered here belong to the long
    // one.
    if (t.text.find('L') != std::string::npos) cut += t.text;
  }
  // A 64-byte slot holds 63 characters and the terminator, so 17 of the 80 letters and the word
  // behind them are cut.
  EXPECT_EQ(cut, std::string(63, 'L'));
  ASSERT_TRUE(info.NextPage());
  std::vector<Shown> page3 = ScreenTexts(info.phone, "> Cali Info");
  EXPECT_TRUE(Has(page3, "WCDMA BAND1 calibrated", kGreen));
  EXPECT_FALSE(Has(page3, "LTE", kGreen));
}

TEST(VersionTest, ShowsTheVersionsUntilBack) {
  harness::PhoneDescription d = InfoDescription();
  d.properties["ro.product.model"] = "QV9863A";
  d.properties["ro.build.version.release"] = "9";
  // 37 characters and 300 letters, more than the 256 bytes that are read, so the text is sure to
  // be cut.
  d.files["/proc/version"] = "Linux version 4.14.98 (builder@host) " + std::string(300, 'v');
  InfoPhone info(d);
  info.Start();
  ASSERT_TRUE(info.Open(kVersion, "=== Phone Software Version ==="));
  std::vector<Shown> texts = ScreenTexts(info.phone, "=== Phone Software Version ===");
  EXPECT_TRUE(Has(texts, "BB Chip: QV9863A", kWhite));
  EXPECT_TRUE(Has(texts, "Android Version:9", kWhite));
  EXPECT_TRUE(Has(texts, "Linux version 4.14.98", kWhite));
  // The modem's version comes from the simulated modem's script, unlike the properties and the
  // kernel file above.
  EXPECT_TRUE(Has(texts, "HWSIM_MODEM_W23.10.2_P1", kWhite));
  std::string kernel;
  for (const Shown& t : texts) {
    // The long text wraps, so its rows are found by their content and joined to measure the total.
    if (t.text.find("Linux") != std::string::npos || t.text.find("vvv") != std::string::npos) {
      kernel += t.text;
    }
  }
  EXPECT_EQ(kernel.size(), 255u);  // 256 bytes read, of which a text row shows 255
  // Volume down does not leave; power does.
  int waits = info.phone.CountLog("mmitest waite key");
  info.phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  ASSERT_TRUE(harness::WaitUntil(
      [&] { return info.phone.CountLog("mmitest waite key") > waits; },
      harness::kPatience));
  info.phone.Back();
  EXPECT_TRUE(info.phone.WaitForLog("mmitest keyP solved"));
  EXPECT_TRUE(info.phone.WaitForTitle("> Phone Information"));
}

// The texts of `texts` from the one starting with `first` up to the one
// starting with `end` (neither included).
std::vector<std::string> TextsBetween(const std::vector<Shown>& texts, const std::string& first,
                                      const std::string& end) {
  std::vector<std::string> between;
  // Set once `first` has been seen, so texts before it are skipped.
  bool in = false;
  for (const Shown& t : texts) {
    // Tested before the text is added, which keeps `end` out of the result. When `end` does not
    // occur, everything after `first` is returned; when `first` does not occur, nothing is.
    if (t.text.rfind(end, 0) == 0) break;
    if (in) between.push_back(t.text);
    // Set after the text has been handled, so the one that matches `first` is itself left out.
    if (t.text.rfind(first, 0) == 0) in = true;
  }
  return between;
}

// The texts of `texts` that hold `part`.
std::vector<std::string> TextsHolding(const std::vector<Shown>& texts, const std::string& part) {
  std::vector<std::string> found;
  for (const Shown& t : texts) {
    // Unlike Has, this matches anywhere in the text and ignores the colour.
    if (t.text.find(part) != std::string::npos) found.push_back(t.text);
  }
  return found;
}

// The modem start-up held at one point while the pages are opened: each page
// shows the modem texts read before that point, whole, and none of the others.
struct StartUpCase {
  const char* name;
  // A rule that answers with silence holds the start-up at its command, as the reply it waits for
  // does not come.
  const char* script;        // rules before the default ones
  const char* missing_port;  // a call channel that never comes up, or null
  const char* held;          // logged once the start-up is held
  // What must already be on the pages; a false flag means that the page shows no such text at all.
  bool version, cali, imeis;  // read before it was held
};

// The cases stop the start-up at ever later points: before any command, after the version and the
// first calibration reply, and after the IMEIs as well. The flags therefore only turn from false
// to true down the table.
const StartUpCase kStartUpCases[] = {
    // The start-up waits for the channel for ever, before any command.
    {"a call channel never comes up", "", "stty_lte5", "initModemType: open /dev/stty_lte5 = -1",
     false, false, false},
    {"the second calibration reply never comes", "AT+SGMR=1,0,3,1 -> silence\n", nullptr,
     "cmd = AT+SGMR=1,0,3,1", true, true, false},
    {"the capability reply never comes", "AT+KQCAPABILITY=51,0 -> silence\n", nullptr,
     "cmd = AT+KQCAPABILITY=51,0", true, true, true},
};

TEST(StartUpTest, PagesOpenedBeforeTheModemStartUpEndsShowWhatItHasRead) {
  // Complete rows of the first calibration page, the space at the end included, as they are
  // compared exactly.
  const std::vector<std::string> kCali = {"GSM850 cali ", "GSM900 cali ", "DCS1800 cali ",
                                          "PCS1900 Not cali"};
  const std::vector<std::string> kImeis = {"864231050000018", "864231050000026"};
  for (const StartUpCase& c : kStartUpCases) {
    SCOPED_TRACE(c.name);
    // A script of "" leaves the default rules alone; that case is held by the missing port
    // instead.
    InfoPhone info(InfoDescription(), std::string(c.script) + modem_sim_default_script());
    // Comes before Start, or hwbench could open the port first.
    if (c.missing_port != nullptr) info.RemovePort(c.missing_port);
    // Waits for the line that shows the start-up is held, not for the IMEIs, which two of the
    // cases do not reach or do not need.
    info.Start(c.held);
    ASSERT_TRUE(info.Open(kCaliInfo, "> Cali Info"));
    // The part begins with a space and a small letter, so it picks the band rows whether
    // calibrated or not. A false flag expects an empty list, not a partial one.
    EXPECT_EQ(TextsHolding(ScreenTexts(info.phone, "> Cali Info"), " cali"),
              c.cali ? kCali : std::vector<std::string>());
    // All three pages are visited in the same run: the held start-up must not keep the menu or the
    // other pages from working.
    ASSERT_TRUE(info.Switch(kCaliInfo, kVersion, "=== Phone Software Version ==="));
    EXPECT_EQ(TextsHolding(ScreenTexts(info.phone, "=== Phone Software Version ==="), "HWSIM"),
              c.version ? std::vector<std::string>{"HWSIM_MODEM_W23.10.2_P1"}
                        : std::vector<std::string>());
    ASSERT_TRUE(info.Switch(kVersion, kPhoneInfo, "> Phone Info Test"));
    // Takes what stands between the two labels, so anything shown in place of a missing IMEI would
    // be noticed too.
    EXPECT_EQ(TextsBetween(ScreenTexts(info.phone, "> Phone Info Test"), "IMEI:", "Bluetooth Mac:"),
              c.imeis ? kImeis : std::vector<std::string>());
  }
}

}  // namespace
