// The senders to the connectivity and modem-log daemons: what each daemon
// receives over its local socket, and what happens when none listens.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness/phone_process.h"
#include "modem/chnl_modem.h"
#include "testing/modem_fixture.h"

namespace {

// Serves the local socket `name` of the root: every connection's bytes are
// kept, one string per connection. A peer that hangs up closes each
// connection as soon as it has taken it, reading nothing.
class SocketPeer {
 public:
  explicit SocketPeer(const std::string& path, bool hang_up = false) : hang_up_(hang_up) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << path;
    EXPECT_EQ(listen(fd_, 8), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SocketPeer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    __real_close(fd_);
  }
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }

 private:
  void Serve() {
    for (;;) {
      int conn = accept(fd_, nullptr, nullptr);
      if (conn < 0) return;
      if (hang_up_) {
        __real_close(conn);
        continue;
      }
      std::string got;
      char buf[256];
      for (ssize_t n; (n = __real_read(conn, buf, sizeof(buf))) > 0;) got.append(buf, n);
      __real_close(conn);
      std::lock_guard<std::mutex> hold(lock_);
      received_.push_back(got);
    }
  }
  bool hang_up_;
  int fd_;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> received_;
};

class ChnlSocketTest : public ModemFixture {};

TEST_F(ChnlSocketTest, FlushSendsEachTextWithItsZeroByte) {
  std::vector<std::string> cnxd, modem_log;
  {
    SocketPeer cnxd_peer(root().SimPath("sockets/cnxd"));
    SocketPeer log_peer(root().SimPath("sockets/mirlogmodem"));
    EXPECT_EQ(flush_wcn_log(), 0);
    ASSERT_TRUE(harness::WaitUntil([&] { return log_peer.Received().size() == 1; },
                                   harness::kPatience));
    ASSERT_TRUE(harness::WaitUntil([&] { return cnxd_peer.Received().size() == 2; },
                                   harness::kPatience));
    cnxd = cnxd_peer.Received();
    modem_log = log_peer.Received();
  }
  EXPECT_EQ(cnxd, (std::vector<std::string>{std::string("wcn poweron", 12),
                                            std::string("wcn at+flushwcnlog", 19)}));
  EXPECT_EQ(modem_log, (std::vector<std::string>{std::string("SAVE_LAST_LOG WCN", 18)}));
}

// A daemon that hangs up before the text is written makes the write fail;
// the sender reports that and goes on, it does not take the program down.
TEST_F(ChnlSocketTest, APeerThatHangsUpDoesNotEndTheProgram) {
  SocketPeer peer(root().SimPath("sockets/cnxd"), /*hang_up=*/true);
  int status = WaitStatusOfChild([] {
    for (int i = 0; i < 20; i++) {
      if (wcn_send_at("wcn poweron") != 0) _exit(1);
    }
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(ChnlSocketTest, NoDaemonGivesUpAfterTenTries) {
  EXPECT_EQ(wcn_send_at("wcn poweron"), -1);
  EXPECT_EQ(LogCount("wcn_send_at: connect <cnxd> faild, try again..."), 10);
  EXPECT_EQ(LogCount("wcn_send_at: connect <cnxd> faild["), 1);
  EXPECT_EQ(mirlogmodem_send(nullptr), -1);
}

}  // namespace
