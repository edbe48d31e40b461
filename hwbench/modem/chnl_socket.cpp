// Text commands to the connectivity daemon ("cnxd") and the modem-log daemon
// ("mirlogmodem") over local sockets in the abstract namespace.
#include <cutils/sockets.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "modem/chnl_modem.h"

namespace {

constexpr int kConnectTries = 10;
constexpr int kConnectRetryUs = 10 * 1000;
constexpr const char kCnxdSocket[] = "cnxd";
constexpr const char kModemLogSocket[] = "mirlogmodem";

// Sends `text` with its terminating zero byte; -1 only when no connection is made.
int chnl_socket_send(const char* name, const char* socket_name, const char* text) {
  FACTORY_LOGD_AS(name, "%s: connect socket <%s>...\n", socket_name);
  int fd = -1;
  for (int i = 0; i < kConnectTries && fd < 0; i++) {
    usleep(kConnectRetryUs);
    fd = socket_local_client(socket_name, ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
    if (fd < 0)
      FACTORY_LOGE_AS(name, "%s: connect <%s> faild, try again...[%d][%s][%d]\n", socket_name);
  }
  if (fd < 0) {
    FACTORY_LOGE_AS(name, "%s: connect <%s> faild[%d][%s][%d]\n", socket_name);
    return -1;
  }
  FACTORY_LOGD_AS(name, "%s: connect <%s> success\n", socket_name);
  FACTORY_LOGD_AS(name, "%s: send <%s> to <%s>...\n", text, socket_name);
  size_t len = strlen(text) + 1;
  // A daemon that has hung up makes this a failed send, not the end of the program.
  if (send(fd, text, len, MSG_NOSIGNAL) == static_cast<ssize_t>(len))
    FACTORY_LOGD_AS(name, "%s: send AT cmd success!\n");
  else
    FACTORY_LOGE_AS(name, "%s: send AT cmd failed[%d][%s][%d]\n");
  close(fd);
  return 0;
}

}  // namespace

int wcn_send_at(const char* text) {
  if (text == nullptr) return -1;
  return chnl_socket_send(__func__, kCnxdSocket, text);
}

int mirlogmodem_send(const char* text) {
  if (text == nullptr) return -1;
  return chnl_socket_send(__func__, kModemLogSocket, text);
}

int flush_wcn_log() {
  wcn_send_at("wcn poweron");
  wcn_send_at("wcn at+flushwcnlog");
  return mirlogmodem_send("SAVE_LAST_LOG WCN");
}
