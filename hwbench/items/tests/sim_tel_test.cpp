// The SIM and call tests on the simulated phone with its simulated modem: the
// card state of each slot, the modem not ready yet, the pre-test of an automatic
// sequence, the checks made while the modem start-up uses the same channels, and
// the call with its test-mode commands, registration wait, dial and hang-up.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "modem_sim.h"
#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;
using Clock = std::chrono::steady_clock;

// The id picks the item's byte in the 256-byte result image, 4 * id + 3: byte 63 for the SIM item
// and byte 107 for the call item.
constexpr int kSimId = 15;
constexpr int kTelId = 26;
// Given to both the program and the simulated modem, so their clocks stay in step. A pause of 3 s
// in the program lasts about 150 ms of real time.
constexpr double kClockRate = 20;
// Colours are 0xRRGGBBAA, with the alpha byte at full, because they are compared with the whole
// rgba value of a journal entry.
constexpr unsigned kGreen = 0x00FF00FFu;
constexpr unsigned kRed = 0xFF0000FFu;
// The normal channel of each SIM and the call channel of SIM 1 (LTE modem).
constexpr const char* kSim1Port = "stty_lte1";
constexpr const char* kSim2Port = "stty_lte4";
constexpr const char* kTelPort = "stty_lte2";

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// hwbench on an LTE (or W) phone with two SIM slots, its modem answering
// `script` (rules before the default ones win).
class ModemPhone {
 public:
  ModemPhone(const bench::Support& support, const std::string& script,
             const std::map<std::string, std::string>& properties = {}, bool lte = true)
      : lte_(lte), phone_(Describe(support, properties, lte)) {
    StartModem(script);
  }
  ~ModemPhone() { modem_sim_stop(sim_); }

  // Serves the ports with another script from now on (the program opens a port
  // for each exchange, so it sees the new modem at its next command).
  void RestartModem(const std::string& script) {
    // Stopping comes first because StartModem overwrites sim_, the only handle to the running
    // modem.
    modem_sim_stop(sim_);
    StartModem(script);
  }

  // The commands received on `port` so far, in order.
  std::vector<std::string> Commands(const std::string& port) const {
    // The log is read afresh on each call, so two calls can give different lists while the program
    // is still sending.
    std::vector<std::string> commands;
    for (const std::string& line : Lines(phone_.root.ReadFile("/.sim/modem.log"))) {
      size_t tab = line.find('\t');
      // A log line is the port, a tab and the command. The whole text before the tab must equal
      // the port, not just begin with it: "stty_lte2\tATH" has its tab at 9 and gives "ATH" for
      // port stty_lte2.
      if (tab != std::string::npos && line.compare(0, tab, port) == 0)
        commands.push_back(line.substr(tab + 1));
    }
    return commands;
  }
  // Counts whole commands that are equal, so asking for "AT" does not count "AT+CREG?" or "ATH".
  int Count(const std::string& port, const std::string& command) const {
    int n = 0;
    for (const std::string& c : Commands(port)) n += c == command;
    return n;
  }
  // Waits until `port` received `command` `times` times; the real time then.
  bool WaitForCommand(const std::string& port, const std::string& command, int times = 1,
                      Clock::time_point* when = nullptr) {
    // At least `times`, not exactly: further commands may arrive between two looks at the log.
    bool seen = harness::WaitUntil([&] { return Count(port, command) >= times; },
                                   harness::kPatience);
    // This is when the command was noticed, slightly after the modem logged it. It is set after a
    // timeout too, so it means something only when the result is true.
    if (when != nullptr) *when = Clock::now();
    return seen;
  }

  // Takes a modem port away before hwbench starts: the modem never brings it up.
  void RemovePort(const std::string& port) const {
    std::filesystem::remove(phone_.root.HostPath("/dev/" + port));
  }

  Phone& phone() { return phone_; }

 private:
  static harness::PhoneDescription Describe(const bench::Support& support,
                                            const std::map<std::string, std::string>& props,
                                            bool lte) {
    harness::PhoneDescription description = bench::Describe(support);
    description.properties["persist.modem.l.enable"] = lte ? "1" : "0";
    description.properties[lte ? "ro.modem.l.count" : "ro.modem.w.count"] = "2";
    for (const auto& p : props) description.properties[p.first] = p.second;
    return description;
  }
  void StartModem(const std::string& script) {
    modem_sim_config config;
    config.root = phone_.root.path();
    config.lte = lte_;
    config.script = script + modem_sim_default_script();
    config.clock_rate = kClockRate;
    std::string error;
    sim_ = modem_sim_start(config, &error);
    ASSERT_NE(sim_, nullptr) << error;
  }

  bool lte_;
  // Declared before sim_ because the modem is started from the phone's root path.
  Phone phone_;
  modem_sim* sim_ = nullptr;
};

// ---- SIM ----

struct SimCase {
  const char* name;
  const char* script;
  std::vector<const char*> slots;  // PASS or FAIL per slot
  int result;
};

const SimCase kSimCases[] = {
    {"both slots usable", "", {"PASS", "PASS"}, 1},
    {"second slot empty", "@stty_lte4 AT+EUICC? -> \"+EUICC: 1\" OK\n", {"PASS", "FAIL"}, 2},
    {"first slot locked", "@stty_lte1 AT+EUICC? -> \"+EUICC: 2\" OK\n", {"FAIL", "PASS"}, 2},
    {"second slot gives no state", "@stty_lte4 AT+EUICC? -> ERROR\n", {"PASS", "FAIL"}, 2},
    {"an answer without the state", "@stty_lte1 AT+EUICC? -> \"+CME: 10\" OK\n",
     {"FAIL", "PASS"}, 2},
    // 2^32 is no state, though its low 32 bits would read as the usable state 0.
    {"a state past the int range", "@stty_lte4 AT+EUICC? -> \"+EUICC: 4294967296\" OK\n",
     {"PASS", "FAIL"}, 2},
};

TEST(SimTest, EverySlotMustHoldAUsableCard) {
  for (const SimCase& c : kSimCases) {
    SCOPED_TRACE(c.name);
    ModemPhone modem({{kSimId, 1}}, c.script);
    Phone& phone = modem.phone();
    phone.Start(kClockRate);
    ASSERT_TRUE(phone.WaitForLog("modem_init_func: s_modem_conf = 2"));
    ASSERT_TRUE(bench::RunOnlyItem(phone));
    const char* last = c.result == 1 ? "Test Pass!" : "Test Fail!";
    ASSERT_TRUE(phone.WaitForScreen("SIM Testing Result:"));
    EXPECT_EQ(modem.Count(kSim1Port, "AT+EUICC?"), 1);
    EXPECT_EQ(modem.Count(kSim2Port, "AT+EUICC?"), 1);

    const harness::JournalFrame* screen = phone.LastScreenWith("SIM Testing Result:");
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->FindText(last), nullptr);
    EXPECT_EQ(screen->FindText(last)->rgba, c.result == 1 ? kGreen : kRed);
    // Label and result of each slot, in order, above the verdict.
    int last_y = screen->FindText("SIM Testing Result:")->y;
    const char* labels[] = {"Test SIM1", "Test SIM2"};
    for (size_t i = 0; i < c.slots.size(); ++i) {
      const harness::JournalEntry* label = screen->FindText(labels[i]);
      ASSERT_NE(label, nullptr) << labels[i];
      EXPECT_GT(label->y, last_y);
      bool shown = false;
      for (const harness::JournalEntry& entry : screen->entries) {
        if (entry.text == c.slots[i] && entry.y > label->y &&
            (i + 1 == c.slots.size() || entry.y < screen->FindText(labels[i + 1])->y)) {
          shown = true;
          EXPECT_EQ(entry.rgba, std::string(c.slots[i]) == "PASS" ? kGreen : kRed);
        }
      }
      EXPECT_TRUE(shown) << labels[i] << " " << c.slots[i];
      last_y = label->y;
    }
    EXPECT_LT(last_y, screen->FindText(last)->y);
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kSimId), c.result);
  }
}

// The operator's key against the worker's verdict: the worker is held between
// its last answer and its verdict while the key ends the wait. The key decides,
// and the verdict it overtook is never drawn.
struct OvertakenVerdictCase {
  const char* name;
  const char* script;
  const char* checked;      // the worker's last line before its verdict
  int key;
  const char* solved;       // the wait's log line for the key
  const char* overtaken;    // the verdict the worker would have shown
  int result;
};

const OvertakenVerdictCase kOvertakenVerdictCases[] = {
    {"power over a pass", "", "sim_check_thread: 2 of 2 slots usable", KEY_POWER,
     "mmitest keyP solved", "Test Pass!", 2},
    {"volume down over a fail", "@stty_lte4 AT+EUICC? -> \"+EUICC: 1\" OK\n",
     "sim_check_thread: 1 of 2 slots usable", KEY_VOLUMEDOWN, "mmitest keyVD solved",
     "Test Fail!", 1},
};

TEST(SimTest, AKeyBeforeTheVerdictDecidesAndTheVerdictIsNotShown) {
  for (const OvertakenVerdictCase& c : kOvertakenVerdictCases) {
    SCOPED_TRACE(c.name);
    ModemPhone modem({{kSimId, 1}}, c.script);
    Phone& phone = modem.phone();
    phone.HoldThreadsAt({c.checked});
    phone.Start(kClockRate);
    ASSERT_TRUE(phone.WaitForLog("modem_init_func: s_modem_conf = 2"));
    ASSERT_TRUE(bench::RunOnlyItem(phone));
    ASSERT_TRUE(phone.WaitForLog(c.checked));
    ASSERT_TRUE(bench::Answer(phone, c.key));
    ASSERT_TRUE(phone.WaitForLog(c.solved));
    phone.HoldThreadsAt({});
    ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test SIM Card"));
    EXPECT_EQ(phone.LastScreenWith(c.overtaken), nullptr);
    EXPECT_EQ(phone.LastScreenWith("SIM Testing Result:"), nullptr);
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kSimId), c.result);
  }
}

// The LTE modem's start-up held at one point, for good or until its command
// times out: the item decides nothing, records nothing and asks no card.
struct HeldStartUp {
  const char* name;
  const char* script;
  const char* missing_port;  // a call channel that never comes up, or null
};

const HeldStartUp kHeldStartUps[] = {
    {"a call channel never comes up", "", "stty_lte5"},
    // The modem never answers its first command: the sequence does not end.
    {"the first command is not answered", "AT -> silence\n", nullptr},
    {"the last command is not answered", "AT+KQCAPABILITY=51,0 -> silence\n", nullptr},
};

TEST(SimTest, AModemStillStartingDecidesNothing) {
  for (const HeldStartUp& c : kHeldStartUps) {
    SCOPED_TRACE(c.name);
    ModemPhone modem({{kSimId, 1}}, c.script);
    if (c.missing_port != nullptr) modem.RemovePort(c.missing_port);
    Phone& phone = modem.phone();
    phone.Start(kClockRate);
    ASSERT_TRUE(bench::RunOnlyItem(phone));
    ASSERT_TRUE(phone.WaitForScreen("SIM is Opening, Please Wait!"));
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kSimId), 0);
    EXPECT_EQ(modem.Count(kSim1Port, "AT+EUICC?"), 0);
  }
}

// A W modem's item does not wait for the start-up: with the start-up held for
// good before its first command (a call channel never comes up), the cards are
// checked on the W channels of both slots once it knows the modem kind. (A
// start-up held at a command holds that slot's channel: the check waits for it,
// see the tests of checks during the start-up below.)
TEST(SimTest, AWModemIsCheckedWhileItsStartUpIsHeld) {
  ModemPhone modem({{kSimId, 1}}, "", {}, false);
  modem.RemovePort("stty_w5");
  Phone& phone = modem.phone();
  phone.Start(kClockRate);
  ASSERT_TRUE(phone.WaitForLog("initModemType: mmitest get ro.modem.w.count = 2"));
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForScreen("SIM Testing Result:"));
  const harness::JournalFrame* screen = phone.LastScreenWith("SIM Testing Result:");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->FindText("Test SIM2"), nullptr);
  ASSERT_NE(screen->FindText("Test Pass!"), nullptr);
  EXPECT_EQ(screen->FindText("Test Pass!")->rgba, kGreen);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kSimId), 1);
  EXPECT_EQ(modem.Count("stty_w1", "AT+EUICC?"), 1);
  EXPECT_EQ(modem.Count("stty_w4", "AT+EUICC?"), 1);
  EXPECT_EQ(modem.Count("stty_w1", "AT"), 0);
}

TEST(SimTest, ThePreTestReportsAtTheEndOfAnAutomaticSequence) {
  struct Case {
    const char* script;
    const char* row;
    unsigned colour;
    int result;
  };
  const Case cases[] = {
      {"", " Test SIM Card: PASS", kGreen, 1},
      {"@stty_lte4 AT+EUICC? -> \"+EUICC: 1\" OK\n", " Test SIM Card: FAIL", kRed, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ModemPhone modem({{kSimId, 1}}, c.script);
    Phone& phone = modem.phone();
    phone.Start(kClockRate);
    ASSERT_TRUE(phone.WaitForLog("modem_init_func: s_modem_conf = 2"));
    phone.ChooseRoot(bench::kBoardAuto);
    ASSERT_TRUE(phone.WaitForScreen("Retest Fail"));
    EXPECT_TRUE(phone.WaitForLog("PCBA_auto_all_test: mmitest break, id=15"));
    EXPECT_TRUE(phone.WaitForLog("test_sim_pretest: mmitest get sim1, state="));
    const harness::JournalFrame* report = phone.LastScreenTitled("> Multi Test Report");
    ASSERT_NE(report, nullptr);
    const harness::JournalEntry* row = report->FindText(c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->rgba, c.colour);
    ASSERT_TRUE(bench::LeaveReport(phone));
    EXPECT_EQ(bench::ResultOf(phone, kSimId, bench::kBoardFile), c.result);
  }
}

// ---- SIM checks during the modem start-up ----

// `script` with every answer given after `ms` of modem time, as a real modem's.
std::string AnsweredAfter(const std::string& script, int ms) {
  std::string slow;
  for (std::string line : Lines(script)) {
    size_t arrow = line.find(" -> ");
    if (arrow != std::string::npos) line.insert(arrow + 4, "delay " + std::to_string(ms) + " ");
    slow += line + "\n";
  }
  return slow;
}

// A slow modem: each answer after 100 ms, a SIM power-on after 2 s.
std::string SlowModem() {
  return "AT+SFUN=2 -> delay 2000 OK\n" + AnsweredAfter(modem_sim_default_script(), 100);
}

// The start-up's exchange of the version text, held once it began (it holds
// the first slot's normal channel), and the start of a card check on that channel.
constexpr const char* kStartUpInItsExchange = "at_cmd: AT+CGMR";
constexpr const char* kCheckBegun = "sendATCmd: phoneId = 0, cmd = AT+EUICC?";

// The start-up's texts are its own replies: as it logged them, and the IMEIs
// as the information page shows them.
void ExpectTheStartUpsOwnTexts(Phone& phone, bool lte) {
  EXPECT_TRUE(phone.WaitForLog("modem_init_func: get modem version[23]: HWSIM_MODEM_W23.10.2_P1"));
  EXPECT_TRUE(phone.WaitForLog("get cali info[98]: +SGMR:GSM850 calibrated BIT1:GSM900 calibrated "
                               "BIT2:DCS1800 calibrated BIT3:PCS1900 Not calibratedBIT"));
  EXPECT_TRUE(phone.WaitForLog(
      "get cali info1[66]: +SGMR:BAND1 calibrated BIT2:BAND2 calibrated BIT3:BAND8 calibratedBIT"));
  if (lte) {
    EXPECT_TRUE(phone.WaitForLog("get cali info2[78]: +SGMR:LTE BAND1 calibrated BIT2:LTE BAND3 "
                                 "calibrated BIT3:LTE BAND7 calibratedBIT"));
  }
  EXPECT_TRUE(phone.WaitForLog("modem_init_func: get imei[15]: 864231050000018"));
  ASSERT_TRUE(phone.WaitForScreen("* Corvanta Factory Test "));
  int waits = phone.CountLog("mmitest waite key");
  phone.ChooseRoot(bench::kPhoneInfo);
  ASSERT_TRUE(phone.WaitForLog("PHONE_VERSION_MENU: item_total = 3"));
  phone.Choose(0, 2, 3);  // "> Phone Info Test"
  ASSERT_TRUE(phone.WaitForTitle("> Phone Info Test"));
  ASSERT_GT(phone.WaitForLogCount("mmitest waite key", waits + 1), waits);
  const harness::JournalFrame* page = phone.LastScreenTitled("> Phone Info Test");
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->FindText("864231050000018"), nullptr);
  EXPECT_NE(page->FindText("864231050000026"), nullptr);
}

// A W phone's SIM item opened while its slow start-up exchanges on the same
// channels: the check waits for each running exchange, so both usable cards
// pass and the start-up keeps its own replies.
TEST(SimDuringStartUpTest, TheItemOnAWPhoneAndTheStartUpEachGetTheirOwnReplies) {
  ModemPhone modem({{kSimId, 1}}, SlowModem(), {}, false);
  Phone& phone = modem.phone();
  phone.HoldThreadsAt({kStartUpInItsExchange});
  phone.Start(kClockRate);
  ASSERT_TRUE(phone.WaitForLog(kStartUpInItsExchange));
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.WaitForLog(kCheckBegun));
  phone.HoldThreadsAt({});

  ASSERT_TRUE(phone.WaitForScreen("SIM Testing Result:"));
  const harness::JournalFrame* screen = phone.LastScreenWith("SIM Testing Result:");
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->FindText("Test Pass!"), nullptr);
  EXPECT_EQ(screen->FindText("Test Pass!")->rgba, kGreen);
  EXPECT_EQ(screen->FindText("FAIL"), nullptr);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kSimId), 1);
  EXPECT_EQ(modem.Count("stty_w1", "AT+EUICC?"), 1);
  EXPECT_EQ(modem.Count("stty_w4", "AT+EUICC?"), 1);
  // The start-up has stored both IMEIs once it powers the first card on.
  ASSERT_TRUE(modem.WaitForCommand("stty_w1", "AT+SFUN=2"));
  ExpectTheStartUpsOwnTexts(phone, false);
}

// An LTE phone whose board sequence reaches its report, and so the SIM
// pre-test, while its slow start-up exchanges on the same channel.
TEST(SimDuringStartUpTest, ThePreTestOnAnLtePhoneAndTheStartUpEachGetTheirOwnReplies) {
  ModemPhone modem({{kSimId, 1}}, SlowModem());
  Phone& phone = modem.phone();
  phone.HoldThreadsAt({kStartUpInItsExchange});
  phone.Start(kClockRate);
  ASSERT_TRUE(phone.WaitForLog(kStartUpInItsExchange));
  phone.ChooseRoot(bench::kBoardAuto);
  ASSERT_TRUE(phone.WaitForLog(kCheckBegun));
  phone.HoldThreadsAt({});

  ASSERT_TRUE(phone.WaitForScreen("Retest Fail"));
  const harness::JournalFrame* report = phone.LastScreenTitled("> Multi Test Report");
  ASSERT_NE(report, nullptr);
  const harness::JournalEntry* row = report->FindText(" Test SIM Card: PASS");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->rgba, kGreen);
  EXPECT_TRUE(phone.WaitForLog("test_sim_pretest: mmitest get sim1, state=0"));
  ASSERT_TRUE(bench::LeaveReport(phone));
  EXPECT_EQ(bench::ResultOf(phone, kSimId, bench::kBoardFile), 1);
  EXPECT_EQ(modem.Count(kSim1Port, "AT+EUICC?"), 1);
  EXPECT_EQ(modem.Count(kSim2Port, "AT+EUICC?"), 1);
  EXPECT_TRUE(phone.WaitForLog("modem_init_func: s_modem_conf = 2"));
  ExpectTheStartUpsOwnTexts(phone, true);
}

// ---- Call ----

struct TelCase {
  const char* name;
  // Null leaves the property unset, which must give the same commands as "0"; the first two cases
  // in the table differ in this and in the operator's key.
  const char* testmode;  // persist.radio.ssda.testmode, or null
  const char* script;
  int key;               // the operator's answer
  const char* call_text;
  const char* test_mode;
  const char* dial;
  int result;
};

// In "+CREG: 2,5" the second number is the registration state. The roaming and emergency-only
// cases must both go on to dial. Only test mode 3 changes the test-mode command and the number
// called.
const TelCase kTelCases[] = {
    {"emergency call, passed", nullptr, "", KEY_VOLUMEDOWN, "Call in 112...",
     "AT+KQTESTMODEM=15,10", "ATD112@1,#;", 1},
    {"test mode 0, failed", "0", "", KEY_POWER, "Call in 112...", "AT+KQTESTMODEM=15,10",
     "ATD112@1,#;", 2},
    {"LTE only", "3", "", KEY_VOLUMEDOWN, "Call in 10086...", "AT+KQTESTMODEM=21,254",
     "ATD10086;", 1},
    {"roaming", nullptr, "AT+CREG? -> \"+CREG: 2,5\" OK\n", KEY_VOLUMEDOWN, "Call in 112...",
     "AT+KQTESTMODEM=15,10", "ATD112@1,#;", 1},
    {"emergency only", nullptr, "AT+CREG? -> \"+CREG: 2,8\" OK\n", KEY_VOLUMEDOWN,
     "Call in 112...", "AT+KQTESTMODEM=15,10", "ATD112@1,#;", 1},
};

TEST(TelTest, StartsTheStackInTestModeThenCallsAndHangsUp) {
  for (const TelCase& c : kTelCases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> properties;
    if (c.testmode != nullptr) properties["persist.radio.ssda.testmode"] = c.testmode;
    ModemPhone modem({{kTelId, 1}}, c.script, properties);
    Phone& phone = modem.phone();
    phone.Start(kClockRate);
    ASSERT_TRUE(bench::RunOnlyItem(phone, bench::kProposed));
    ASSERT_TRUE(phone.WaitForScreen(c.call_text));
    ASSERT_TRUE(phone.WaitForScreen("Be Calling..."));
    ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
    phone.program->PressKey(0, c.key);
    ASSERT_TRUE(modem.WaitForCommand(kTelPort, "AT", 1));
    const std::vector<std::string> expected = {
        "AT+SFUN=2", "AT+SFUN=5", c.test_mode, "AT+SFUN=4", "AT+CREG?",
        c.dial,      "AT+SSAM=1", "ATH",       "AT",
    };
    EXPECT_EQ(modem.Commands(kTelPort), expected);
    EXPECT_TRUE(phone.WaitForLog("test_tel_start: tel send at return: 0"));
    const harness::JournalFrame* screen = phone.LastScreenWith("Be Calling...");
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->FindText("Please Pay Attention to the Voice!"), nullptr);
    EXPECT_NE(screen->FindText("PASS"), nullptr);
    EXPECT_NE(screen->FindText("FAIL"), nullptr);
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kTelId), c.result);
  }
}

TEST(TelTest, WaitsForRegistrationWithItsPauses) {
  ModemPhone modem({{kTelId, 1}}, "AT+CREG? -> \"+CREG: 2,2\" OK\n");
  Phone& phone = modem.phone();
  phone.Start(kClockRate);
  ASSERT_TRUE(bench::OpenList(phone, bench::kProposed));
  Clock::time_point stack, test_mode, first_poll, second_poll;
  // Started without waiting for its first log line, so that the modem's
  // commands are watched from the start.
  phone.ChooseRow(0, 1);
  ASSERT_TRUE(modem.WaitForCommand(kTelPort, "AT+SFUN=5", 1, &stack));
  ASSERT_TRUE(modem.WaitForCommand(kTelPort, "AT+KQTESTMODEM=15,10", 1, &test_mode));
  ASSERT_TRUE(modem.WaitForCommand(kTelPort, "AT+CREG?", 1, &first_poll));
  ASSERT_TRUE(modem.WaitForCommand(kTelPort, "AT+CREG?", 2, &second_poll));
  // Program time runs kClockRate times faster: 3 s and 2 s are at least this long.
  auto at_least = [](double program_s) {
    return std::chrono::milliseconds(static_cast<int>(program_s * 1000 / kClockRate * 0.9));
  };
  EXPECT_GE(test_mode - stack, at_least(3));
  EXPECT_GE(second_poll - first_poll, at_least(2));
  EXPECT_EQ(modem.Count(kTelPort, "ATD112@1,#;"), 0);
  EXPECT_TRUE(phone.WaitForLog("test_tel_start: get ps state=2"));

  modem.RestartModem("");  // registered from now on
  ASSERT_TRUE(phone.WaitForScreen("Be Calling..."));
  ASSERT_TRUE(phone.WaitForLog("ui_handle_button: mmitest waite key"));
  phone.program->PressKey(0, KEY_VOLUMEDOWN);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, kTelId), 1);
  EXPECT_EQ(modem.Count(kTelPort, "ATD112@1,#;"), 1);
}

struct TelFailCase {
  const char* name;
  const char* script;
  const char* screen;  // the red text shown
  const char* log;
  // False only where the stack fails, since that happens before the first AT+CREG?.
  bool polled;  // registration was asked for
};

// "ATD*" matches any dial command, whatever the number. The registration case has to run out its
// full wait, which the raised clock rate shortens in real time.
const TelFailCase kTelFailCases[] = {
    {"the stack does not start", "AT+SFUN=4 -> ERROR\n", "Open Stack Failed, Please Wait!",
     "tel send at fail: ret = -1", false},
    // Registered state, but the first number is not 2: never accepted.
    {"no registration in 100 s", "AT+CREG? -> \"+CREG: 1,1\" OK\n",
     "Open Stack Failed, Please Wait!", "test_tel_start: mmitest tel test failed[", true},
    {"the dial fails", "ATD* -> ERROR\n", "Test Fail!", "test_tel_start: tel send at return: -1",
     true},
};

TEST(TelTest, FailuresOfTheStackTheRegistrationAndTheDialFail) {
  for (const TelFailCase& c : kTelFailCases) {
    SCOPED_TRACE(c.name);
    ModemPhone modem({{kTelId, 1}}, c.script);
    Phone& phone = modem.phone();
    phone.Start(kClockRate);
    ASSERT_TRUE(bench::RunOnlyItem(phone, bench::kProposed));
    ASSERT_TRUE(phone.program->WaitForLog(c.log, harness::kPatience)) << c.log;
    ASSERT_TRUE(phone.WaitForScreen(c.screen));
    const harness::JournalFrame* screen = phone.LastScreenWith(c.screen);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->FindText(c.screen)->rgba, kRed);
    EXPECT_EQ(screen->FindText("Be Calling..."), nullptr);
    EXPECT_EQ(modem.Count(kTelPort, "AT+CREG?") > 0, c.polled);
    EXPECT_EQ(bench::ResultAfterLeaving(phone, kTelId), 2);
  }
}

}  // namespace
