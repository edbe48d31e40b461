// One open descriptor of a simulated device or scripted node. The layer's wrappers
// of read, write, ioctl, mmap and close hand the calls on a registered descriptor
// to its OpenNode; a node overrides only what its device does differently from the
// host file or pipe behind the descriptor.
#pragma once

#include <sys/types.h>

#include <optional>

namespace host {

class OpenNode {
 public:
  virtual ~OpenNode() = default;

  // Each returns nothing to let the host call go ahead on the descriptor.
  virtual std::optional<ssize_t> Read(int /*fd*/, void* /*buf*/, size_t /*count*/) {
    return std::nullopt;
  }
  virtual std::optional<ssize_t> Write(int /*fd*/, const void* /*buf*/, size_t /*count*/) {
    return std::nullopt;
  }
  // A device answers its requests here; the default refuses every request (ENOTTY).
  virtual int Ioctl(int fd, unsigned long request, void* arg);
  virtual std::optional<void*> Mmap(void* /*addr*/, size_t /*length*/, int /*prot*/,
                                    int /*flags*/, int /*fd*/, off_t /*offset*/) {
    return std::nullopt;
  }
  // Called before the descriptor is closed.
  virtual void Close(int /*fd*/) {}
};

}  // namespace host
