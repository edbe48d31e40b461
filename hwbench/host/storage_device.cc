/*
 * Opens a real file and registers a StorageFileNode for its descriptor, whose Read and Write pass
 * through to the host file unless a configured fault alters them. A failed open registers nothing.
 */
#include "storage_device.h"

#include <fcntl.h>

#include <memory>

#include "node_table.h"
#include "open_node.h"
#include "phone_config.h"
#include "real_libc.h"

namespace host {
namespace {

class StorageFileNode : public OpenNode {
 public:
  std::optional<ssize_t> Read(int fd, void* buf, size_t count) override {
    ssize_t got = __real_read(fd, buf, count);
    // Only a read that returned data has a first byte to invert: 0x41 becomes 0xBE.
    if (got > 0 && PhoneConfig::Load().GetInt("storage.corrupt_read", 0) != 0) {
      unsigned char* bytes = static_cast<unsigned char*>(buf);
      bytes[0] = static_cast<unsigned char>(~bytes[0]);
    }
    return got;
  }

  std::optional<ssize_t> Write(int fd, const void* buf, size_t count) override {
    // A one-byte write is left whole, since halving it would give zero. Five bytes become two, and
    // the caller sees that count.
    if (count > 1 && PhoneConfig::Load().GetInt("storage.short_write", 0) != 0) count /= 2;
    return __real_write(fd, buf, count);
  }
};

}  // namespace

int OpenStorageFile(std::string_view, const std::string& host_path, int flags, mode_t mode) {
  int fd = __real_open(host_path.c_str(), flags, mode);
  if (fd < 0) return fd;
  RegisterNode(fd, std::make_shared<StorageFileNode>());
  return fd;
}

}  // namespace host
