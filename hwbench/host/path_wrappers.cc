// The program's file-system calls on the host: each absolute path is mapped under
// the root, and opens of simulated devices and scripted nodes go to the layer.
// Linked in with --wrap=<name> (see CMakeLists.txt).
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "device_table.h"
#include "node_table.h"
#include "phone_config.h"
#include "real_libc.h"
#include "root_path.h"
#include "shell_commands.h"
#include "sim_files.h"

namespace {

std::string Mapped(const char* path) { return host::MapPath(path ? path : ""); }

int FlagsOfMode(const char* mode) {
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return -1;
  }
  if (std::strchr(mode, '+')) flags = (flags & ~O_ACCMODE) | O_RDWR;
  if (std::strchr(mode, 'e')) flags |= O_CLOEXEC;
  return flags;
}

// A stdio stream over a layer descriptor, so stdio reads and writes reach its node.
ssize_t CookieRead(void* cookie, char* buf, size_t size) {
  return read(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buf, size);
}
ssize_t CookieWrite(void* cookie, const char* buf, size_t size) {
  return write(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buf, size);
}
int CookieSeek(void* cookie, off64_t* offset, int whence) {
  off_t result = lseek(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), *offset, whence);
  if (result < 0) return -1;
  *offset = result;
  return 0;
}
int CookieClose(void* cookie) { return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }

}  // namespace

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  if (path == nullptr) return __real_open(path, flags, mode);
  return host::OpenProgramPath(path, flags, mode);
}

int __wrap_creat(const char* path, mode_t mode) {
  return __wrap_open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

FILE* __wrap_fopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr || !host::IsSimulatedPath(path)) {
    return __real_fopen(Mapped(path).c_str(), mode);
  }
  int flags = FlagsOfMode(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = host::OpenProgramPath(path, flags, 0666);
  if (fd < 0) return nullptr;
  cookie_io_functions_t io = {CookieRead, CookieWrite, CookieSeek, CookieClose};
  FILE* stream = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, io);
  if (stream == nullptr) close(fd);
  return stream;
}

DIR* __wrap_opendir(const char* path) { return __real_opendir(Mapped(path).c_str()); }
int __wrap_stat(const char* path, struct stat* st) { return __real_stat(Mapped(path).c_str(), st); }
int __wrap_lstat(const char* path, struct stat* st) { return __real_lstat(Mapped(path).c_str(), st); }
int __wrap_access(const char* path, int mode) { return __real_access(Mapped(path).c_str(), mode); }
int __wrap_mkdir(const char* path, mode_t mode) { return __real_mkdir(Mapped(path).c_str(), mode); }
int __wrap_chmod(const char* path, mode_t mode) { return __real_chmod(Mapped(path).c_str(), mode); }
int __wrap_rename(const char* from, const char* to) {
  return __real_rename(Mapped(from).c_str(), Mapped(to).c_str());
}
int __wrap_remove(const char* path) { return __real_remove(Mapped(path).c_str()); }
int __wrap_unlink(const char* path) { return __real_unlink(Mapped(path).c_str()); }
int __wrap_truncate(const char* path, off_t length) {
  return __real_truncate(Mapped(path).c_str(), length);
}

// The simulated phone runs as root; ownership changes are kept only where the host
// allows them, and refusing them is not the program's concern.
int __wrap_chown(const char* path, uid_t owner, gid_t group) {
  if (__real_chown(Mapped(path).c_str(), owner, group) == 0) return 0;
  return errno == EPERM ? 0 : -1;
}

// A link target that names a place under the root reads as the program's path.
ssize_t __wrap_readlink(const char* path, char* buf, size_t size) {
  char target[4096];
  ssize_t n = __real_readlink(Mapped(path).c_str(), target, sizeof target - 1);
  if (n < 0) return n;
  target[n] = '\0';
  std::string program = host::UnmapPath(target);
  size_t copied = std::min(size, program.size());
  std::memcpy(buf, program.data(), copied);
  return static_cast<ssize_t>(copied);
}

void* __wrap_dlopen(const char* path, int flags) {
  if (path == nullptr) return __real_dlopen(path, flags);
  return __real_dlopen(Mapped(path).c_str(), flags);
}

// Mounts are recorded in <root>/.sim/mounts.log; "mount.fail = 1" in phone.conf
// makes them fail with ENODEV.
int __wrap_mount(const char* source, const char* target, const char* type, unsigned long flags,
                 const void*) {
  std::string line = std::string(source ? source : "") + "\t" + (target ? target : "") + "\t" +
                     (type ? type : "") + "\t" + std::to_string(flags) + "\n";
  host::AppendHostFile(host::SimPath("mounts.log"), line);
  if (host::PhoneConfig::Load().GetInt("mount.fail", 0) != 0) {
    errno = ENODEV;
    return -1;
  }
  return 0;
}

int __wrap_system(const char* command) { return host::RunShellCommand(command); }

// Flushing the host's file systems would only cost time; the root's files are
// already visible to every reader.
void __wrap_sync(void) {}

}  // extern "C"
