// The simulated modem as a peer sees it through a port link: replies framed
// as the modem frames them, port-limited rules, unsolicited lines, the log.
#include "modem_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Gives each test a fresh temporary folder as the modem's root. A test calls Start to run the
// modem there, then talks to the port links under dev.
class ModemSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/modem_sim_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    // Stops the modem before its folder is deleted. The pointer is still null when a test never
    // called Start.
    modem_sim_stop(sim_);
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // The lte flag selects the port family: the tests use stty_lte ports when it is true and stty_w0
  // when it is false.
  void Start(const std::string& script, bool lte = true) {
    modem_sim_config config;
    config.root = root_;
    config.lte = lte;
    config.script = script;
    config.log_path = root_ + "/modem.log";
    std::string error;
    sim_ = modem_sim_start(config, &error);
    ASSERT_NE(sim_, nullptr) << error;
  }
  // Writes `cmd` + "\r" on a port and reads until `want` bytes came or 200 ms pass quietly.
  std::string Exchange(const std::string& port, const std::string& cmd, size_t want) {
    // O_NOCTTY keeps a terminal port from becoming the test's controlling terminal.
    int fd = open((root_ + "/dev/" + port).c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    std::string line = cmd + "\r";
    EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::string got = ReadSome(fd, want);
    close(fd);
    return got;
  }
  // May return more than `want`, since a read takes up to 256 bytes, or less if the port goes
  // quiet, so callers compare the whole text.
  static std::string ReadSome(int fd, size_t want) {
    std::string got;
    char buf[256];
    struct pollfd p = {fd, POLLIN, 0};
    while (got.size() < want && poll(&p, 1, 200) > 0) {
      ssize_t n = read(fd, buf, sizeof(buf));
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  std::string root_;
  modem_sim* sim_ = nullptr;
};

TEST_F(ModemSimTest, AnswersFromTheScriptInOrder) {
  // The rule with a port prefix answers on stty_lte4 alone, the star matches any ending, and
  // silence stops the reply before the text after it.
  Start(
      "AT+CGMR -> \"V1\" OK\n"
      "@stty_lte4 AT+CGSN -> \"222\" OK\n"
      "AT+CGSN -> \"111\" OK\n"
      "AT+P -> raw \"> \"\n"
      "AT+Q* -> \"half\" silence \"never\"\n"
      "# comment\n");
  struct Case {
    const char* port;
    const char* cmd;
    // Quoted text and result codes each get a CR LF before and after; raw text gets none. A
    // command without a rule is answered with ERROR.
    const char* reply;
  } cases[] = {
      {"stty_lte1", "AT+CGMR", "\r\nV1\r\n\r\nOK\r\n"},
      {"stty_lte1", "AT+CGSN", "\r\n111\r\n\r\nOK\r\n"},
      {"stty_lte4", "AT+CGSN", "\r\n222\r\n\r\nOK\r\n"},
      {"stty_lte2", "AT+P", "> "},
      {"stty_lte2", "AT+Q=1", "\r\nhalf\r\n"},
      {"stty_lte1", "AT+NOTSCRIPTED", "\r\nERROR\r\n"},
  };
  // Passing the exact reply length ends the read without waiting for the quiet timeout.
  for (const Case& c : cases) EXPECT_EQ(Exchange(c.port, c.cmd, strlen(c.reply)), c.reply) << c.cmd;

  std::ifstream log(root_ + "/modem.log");
  std::stringstream text;
  text << log.rdbuf();
  // Commands are logged in arrival order without their CR, including the one that had no rule.
  EXPECT_EQ(text.str(),
            "stty_lte1\tAT+CGMR\nstty_lte1\tAT+CGSN\nstty_lte4\tAT+CGSN\n"
            "stty_lte2\tAT+P\nstty_lte2\tAT+Q=1\nstty_lte1\tAT+NOTSCRIPTED\n");
  EXPECT_EQ(modem_sim_received(sim_).size(), 6u);
  EXPECT_TRUE(modem_sim_wait_received(sim_, 6, 1000));
  // Just six commands were sent, so waiting for a seventh must time out.
  EXPECT_FALSE(modem_sim_wait_received(sim_, 7, 10));
}

TEST_F(ModemSimTest, PushesUnsolicitedLinesAndServesWPorts) {
  Start("AT -> OK\n", false);
  int fd = open((root_ + "/dev/stty_w0").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(modem_sim_push(sim_, "/dev/stty_w0", "+SIND: 1"), 0);
  // Eight characters plus two CR LF pairs make 12 bytes.
  EXPECT_EQ(ReadSome(fd, 12), "\r\n+SIND: 1\r\n");
  close(fd);
  // This modem was started without LTE ports, so the push has no target.
  EXPECT_EQ(modem_sim_push(sim_, "stty_lte0", "x"), -1);
  EXPECT_EQ(access((root_ + "/dev/stty_lte1").c_str(), F_OK), -1);
}

TEST_F(ModemSimTest, RejectsABadScript) {
  // In turn: no arrow, an unknown result word, an unclosed quote and a delay that is not a number.
  const char* scripts[] = {"AT OK\n", "AT -> FINE\n", "AT -> \"open\n", "AT -> delay x\n"};
  for (const char* script : scripts) {
    modem_sim_config config;
    config.root = root_;
    config.script = script;
    std::string error;
    EXPECT_EQ(modem_sim_start(config, &error), nullptr) << script;
    EXPECT_FALSE(error.empty()) << script;
  }
}

}  // namespace
