// The program's descriptor calls on the host: a descriptor of a simulated node goes
// to its OpenNode, every other one to the host.
#include <stdarg.h>
#include <sys/mman.h>
#include <unistd.h>

#include "node_table.h"
#include "real_libc.h"

extern "C" {

ssize_t __wrap_read(int fd, void* buf, size_t count) {
  if (auto node = host::FindNode(fd)) {
    if (auto result = node->Read(fd, buf, count)) return *result;
  }
  return __real_read(fd, buf, count);
}

ssize_t __wrap_write(int fd, const void* buf, size_t count) {
  if (auto node = host::FindNode(fd)) {
    if (auto result = node->Write(fd, buf, count)) return *result;
  }
  return __real_write(fd, buf, count);
}

int __wrap_close(int fd) {
  if (auto node = host::ReleaseNode(fd)) node->Close(fd);
  return __real_close(fd);
}

int __wrap_ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (auto node = host::FindNode(fd)) return node->Ioctl(fd, request, arg);
  return __real_ioctl(fd, request, arg);
}

void* __wrap_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  if (auto node = host::FindNode(fd)) {
    if (auto result = node->Mmap(addr, length, prot, flags, fd, offset)) return *result;
  }
  return __real_mmap(addr, length, prot, flags, fd, offset);
}

}  // extern "C"
