// Local sockets of the simulated phone: the socket `name` of any namespace is the
// Unix socket <root>/.sim/sockets/<name>, which the harness serves.
#include <cutils/sockets.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "real_libc.h"
#include "root_path.h"

extern "C" int socket_local_client(const char* name, int /*namespace_id*/, int type) {
  if (name == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::string path = host::SimPath("sockets/") + name;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path || std::strchr(name, '/') != nullptr) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int saved = errno;
    __real_close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}
