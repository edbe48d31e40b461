// The supplicant control client over Unix datagram sockets. The client socket
// is bound to an automatic abstract address, so there is nothing to remove
// later; the supplicant replies to the address each command came from.
#include <wpa_ctrl.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "root_path.h"

// Owns the connected socket. wpa_ctrl_open allocates it and wpa_ctrl_close closes the socket and
// frees it.
struct wpa_ctrl {
  int fd;
};

namespace {

constexpr const char kReservedPrefix[] = "@android:";
constexpr int kRequestTimeoutMs = 10 * 1000;
constexpr char kEventMark = '<';  // events begin "<level>"

// The host path of the socket a control path names.
std::string SocketPath(const char* ctrl_path) {
  size_t prefix = std::strlen(kReservedPrefix);
  // "@android:wpa_wlan0" becomes SimPath("sockets/wpa_wlan0"); other paths go through MapPath.
  if (std::strncmp(ctrl_path, kReservedPrefix, prefix) == 0) {
    return host::SimPath(std::string("sockets/") + (ctrl_path + prefix));
  }
  return host::MapPath(ctrl_path);
}

// Returns poll's result: positive when ready, 0 on time-out, negative on error. A signal restarts
// the wait with the full time-out, so interruptions can lengthen it.
int WaitReadable(int fd, int timeout_ms) {
  pollfd waiting = {fd, POLLIN, 0};
  int n;
  do {
    n = poll(&waiting, 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

extern "C" {

struct wpa_ctrl* wpa_ctrl_open(const char* ctrl_path) {
  if (ctrl_path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  std::string path = SocketPath(ctrl_path);
  sockaddr_un dest{};
  dest.sun_family = AF_UNIX;
  // The copy below includes the NUL, so a path as long as sun_path itself is already too long.
  if (path.size() >= sizeof dest.sun_path) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  std::memcpy(dest.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  // Binding only the family asks for an automatic abstract address.
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(sa_family_t)) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&dest), sizeof dest) != 0) {
    // close may change errno, and the caller should see why bind or connect failed.
    int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  return new wpa_ctrl{fd};
}

void wpa_ctrl_close(struct wpa_ctrl* ctrl) {
  if (ctrl == nullptr) return;
  close(ctrl->fd);
  delete ctrl;
}

// Sends one command and waits for its reply. On entry *reply_len is the buffer size, on success
// the reply's length; the reply gets no terminating NUL. Returns 0, -1 on an error or -2 on
// time-out. The time-out covers one wait, so an event that arrives first starts another full 10
// seconds.
int wpa_ctrl_request(struct wpa_ctrl* ctrl, const char* cmd, size_t cmd_len, char* reply,
                     size_t* reply_len, void (*msg_cb)(char* msg, size_t len)) {
  if (ctrl == nullptr || cmd == nullptr || reply == nullptr || reply_len == nullptr) return -1;
  if (send(ctrl->fd, cmd, cmd_len, 0) < 0) return -1;
  for (;;) {
    int ready = WaitReadable(ctrl->fd, kRequestTimeoutMs);
    if (ready < 0) return -1;
    if (ready == 0) return -2;
    ssize_t n = recv(ctrl->fd, reply, *reply_len, 0);
    if (n < 0) return -1;
    if (n > 0 && reply[0] == kEventMark) {
      // An event, not the reply: hand it on and wait on.
      if (msg_cb != nullptr) {
        // An event that fills the buffer gives up its last byte to the NUL: 16 bytes in a 16-byte
        // buffer are passed on as 15.
        if (static_cast<size_t>(n) == *reply_len) n = static_cast<ssize_t>(*reply_len) - 1;
        reply[n] = '\0';
        msg_cb(reply, static_cast<size_t>(n));
      }
      continue;
    }
    *reply_len = static_cast<size_t>(n);
    return 0;
  }
}

// Succeeds on exactly the three bytes "OK\n"; other replies give -1, and a time-out stays -2. With
// no callback, events that arrive before the reply are dropped.
static int SimpleRequest(struct wpa_ctrl* ctrl, const char* cmd) {
  char reply[16];
  size_t len = sizeof reply;
  int ret = wpa_ctrl_request(ctrl, cmd, std::strlen(cmd), reply, &len, nullptr);
  if (ret < 0) return ret;
  return len == 3 && std::memcmp(reply, "OK\n", 3) == 0 ? 0 : -1;
}

int wpa_ctrl_attach(struct wpa_ctrl* ctrl) { return SimpleRequest(ctrl, "ATTACH"); }

int wpa_ctrl_detach(struct wpa_ctrl* ctrl) { return SimpleRequest(ctrl, "DETACH"); }

// Takes the next datagram, event or reply, without adding a NUL. It has no time-out and blocks
// while the queue is empty, so ask wpa_ctrl_pending first where that matters.
int wpa_ctrl_recv(struct wpa_ctrl* ctrl, char* reply, size_t* reply_len) {
  if (ctrl == nullptr || reply == nullptr || reply_len == nullptr) return -1;
  ssize_t n = recv(ctrl->fd, reply, *reply_len, 0);
  if (n < 0) return -1;
  *reply_len = static_cast<size_t>(n);
  return 0;
}

int wpa_ctrl_pending(struct wpa_ctrl* ctrl) {
  if (ctrl == nullptr) return -1;
  // A zero time-out makes this a poll that returns at once.
  int ready = WaitReadable(ctrl->fd, 0);
  return ready < 0 ? -1 : ready > 0 ? 1 : 0;
}

int wpa_ctrl_get_fd(struct wpa_ctrl* ctrl) { return ctrl == nullptr ? -1 : ctrl->fd; }

void wpa_ctrl_cleanup(void) {}

}  // extern "C"
