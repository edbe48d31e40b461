#include <wpa_ctrl.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "layer_fixture.h"
#include "sim_files.h"
#include "virtual_clock.h"

namespace {

// A supplicant socket in the root that answers one datagram with the given
// datagrams (none: silence), on a thread of its own.
class FakeSupplicant {
 public:
  // Binds before the thread starts, so the socket exists once the constructor returns and a
  // request sent before the thread gets going waits in the socket's queue.
  FakeSupplicant(const std::string& host_path, std::vector<std::string> answers)
      : answers_(std::move(answers)) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated; a longer one
    // would be cut.
    std::strncpy(addr.sun_path, host_path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    server_ = std::thread([this] {
      char buffer[256];
      sockaddr_un from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) return;
      received_.assign(buffer, static_cast<size_t>(n));
      for (const std::string& answer : answers_) {
        sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    });
  }
  ~FakeSupplicant() {
    // Wakes the thread if no datagram ever came; otherwise the join would wait for ever. The
    // descriptor is closed only after the thread has ended.
    shutdown(fd_, SHUT_RDWR);
    Join();
    close(fd_);
  }
  // The datagram received, once answered.
  std::string Received() {
    // The server thread writes received_, so it must be finished before the text is read. If
    // nothing was sent, this blocks.
    Join();
    return received_;
  }

 private:
  void Join() {
    if (server_.joinable()) server_.join();
  }

  std::vector<std::string> answers_;
  int fd_ = -1;
  std::thread server_;
  std::string received_;
};

class WpaCtrlTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    host::MakeHostDirs(root().SimPath("sockets"));
  }
};

// The length goes in as the room in the buffer and comes out as the size of the reply. On failure
// the text is empty and the code is in ret.
std::string Request(wpa_ctrl* ctrl, const char* cmd, int* ret,
                    void (*msg_cb)(char*, size_t) = nullptr) {
  char reply[64];
  size_t len = sizeof reply - 1;
  *ret = wpa_ctrl_request(ctrl, cmd, std::strlen(cmd), reply, &len, msg_cb);
  return *ret == 0 ? std::string(reply, len) : "";
}

std::string g_event;
// The callback has no context argument, so the event is kept in a global.
void KeepEvent(char* msg, size_t len) { g_event.assign(msg, len); }

TEST_F(WpaCtrlTest, AReservedNameReachesItsSocketAndEventsGoToTheCallback) {
  FakeSupplicant supplicant(root().SimPath("sockets/wpa_sta"),
                            {"<3>CTRL-EVENT-SCAN-STARTED ", "PONG\n"});
  wpa_ctrl* ctrl = wpa_ctrl_open("@android:wpa_sta");
  ASSERT_NE(ctrl, nullptr);
  int ret = -1;
  // The event datagram arrives first and goes to the callback, while the request waits on for
  // "PONG".
  EXPECT_EQ(Request(ctrl, "PING", &ret, KeepEvent), "PONG\n");
  EXPECT_EQ(ret, 0);
  EXPECT_EQ(g_event, "<3>CTRL-EVENT-SCAN-STARTED ");
  EXPECT_EQ(supplicant.Received(), "PING");
  wpa_ctrl_close(ctrl);
}

TEST_F(WpaCtrlTest, AFilePathIsTakenUnderTheRoot) {
  host::MakeHostDirs(root().HostPath("/data/system/wpa_supplicant"));
  FakeSupplicant supplicant(root().HostPath("/data/system/wpa_supplicant/wlan0"), {"OK\n"});
  wpa_ctrl* ctrl = wpa_ctrl_open("/data/system/wpa_supplicant/wlan0");
  ASSERT_NE(ctrl, nullptr);
  // Attaching succeeds because the server answers "OK".
  EXPECT_EQ(wpa_ctrl_attach(ctrl), 0);
  wpa_ctrl_close(ctrl);
}

TEST_F(WpaCtrlTest, SilenceTimesOutAndAMissingSocketDoesNotOpen) {
  FakeSupplicant supplicant(root().SimPath("sockets/wpa_sta"), {});
  // Ten program seconds at rate 1000 are 10 real ms.
  host::SetClockRate(1000);  // the ten-second wait passes quickly
  wpa_ctrl* ctrl = wpa_ctrl_open("@android:wpa_sta");
  ASSERT_NE(ctrl, nullptr);
  int ret = 0;
  Request(ctrl, "SCAN_RESULTS", &ret);
  // -2 is the time-out, distinct from -1 for a failed request.
  EXPECT_EQ(ret, -2);
  EXPECT_EQ(wpa_ctrl_pending(ctrl), 0);
  wpa_ctrl_close(ctrl);
  host::SetClockRate(1);
  EXPECT_EQ(wpa_ctrl_open("@android:wpa_none"), nullptr);
  EXPECT_EQ(wpa_ctrl_open(nullptr), nullptr);
}

}  // namespace
