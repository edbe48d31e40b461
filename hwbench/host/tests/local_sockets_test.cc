/*
 * Checks that a client connecting to an abstract socket name reaches a socket file in the phone
 * root's socket folder. The test serves that file itself, so client and server share one thread.
 */
#include <cutils/sockets.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "layer_fixture.h"

namespace {

using LocalSocketsTest = LayerTest;

TEST_F(LocalSocketsTest, ConnectsToTheSocketTheHarnessServes) {
  // Run before the bind, so a failure here shows that the connection needs a server.
  EXPECT_EQ(socket_local_client("control_modem", ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM),
            -1);  // nobody serves it yet

  int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = root().SimPath("sockets/control_modem");
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(server, 1), 0);

  // Connecting before accept does not block, because the listen backlog holds the pending client.
  int client = socket_local_client("control_modem", ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
  ASSERT_GE(client, 0);
  int peer = accept(server, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ASSERT_EQ(write(peer, "Modem Alive", 11), 11);
  char buf[32] = {};
  EXPECT_EQ(read(client, buf, sizeof buf), 11);
  EXPECT_STREQ(buf, "Modem Alive");
  for (int fd : {client, peer, server}) close(fd);

  // A name cannot leave the socket folder.
  EXPECT_EQ(socket_local_client("../properties", ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM),
            -1);
}

}  // namespace
