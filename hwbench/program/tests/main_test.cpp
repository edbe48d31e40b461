// Program start on the simulated phone: the start-up order, the wait for the
// modem on "control_modem", the modem feedback ports, and start-up without a
// display that can show anything.
#include <linux/input.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/bench_phone.h"
#include "testing/item_run.h"

namespace {

using bench::Phone;
using bench::Support;

// Where each start-up line first appears in the log.
size_t At(const std::string& log, const std::string& text) { return log.find(text); }

// Background threads may log later than Start returns, so only the lines of the main start-up path
// are held to an order, on one copy of the log. Lines from threads are waited for separately.
TEST(StartUpTest, BringsThePartsUpInOrder) {
  Phone phone(Support{{1, 1}});
  phone.Start();
  std::string log = phone.root.LogText();
  const std::vector<std::string> order = {
      "main: ==== factory test start ====",
      "factrory_parse_cmdline: cmdline 'modem=' is not exist",
      "main: mmitest start ui_init!!",
      "test_tel_init: n=2 tel_autofeedback_port[0] =/dev/stty_w0",
      "test_tel_init: n=2 tel_autofeedback_port[1] =/dev/stty_w3",
      "PCBA test supported: [1]:> Test TP",
      "set_menu: ROOT_MENU: item_total = 11, page_total = 1",
      "main: native mmi: show root menu",
  };
  size_t last = 0;
  for (const std::string& line : order) {
    size_t at = At(log, line);
    // npos is the largest size_t, so a missing line would pass the order check and spoil last for
    // the lines after it. The test therefore stops here.
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_GE(at, last) << line;
    last = at;
  }
  EXPECT_TRUE(phone.WaitForLog("test_printlog_thread: test_printlog_thread start"));
  // The command line has no modem= word, so the start-up must not have gone through the modem
  // wait.
  EXPECT_EQ(At(log, "try to connect socket"), std::string::npos);
  // Ports that are missing are logged once a second by their drains.
  EXPECT_TRUE(phone.WaitForLog("test_tel_init: open readback channel 0 faild"));
  EXPECT_TRUE(phone.WaitForLog("read stty_lte0 length error"));
}

TEST(StartUpTest, AnLteModemUsesItsOwnFeedbackPortsAndDrainsThem) {
  harness::PhoneDescription description = bench::Describe({});
  // This property switches the port names from stty_w0 and stty_w3 of the test above to stty_lte0
  // and stty_lte3.
  description.properties["persist.modem.l.enable"] = "1";
  Phone phone(description);
  // The ports exist (as pipes that stay quiet): the drains read them.
  ASSERT_EQ(mkfifo(phone.root.HostPath("/dev/stty_lte0").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo(phone.root.HostPath("/dev/stty_lte3").c_str(), 0666), 0);
  // The pipes have to exist before the program starts, because a drain that finds no port logs an
  // open failure, which the count at the end forbids.
  phone.Start();
  EXPECT_TRUE(phone.WaitForLog("tel_autofeedback_port[0] =/dev/stty_lte0"));
  EXPECT_TRUE(phone.WaitForLog("tel_autofeedback_port[1] =/dev/stty_lte3"));
  EXPECT_EQ(phone.CountLog("open readback channel"), 0);
}

// A Unix socket standing in for the modem control service.
class ModemControl {
 public:
  explicit ModemControl(const harness::PhoneRoot& root) {
    std::string path = root.SimPath("sockets/control_modem");
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // snprintf cuts a path that does not fit sun_path and still ends it with a zero, so the
    // simulated root needs a path short enough for a socket address.
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // From here on a connect succeeds even before Accept is called: the kernel queues the
    // connection in the backlog.
    listen(listener_, 4);
  }
  ~ModemControl() {
    Hang();
    close(listener_);
  }
  // Takes the program's next connection; false when none came in time.
  bool Accept() {
    // Polling first bounds the wait, where a bare accept could block the test forever. A timeout
    // (0) and an error (-1) both give false. Accept overwrites peer_, so call Hang before
    // accepting again.
    pollfd waiting = {listener_, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(harness::kPatience.count())) != 1) return false;
    peer_ = accept(listener_, nullptr, nullptr);
    return peer_ >= 0;
  }
  // Sends just the bytes of the text, with no newline or ending zero, which is why the program's
  // numRead can be compared with the text's length.
  void Say(const std::string& text) {
    ASSERT_EQ(write(peer_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void Hang() {
    if (peer_ >= 0) close(peer_);
    // Resetting peer_ lets Hang run twice, as happens when the destructor follows an explicit
    // call.
    peer_ = -1;
  }

 private:
  int listener_ = -1;
  int peer_ = -1;
};

TEST(ModemWaitTest, WaitsForModemAliveAndSurvivesAPeerThatCloses) {
  harness::PhoneDescription description = bench::Describe({});
  // The last word of the line: its value ends at the newline.
  description.cmdline = "console=ttyS1 modem=shutdown";
  Phone phone(description);
  phone.Start(1, false);
  ASSERT_TRUE(phone.WaitForLog("detect_modem_control: try to connect socket control_modem..."));
  ASSERT_TRUE(phone.WaitForLog("connect socket control_modem control_fd=-1"));

  // The socket is created only after a failed attempt was logged, so the connection accepted next
  // proves that the program keeps trying.
  ModemControl control(phone.root);
  ASSERT_TRUE(control.Accept());
  ASSERT_TRUE(phone.WaitForLog("connect socket control_modem success"));
  control.Say("Modem Booting");
  // "Modem Booting" is 5 + 1 + 7 = 13 bytes. It is not the awaited text, so the program has to go
  // on waiting.
  ASSERT_TRUE(phone.WaitForLog("detect_modem_control: read numRead=13, buf=Modem Booting"));
  control.Hang();
  ASSERT_TRUE(control.Accept());  // the program comes back
  // Accept can return before the program has logged its success, so the second line is polled for
  // instead of counted once.
  ASSERT_TRUE(harness::WaitUntil(
      [&] { return phone.CountLog("connect socket control_modem success") == 2; },
      harness::kPatience));
  EXPECT_EQ(phone.CountLog("mmitest start ui_init!!"), 0);
  // Each new connection starts with the same announcement.
  EXPECT_EQ(
      phone.WaitForLogCount("detect_modem_control: try to connect socket control_modem...", 2),
      2);

  // The awaited words stand between a prefix and a newline, so a comparison of the whole message
  // would not find them.
  control.Say("state: Modem Alive\n");
  ASSERT_TRUE(phone.WaitForRootMenu());
  std::string log = phone.root.LogText();
  EXPECT_LT(At(log, "buf=Modem Booting"), At(log, "mmitest start ui_init!!"));
  EXPECT_EQ(At(log, "buf=state: Modem Alive"), std::string::npos);
}

struct CmdlineCase {
  const char* name;
  const char* cmdline;
  bool waits;
};

class CmdlineTest : public testing::TestWithParam<CmdlineCase> {};

TEST_P(CmdlineTest, OnlyShutdownWaitsForTheModem) {
  harness::PhoneDescription description = bench::Describe({});
  description.cmdline = GetParam().cmdline;
  Phone phone(description);
  phone.Start(20, false);
  if (GetParam().waits) {
    EXPECT_TRUE(phone.WaitForLog("try to connect socket control_modem"));
    // Absence can only be watched for a limited time: the UI must not start within 300 ms while no
    // modem service exists.
    EXPECT_FALSE(phone.program->WaitForLog("mmitest start ui_init!!", harness::milliseconds(300)));
  } else {
    EXPECT_TRUE(phone.WaitForRootMenu());
    // The modem wait comes before the menu, so once the menu is up a count of 0 is final.
    EXPECT_EQ(phone.CountLog("try to connect socket"), 0);
  }
}

// "shutdownx" shares its first eight letters with "shutdown", so it catches a match on the prefix
// alone. The first two cases end the value at a space and at the end of the line.
INSTANTIATE_TEST_SUITE_P(
    Lines, CmdlineTest,
    testing::Values(CmdlineCase{"ShutdownInTheMiddle", "modem=shutdown console=ttyS1", true},
                    CmdlineCase{"ShutdownLast", "console=ttyS1 modem=shutdown", true},
                    CmdlineCase{"OtherValue", "console=ttyS1 modem=normal", false},
                    CmdlineCase{"LongerValue", "console=ttyS1 modem=shutdownx", false},
                    CmdlineCase{"NoModemWord", "console=ttyS1", false}),
    [](const testing::TestParamInfo<CmdlineCase>& info) { return info.param.name; });

// Display set-ups with which nothing can be shown, as on a board tested before
// its panel is fitted: start-up goes on, and the operator's keys drive the menus
// (a page of one row) and the items all the same.
struct NoDisplayCase {
  const char* name;
  harness::DisplayKind display;
  long framebuffer_bytes;  // the size of fb0's memory; -1: two screens
  const char* config_line;
  const char* setup_error;  // what the display set-up wrote to standard error
  int bits_per_pixel = 32;    // fb0's depth
  int line_padding = 0;       // bytes each fb0 row has past its pixels
};

class NoDisplayTest : public testing::TestWithParam<NoDisplayCase> {};

constexpr int kLcdCase = 0;
constexpr long kScreenBytes = 720L * 4 * 1440;

TEST_P(NoDisplayTest, StartUpGoesOnAndKeysRunTheMenusAndItems) {
  const NoDisplayCase& c = GetParam();
  harness::PhoneDescription description = bench::Describe({{kLcdCase, 1}});
  description.display = c.display;
  description.bits_per_pixel = c.bits_per_pixel;
  description.framebuffer_line_padding = c.line_padding;
  if (c.config_line[0] != '\0') description.config_lines.push_back(c.config_line);
  Phone phone(description);
  if (c.framebuffer_bytes >= 0) {
    std::filesystem::resize_file(phone.root.HostPath("/dev/graphics/fb0"), c.framebuffer_bytes);
  }
  phone.Start();
  ASSERT_TRUE(phone.WaitForRootMenu());
  std::string log = phone.root.LogText();
  size_t last = 0;
  for (const char* line : {"ui_init: mmitest no display, nothing can be shown",
                           "ui_init: mmitest lcd_size=0*0", "ui_init: mmitest max_rows=1,max_items=1",
                           "set_menu: ROOT_MENU: item_total = 11, page_total = 11",
                           "main: native mmi: show root menu"}) {
    size_t at = At(log, line);
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_GE(at, last) << line;
    last = at;
  }
  EXPECT_NE(phone.root.ReadFile("/.sim/stderr.txt").find(c.setup_error), std::string::npos);

  // Into the phone's single-test list, through its only item, and back.
  phone.ChooseRoot(bench::kPhoneSingle);
  ASSERT_TRUE(phone.WaitForLog("show_phone_test_menu: show phone test menu"));
  ASSERT_TRUE(bench::RunRow(phone, 0, 1));
  ASSERT_TRUE(bench::Answer(phone, KEY_VOLUMEDOWN));
  ASSERT_TRUE(bench::WaitForItemEnd(phone, "> Test Lcd"));
  ASSERT_TRUE(bench::LeavePhoneListWithoutScreen(phone));
  EXPECT_EQ(bench::ResultOf(phone, kLcdCase), 1);
  EXPECT_EQ(phone.WaitForLogCount("set_menu: ROOT_MENU: item_total = 11", 2), 2);
  EXPECT_TRUE(phone.program->Running());
  EXPECT_TRUE(harness::ReadJournal(phone.root).empty());
}

INSTANTIATE_TEST_SUITE_P(
    SetUps, NoDisplayTest,
    testing::Values(
        NoDisplayCase{"NoDisplayAtAll", harness::DisplayKind::kNone, -1, "", "cannot open fb0"},
        NoDisplayCase{"FramebufferWithoutMemory", harness::DisplayKind::kFramebuffer, 0, "",
                      "fb0 memory of 0 bytes holds less than one screen"},
        NoDisplayCase{"FramebufferOfHalfAScreen", harness::DisplayKind::kFramebuffer,
                      kScreenBytes / 2, "",
                      "fb0 memory of 2073600 bytes holds less than one screen (1440 rows of 2880 "
                      "bytes)"},
        // Depths the drawing code cannot write; lines of 2880 bytes at a depth of none.
        NoDisplayCase{"FramebufferOf0Bits", harness::DisplayKind::kFramebuffer, -1, "",
                      "fb0 depth of 0 bits per pixel cannot be drawn (only 16 or 32)", 0, 2880},
        NoDisplayCase{"FramebufferOf8Bits", harness::DisplayKind::kFramebuffer, -1, "",
                      "fb0 depth of 8 bits per pixel cannot be drawn (only 16 or 32)", 8},
        NoDisplayCase{"FramebufferOf24Bits", harness::DisplayKind::kFramebuffer, -1, "",
                      "fb0 depth of 24 bits per pixel cannot be drawn (only 16 or 32)", 24},
        NoDisplayCase{"AdfBuffersShorterThanTheScreen", harness::DisplayKind::kAdf, -1,
                      "adf.0.pitch = 2816",
                      "adf buffer of pitch 2816 cannot hold a screen of 720 x 1440 pixels"}),
    [](const testing::TestParamInfo<NoDisplayCase>& info) { return info.param.name; });

}  // namespace
