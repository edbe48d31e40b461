// Command/reply exchanges of hwbench against the simulated modem: what the
// callers get back for each kind of reply, and which port each sender uses.
#include <pthread.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

// Two threads exchanging at once each see only their own replies.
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

}  // namespace
