// Command/reply exchanges of hwbench against the simulated modem: what the
// callers get back for each kind of reply, which port each sender uses, and
// how exchanges of several threads on one port and on other ports meet.
#include <pthread.h>
#include <time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "harness/phone_process.h"
#include "modem/chnl_modem.h"
#include "testing/modem_fixture.h"

namespace {

class ChnlAtTest : public ModemFixture {};

TEST_F(ChnlAtTest, RepliesGiveLengthAndText) {
  StartModem(
      "AT+PLAIN -> \"0123456789\" OK\n"
      "AT+MULTI -> \"+L1: a\" \"+L2: b\" OK\n"
      "AT+BARE -> OK\n"
      "AT+FAIL -> ERROR\n"
      "AT+CME -> \"+X: 1\" \"+CME ERROR: 10\"\n"
      "AT+PROMPT -> raw \"> \" delay 20 OK\n"
      "AT+FITS -> \"012345678901234\" OK\n"
      "AT+LONG -> raw \"\\r\\n0123456789012345\\r\\n\\r\\nOK\\r\\n\"\n"
      "AT+LONG2 -> raw \"\\r\\n01234567\\r\\n\\r\\n89abcdef\\r\\n\\r\\nOK\\r\\n\"\n"
      "AT+QUIET -> silence\n"
      "AT+CUT -> \"+PART: 1\" silence\n"
      "AT+CUTLINE -> raw \"\\r\\n+PART\" silence\n");
  struct Case {
    const char* cmd;
    int ret;
    const char* resp;
  } cases[] = {
      {"AT+PLAIN", 10, "0123456789"},
      {"AT+MULTI", 12, "+L1: a+L2: b"},  // lines are joined without separators
      {"AT+BARE", 0, ""},
      {"AT+FAIL", -1, ""},
      {"AT+CME", -1, "+X: 1"},
      {"AT+PROMPT", 2, "> "},
      {"AT+FITS", 15, "012345678901234"},  // 15 + terminator = the 16-byte buffer
      {"AT+LONG", -1, ""},                 // 16 + terminator does not fit
      {"AT+LONG2", -1, "01234567"},        // too long even though OK follows
      {"AT+QUIET", -1, ""},                // no byte within the time-out
      {"AT+CUT", -1, "+PART: 1"},          // modem goes silent mid-reply
      {"AT+CUTLINE", -1, ""},              // ... or mid-line
      {"AT+UNKNOWN", -1, ""},
  };
  for (const Case& c : cases) {
    char resp[17];
    memset(resp, 'Z', sizeof(resp));
    resp[16] = '#';  // guard byte past the buffer given
    EXPECT_EQ(sendATCmd(0, c.cmd, resp, 16, 0), c.ret) << c.cmd;
    EXPECT_STREQ(resp, c.resp) << c.cmd;
    EXPECT_EQ(resp[16], '#') << c.cmd;
  }
  std::vector<std::string> sent;
  for (const auto& r : modem_sim_received(sim_)) sent.push_back(r.port + " " + r.command);
  ASSERT_EQ(sent.size(), std::size(cases));
  EXPECT_EQ(sent.front(), "stty_lte1 AT+PLAIN");
}

// A reply that arrives after its exchange gave up is not taken for the next one.
TEST_F(ChnlAtTest, LateReplyIsNotTakenForTheNext) {
  StartModem(
      "AT+LATE -> \"0123456789\" delay 10 OK\n"
      "AT+QUIET -> silence\n");
  char resp[4];
  EXPECT_EQ(sendATCmd(0, "AT+LATE", resp, sizeof(resp), 0), -1);
  SleepRealMs(100);  // the late "OK" is waiting on the port now
  EXPECT_EQ(sendATCmd(0, "AT+QUIET", resp, sizeof(resp), 0), -1);
  EXPECT_EQ(LogCount("modem_send_at: mmitest select time out"), 1);
}

TEST_F(ChnlAtTest, NoBufferOrNoCommand) {
  StartModem("AT+V -> \"text\" OK\n");
  EXPECT_EQ(sendATCmd(0, "AT+V", nullptr, 0, 0), 0);
  char resp[8] = "keep";
  EXPECT_EQ(sendATCmd(0, "AT+V", resp, 0, 0), 0);
  EXPECT_STREQ(resp, "keep");
  EXPECT_EQ(sendATCmd(0, nullptr, resp, sizeof(resp), 0), -1);
  EXPECT_EQ(modem_sim_received(sim_).size(), 2u);
}

TEST_F(ChnlAtTest, SendersPickThePortOfKindAndSim) {
  StartModem("AT -> OK\n", /*lte=*/true);
  struct Case {
    bool tel;
    int sim;
    int ret;
    const char* port;  // null: nothing may reach the modem
  } cases[] = {
      {false, 0, 0, "stty_lte1"}, {false, 1, 0, "stty_lte4"}, {false, 3, 0, "stty_lte10"},
      {true, 0, 0, "stty_lte2"},  {true, 2, 0, "stty_lte8"},  {false, 4, -1, nullptr},
      {false, -1, -1, nullptr},   {true, -1, -1, nullptr},    {true, 4, -1, nullptr},
  };
  for (const Case& c : cases) {
    size_t before = modem_sim_received(sim_).size();
    int ret = c.tel ? telSendAt(c.sim, "AT", nullptr, 0, 0) : sendATCmd(c.sim, "AT", nullptr, 0, 0);
    EXPECT_EQ(ret, c.ret) << c.tel << " " << c.sim;
    auto got = modem_sim_received(sim_);
    if (c.port == nullptr) {
      EXPECT_EQ(got.size(), before) << c.sim;
    } else {
      ASSERT_EQ(got.size(), before + 1) << c.sim;
      EXPECT_EQ(got.back().port, c.port);
    }
  }
  modem_type_w = 1;  // W modem: the stty_w ports, which this modem does not serve
  EXPECT_EQ(sendATCmd(0, "AT", nullptr, 0, 0), -1);
  EXPECT_EQ(LogCount("sendATCmd: open at channel fail!"), 1);
}

// Two threads exchanging at once on different ports each see only their own replies.
TEST_F(ChnlAtTest, ConcurrentExchangesKeepTheirLines) {
  StartModem(
      "@stty_lte1 AT+WHO -> \"first-a\" delay 5 \"first-b\" OK\n"
      "@stty_lte4 AT+WHO -> \"second-a\" delay 3 \"second-b\" OK\n");
  auto run = [](int sim, std::string want, int* bad) {
    for (int i = 0; i < 20; i++) {
      char resp[64];
      if (sendATCmd(sim, "AT+WHO", resp, sizeof(resp), 0) != static_cast<int>(want.size()) ||
          want != resp)
        (*bad)++;
    }
  };
  int bad0 = 0, bad1 = 0;
  std::thread t0(run, 0, "first-afirst-b", &bad0);
  std::thread t1(run, 1, "second-asecond-b", &bad1);
  t0.join();
  t1.join();
  EXPECT_EQ(bad0, 0);
  EXPECT_EQ(bad1, 0);
}

// One exchange on the normal or the call channel of SIM `sim`.
int Exchange(bool tel, int sim, const char* cmd, char* resp, unsigned resp_len, int timeout) {
  return tel ? telSendAt(sim, cmd, resp, resp_len, timeout)
             : sendATCmd(sim, cmd, resp, resp_len, timeout);
}

// A channel of SIM 0 and the texts that name it.
struct ChannelCase {
  const char* name;
  bool tel;
  const char* port;          // as the modem names it
  const char* channel_line;  // logged by the sender before it takes the port
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

const ChannelCase kChannelCases[] = {
    {"Normal", false, "stty_lte1", "get at channel return: /dev/stty_lte1"},
    {"Call", true, "stty_lte2", "get tel channel return: /dev/stty_lte2"},
};

class ChnlPortTest : public ModemFixture, public testing::WithParamInterface<ChannelCase> {
 protected:
  // The commands the modem received on `port`, in order.
  std::vector<std::string> CommandsOn(const std::string& port) const {
    std::vector<std::string> commands;
    for (const auto& r : modem_sim_received(sim_))
      if (r.port == port) commands.push_back(r.command);
    return commands;
  }
  static long ProgramMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
  }
};

// Threads exchanging on one port at once, each command answered after delays:
// every exchange gets its own reply lines, none times out.
TEST_P(ChnlPortTest, ThreadsOnOnePortEachGetTheirOwnReply) {
  const ChannelCase& c = GetParam();
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  std::string script;
  for (int i = 0; i < kThreads; i++) {
    std::string who = std::to_string(i);
    script += "AT+WHO=" + who + " -> delay " + std::to_string(3 + i) + " \"who-" + who +
              "-a\" delay 2 \"who-" + who + "-b\" OK\n";
  }
  StartModem(script);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++) {
    threads.emplace_back([&c, &wrong, i] {
      std::string cmd = "AT+WHO=" + std::to_string(i);
      std::string want = "who-" + std::to_string(i) + "-awho-" + std::to_string(i) + "-b";
      for (int round = 0; round < kRounds; round++) {
        char resp[64];
        int ret = Exchange(c.tel, 0, cmd.c_str(), resp, sizeof(resp), 0);
        if (ret != static_cast<int>(want.size()) || want != resp) wrong++;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(CommandsOn(c.port).size(), static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(LogCount("select time out"), 0);
}

// An exchange whose reply has not come yet holds its own port only: exchanges
// on the other ports of the SIM and of the other SIM run meanwhile; one on the
// same port waits, longer than its own time-out, and then runs whole with it.
TEST_P(ChnlPortTest, APendingExchangeHoldsOnlyItsOwnPort) {
  const ChannelCase& c = GetParam();
  // Long enough that the pending exchange outlasts every wait of this test.
  constexpr int kPendingTimeout = 600;
  StartModem(
      "AT+HOLD -> silence\n"
      "AT+QUICK -> delay 20 \"quick\" OK\n");
  std::atomic<bool> pending_done{false}, waiting_done{false};
  int pending_ret = 0, waiting_ret = 0;
  char pending_resp[64] = "", waiting_resp[64] = "";
  std::thread pending, waiting;
  // After a failed assertion: the modem gone, both exchanges end.
  using Self = std::remove_pointer_t<decltype(this)>;
  struct Joined {
    Self* test;
    std::thread* threads[2];
    ~Joined() {
      if (threads[0]->joinable() || threads[1]->joinable()) test->StopModem();
      for (std::thread* t : threads)
        if (t->joinable()) t->join();
    }
  } joined{this, {&pending, &waiting}};
  pending = std::thread([&] {
    pending_ret =
        Exchange(c.tel, 0, "AT+HOLD", pending_resp, sizeof(pending_resp), kPendingTimeout);
    pending_done = true;
  });
  ASSERT_TRUE(modem_sim_wait_received(sim_, 1, 30000));
  waiting = std::thread([&] {
    waiting_ret = Exchange(c.tel, 0, "AT+QUICK", waiting_resp, sizeof(waiting_resp), 0);
    waiting_done = true;
  });
  // The second exchange on the port has begun: it named its port.
  ASSERT_TRUE(
      harness::WaitUntil([&] { return LogCount(c.channel_line) == 2; }, harness::kPatience));
  long waiting_since = ProgramMs();

  // The same kind of channel of the other SIM, and the other kind of this SIM.
  char resp[16];
  EXPECT_EQ(Exchange(c.tel, 1, "AT+QUICK", resp, sizeof(resp), 0), 5);
  EXPECT_STREQ(resp, "quick");
  EXPECT_EQ(Exchange(!c.tel, 0, "AT+QUICK", resp, sizeof(resp), 0), 5);
  EXPECT_STREQ(resp, "quick");
  EXPECT_FALSE(pending_done);
  EXPECT_EQ(CommandsOn(c.port), std::vector<std::string>{"AT+HOLD"});

  // Past the default time-out of the waiting exchange, in program time.
  while (ProgramMs() - waiting_since <= (CHNL_DEFAULT_TIMEOUT + 1) * 1000) SleepRealMs(5);
  EXPECT_FALSE(waiting_done);
  ASSERT_EQ(modem_sim_push(sim_, c.port, "+HOLD: 1"), 0);
  ASSERT_EQ(modem_sim_push(sim_, c.port, "OK"), 0);
  pending.join();
  waiting.join();
  EXPECT_EQ(pending_ret, 8);
  EXPECT_STREQ(pending_resp, "+HOLD: 1");
  EXPECT_EQ(waiting_ret, 5);
  EXPECT_STREQ(waiting_resp, "quick");
  EXPECT_EQ(CommandsOn(c.port), (std::vector<std::string>{"AT+HOLD", "AT+QUICK"}));
  EXPECT_EQ(LogCount("select time out"), 0);
}

INSTANTIATE_TEST_SUITE_P(Channels, ChnlPortTest, testing::ValuesIn(kChannelCases),
                         [](const testing::TestParamInfo<ChannelCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
