// The modem start-up sequence as the simulated modem received it, per modem
// kind and SIM count, and how failures end it.
#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "modem/chnl_modem.h"
#include "testing/modem_fixture.h"

namespace {

// The start-up sequence is run as main runs it, in a thread of its own, but joined here, so that
// its globals and the simulator's record are final when a test reads them.
class ModemInitTest : public ModemFixture {
 protected:
  // Runs the initialisation thread to its end; returns "port command" lines.
  std::vector<std::string> RunInit() {
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, nullptr, modem_init_func, nullptr), 0);
    pthread_join(thread, nullptr);
    std::vector<std::string> sent;
    for (const auto& r : modem_sim_received(sim_)) sent.push_back(r.port + " " + r.command);
    return sent;
  }
  // Uses trylock because a lock still held after the sequence must show as a failed check;
  // pthread_mutex_lock would hang the test instead. The answer is meaningful only once RunInit has
  // joined the thread.
  static bool LockIsFree() {
    if (pthread_mutex_trylock(&modem_lock) != 0) return false;
    pthread_mutex_unlock(&modem_lock);
    return true;
  }
};

// Whole command lists are compared, so an extra, missing or reordered command fails the case. A
// second SIM adds AT+SMMSWAP=0 after the first AT, and AT+CGSN on that SIM's own port, stty_lte4
// or stty_w4. LTE ends with the capability query, W with AT+SFUN=2 once per SIM.
TEST_F(ModemInitTest, SequencePerKindAndSimCount) {
  struct Case {
    bool lte;
    int sims;
    std::vector<std::string> sent;
  } cases[] = {
      {true,
       1,
       {"stty_lte1 AT", "stty_lte1 AT+CGMR", "stty_lte1 AT+SGMR=1,0,3,0",
        "stty_lte1 AT+SGMR=1,0,3,1", "stty_lte1 AT+SGMR=1,0,3,3", "stty_lte1 AT+CGSN",
        "stty_lte1 AT+KQCAPABILITY=51,0"}},
      {true,
       2,
       {"stty_lte1 AT", "stty_lte1 AT+SMMSWAP=0", "stty_lte1 AT+CGMR", "stty_lte1 AT+SGMR=1,0,3,0",
        "stty_lte1 AT+SGMR=1,0,3,1", "stty_lte1 AT+SGMR=1,0,3,3", "stty_lte1 AT+CGSN",
        "stty_lte4 AT+CGSN", "stty_lte1 AT+KQCAPABILITY=51,0"}},
      {false,
       1,
       {"stty_w1 AT", "stty_w1 AT+CGMR", "stty_w1 AT+SGMR=1,0,3,0", "stty_w1 AT+SGMR=1,0,3,1",
        "stty_w1 AT+CGSN", "stty_w1 AT+SFUN=2"}},
      {false,
       2,
       {"stty_w1 AT", "stty_w1 AT+SMMSWAP=0", "stty_w1 AT+CGMR", "stty_w1 AT+SGMR=1,0,3,0",
        "stty_w1 AT+SGMR=1,0,3,1", "stty_w1 AT+CGSN", "stty_w4 AT+CGSN", "stty_w1 AT+SFUN=2",
        "stty_w4 AT+SFUN=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lte ? "lte " : "w ") + std::to_string(c.sims));
    // The results live in globals that outlast a case. Without the reset, a modem_init_done of 1
    // from the previous case could hide a sequence that stopped early.
    ResetModemState();
    SetModemProperties(c.lte, std::to_string(c.sims));
    StartModem(modem_sim_default_script(), c.lte);
    EXPECT_EQ(RunInit(), c.sent);
    EXPECT_EQ(modem_type_w, c.lte ? 0 : 1);
    EXPECT_EQ(sim_count, c.sims);
    EXPECT_EQ(modem_init_done, 1);
    EXPECT_TRUE(LockIsFree());
    EXPECT_STREQ(test_modem_get_ver(), "HWSIM_MODEM_W23.10.2_P1");
    EXPECT_STREQ(imei1, "864231050000018");
    EXPECT_STREQ(imei2, c.sims == 2 ? "864231050000026" : "");
    EXPECT_STREQ(cali_info1,
                 "+SGMR:BAND1 calibrated BIT2:BAND2 calibrated BIT3:BAND8 calibratedBIT");
    // Filled for LTE alone, the kind whose sequence also sends AT+SGMR=1,0,3,3.
    EXPECT_EQ(std::string(cali_info2).empty(), !c.lte);
    // A W modem is not asked for AT+KQCAPABILITY=51,0, so its value stays at -1.
    EXPECT_EQ(test_modem_getlteconf(), c.lte ? 2 : -1);
    StopModem();
  }
}

TEST_F(ModemInitTest, FailuresAndAnswersThatChangeTheSequence) {
  struct Case {
    const char* name;
    bool lte;
    const char* sims;
    const char* script;  // tried before the default answers
    size_t sent;         // commands the modem received
    int done;
    int conf;
  } cases[] = {
      {"version fails", true, "1", "AT+CGMR -> ERROR\n", 2, 0, -1},
      {"first command silent", true, "1", "AT -> silence\n", 1, 0, -1},
      {"second imei fails", true, "2", "@stty_lte4 AT+CGSN -> ERROR\n", 8, 0, -1},
      {"capability fails", true, "1", "AT+KQCAPABILITY=51,0 -> ERROR\n", 7, 0, -1},
      {"other capability", true, "1", "AT+KQCAPABILITY=51,0 -> \"+KQCAPABILITY: 52,0,2\" OK\n", 7,
       1, -1},
      {"capability not named", true, "1", "AT+KQCAPABILITY=51,0 -> \"51,0,2\" OK\n", 7, 1, -1},
      {"capability four", true, "1", "AT+KQCAPABILITY=51,0 -> \"+KQCAPABILITY: 51,0,4\" OK\n", 7, 1,
       4},
      // A kind past the int range is no kind, though its low 32 bits read as 51.
      {"capability kind past the int range", true, "1",
       "AT+KQCAPABILITY=51,0 -> \"+KQCAPABILITY: 4294967347,0,2\" OK\n", 7, 1, -1},
      {"sim power fails only logs", false, "2", "AT+SFUN=2 -> ERROR\n", 9, 1, -1},
      {"no sim count", true, "", "", 0, 0, -1},
      {"three sims", false, "3", "", 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetModemState();
    SetModemProperties(c.lte, c.sims);
    StartModem(std::string(c.script) + modem_sim_default_script(), c.lte);
    EXPECT_EQ(RunInit().size(), c.sent);
    EXPECT_EQ(modem_init_done, c.done);
    EXPECT_EQ(s_modem_conf, c.conf);
    EXPECT_TRUE(LockIsFree());
    StopModem();
  }
  EXPECT_EQ(LogCount("AT+SFUN=2 open sim card 1 failed"), 1);
  EXPECT_EQ(LogCount("init modem type fail!"), 2);
}

// A thread that reads the modem state over and over while the sequence runs,
// as the items and the senders of other threads do: each number is one of its
// two values, each text is empty or whole, and once the sequence is seen done
// every text is whole.
TEST_F(ModemInitTest, ReadersBesideTheSequenceSeeWholeValues) {
  const std::string kVersion = "HWSIM_MODEM_W23.10.2_P1";
  const std::string kCali0 =
      "+SGMR:GSM850 calibrated BIT1:GSM900 calibrated BIT2:DCS1800 calibrated BIT3:PCS1900 "
      "Not calibratedBIT";
  const std::string kImei1 = "864231050000018", kImei2 = "864231050000026";
  struct Text {
    const char* buffer;
    size_t size;
    const std::string& whole;
  };
  const Text texts[] = {{modem_version, sizeof modem_version, kVersion},
                        {cali_info, sizeof cali_info, kCali0},
                        {imei1, sizeof imei1, kImei1},
                        {imei2, sizeof imei2, kImei2}};
  for (bool lte : {true, false}) {
    SCOPED_TRACE(lte ? "lte" : "w");
    ResetModemState();
    SetModemProperties(lte, "2");
    StartModem(modem_sim_default_script(), lte);
    std::atomic<bool> ended{false};
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, nullptr,
                  [](void* flag) -> void* {
                    modem_init_func(nullptr);
                    static_cast<std::atomic<bool>*>(flag)->store(true);
                    return nullptr;
                  },
                  &ended),
              0);
    int wrong = 0, reads = 0;
    std::string last_wrong;
    auto check = [&](bool ok, const std::string& seen) {
      if (ok) return;
      wrong++;
      last_wrong = seen;
    };
    for (bool last = false; !last; reads++) {
      last = ended;  // one more round after the end
      bool done = modem_init_done == 1;
      int type = modem_type_w, sims = sim_count, conf = s_modem_conf;
      check(type == 0 || type == (lte ? 0 : 1), "modem_type_w " + std::to_string(type));
      check(sims == 0 || sims == 2, "sim_count " + std::to_string(sims));
      check(conf == -1 || conf == (lte ? 2 : -1), "s_modem_conf " + std::to_string(conf));
      for (const Text& t : texts) {
        char copy[CHNL_MODEM_TEXT_SIZE];
        chnl_text_copy(t.buffer, copy, t.size);
        check(copy == t.whole || (!done && copy[0] == '\0'), copy);
      }
      sched_yield();
    }
    pthread_join(thread, nullptr);
    EXPECT_EQ(modem_init_done, 1);
    EXPECT_EQ(wrong, 0) << "last seen: " << last_wrong << " (of " << reads << " reads)";
    StopModem();
  }
}

// The tel channels must open before the sequence starts; the wait closes
// every descriptor it opens and logs about once a second, not every try.
TEST_F(ModemInitTest, WaitsForTheCallChannels) {
  // No simulator runs yet, so the call channels cannot be opened and the thread has to stay in its
  // wait until StartModem below.
  SetModemProperties(true, "1");
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);  // program time
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, modem_init_func, nullptr), 0);
  int fds_before = OpenDescriptorCount();
  SleepRealMs(300);
  EXPECT_EQ(modem_init_done, 0);
  StartModem(modem_sim_default_script(), true);
  pthread_join(thread, nullptr);
  clock_gettime(CLOCK_MONOTONIC, &end);
  EXPECT_EQ(modem_init_done, 1);
  // The simulator's twelve terminals (two descriptors each) and its stop pipe.
  EXPECT_LE(OpenDescriptorCount(), fds_before + 2 * 12 + 2);
  int program_seconds = static_cast<int>(end.tv_sec - start.tv_sec);
  EXPECT_GE(program_seconds, 2);  // thousands of tries, 1 ms apart
  int tries_logged = LogCount("open /dev/stty_lte2 = -1");
  EXPECT_GE(tries_logged, 1);
  // Whole seconds are subtracted, so the difference can fall short by almost one: from 1.0 to 3.9
  // it gives 2. Lines at 0, 1 and 2 seconds are then 3, within the allowance of 2 + 2.
  EXPECT_LE(tries_logged, program_seconds + 2);
}

}  // namespace
