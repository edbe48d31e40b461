/*
 * Plays the NFC controller over a socket pair: the program holds one end and the node answers
 * through the other. An ioctl sets the mode; a write is logged and compared with the known frames
 * of that mode, and a match queues its reply at once or after a delay. The knobs are loaded afresh
 * for each write and ioctl, so a test can change the behaviour between calls. The mode has its own
 * lock, because calls may come from several threads.
 */
#include "sec_nfc_device.h"

#include <linux/sec_nfc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "node_table.h"
#include "open_node.h"
#include "phone_config.h"
#include "real_libc.h"
#include "root_path.h"
#include "sim_files.h"

namespace host {
namespace {

// The frames the device answers, the mode each belongs to, its reply knob and
// the reply a working controller gives.
struct KnownFrame {
  const char* name;
  std::vector<uint8_t> frame;
  unsigned mode;
  const char* knob;
  const char* reply;
};

const KnownFrame kFrames[] = {
    {"get-info", {0x00, 0x01, 0x00, 0x00}, SEC_NFC_MODE_BOOTLOADER, "sec_nfc.bootloader",
     "81 00 0E 00 81 02 01 00 00 01 00 10 00 00 00 00 00 00"},
    {"reset", {0x20, 0x00, 0x01, 0x01}, SEC_NFC_MODE_NCI, "sec_nfc.reset", "40 00 03 00 11 01"},
    // Firmware 1.2.266 in bytes 19..21.
    {"init", {0x20, 0x01, 0x00}, SEC_NFC_MODE_NCI, "sec_nfc.init",
     "40 01 14 00 03 1E 03 00 03 01 02 03 08 00 00 FF 04 01 00 12 01 0A 00"},
};

void Log(const std::string& line) { AppendHostFile(SimPath("sec_nfc.log"), line + "\n"); }

// What the device side of the pair holds; replies written late keep it alive.
struct DeviceEnd {
  int fd = -1;
  // Runs when the node and the last waiting reply thread have let go, so the number cannot be
  // reused under a pending send.
  ~DeviceEnd() {
    if (fd >= 0) __real_close(fd);
  }
};

// A reply to a program that closed the device meanwhile is dropped, without a
// SIGPIPE.
void Send(const DeviceEnd& end, const std::vector<uint8_t>& data) {
  send(end.fd, data.data(), data.size(), MSG_NOSIGNAL);
}

class SecNfcNode : public OpenNode {
 public:
  explicit SecNfcNode(std::shared_ptr<DeviceEnd> end) : end_(std::move(end)) {}

  std::optional<ssize_t> Read(int fd, void* buf, size_t count) override {
    Log("read " + std::to_string(count));
    // The request is logged before this call, so a read that blocks is already in the log. The
    // unwrapped read is needed because the wrapper would hand the call back to this node.
    return __real_read(fd, buf, count);
  }

  std::optional<ssize_t> Write(int, const void* buf, size_t count) override {
    const uint8_t* bytes = static_cast<const uint8_t*>(buf);
    Log("write " + HexBytes(bytes, count));
    PhoneConfig config = PhoneConfig::Load();
    // This knob replaces the whole exchange: 3 reports a short write and -1 fails with EIO, and in
    // either case no frame is matched and no reply is sent.
    if (config.Has("sec_nfc.write")) {
      long result = config.GetInt("sec_nfc.write", 0);
      if (result < 0) errno = EIO;
      return result;
    }
    unsigned mode;
    {
      std::lock_guard<std::mutex> hold(lock_);
      mode = mode_;
    }
    for (const KnownFrame& known : kFrames) {
      // The sizes are compared first, so memcmp stays within both buffers.
      if (known.mode != mode || known.frame.size() != count ||
          std::memcmp(known.frame.data(), bytes, count) != 0)
        continue;
      std::string reply = config.Get(known.knob, known.reply);
      // A silent or malformed reply leaves the write successful with its full count; the program
      // just gets nothing to read.
      if (reply == "silent") break;
      std::optional<std::vector<uint8_t>> data = ParseHexBytes(reply);
      if (!data) break;
      Reply(std::move(*data), config.GetInt("sec_nfc.delay_ms", 0));
      break;
    }
    return static_cast<ssize_t>(count);
  }

  int Ioctl(int, unsigned long request, void* arg) override {
    unsigned long value = reinterpret_cast<uintptr_t>(arg);
    unsigned number = _IOC_NR(request);
    Log("ioctl " + std::to_string(number) + " " + std::to_string(value));
    if (_IOC_TYPE(request) != SEC_NFC_MAGIC) {
      errno = ENOTTY;
      return -1;
    }
    long result = PhoneConfig::Load().GetInt("sec_nfc.ioctl." + std::to_string(number), 0);
    // A negative knob returns before the mode is stored, so a failed request leaves the old mode
    // in force. A positive one becomes the result and the mode still changes.
    if (result < 0) {
      errno = EIO;
      return static_cast<int>(result);
    }
    if (number == _IOC_NR(SEC_NFC_SET_MODE)) {
      std::lock_guard<std::mutex> hold(lock_);
      mode_ = static_cast<unsigned>(value);
    }
    return static_cast<int>(result);
  }

 private:
  // Sends a reply now, or after `delay_ms` of program time from a thread of its own.
  void Reply(std::vector<uint8_t> data, long delay_ms) {
    if (delay_ms <= 0) {
      // Sent before the write returns, so a read straight after it finds the reply waiting.
      Send(*end_, data);
      return;
    }
    std::thread([end = end_, data = std::move(data), delay_ms] {
      usleep(static_cast<useconds_t>(delay_ms) * 1000);  // the program's clock
      Send(*end, data);
    }).detach();
  }

  std::shared_ptr<DeviceEnd> end_;
  std::mutex lock_;
  unsigned mode_ = 0;
};

}  // namespace

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  // strtoul needs a terminated string, which a string_view does not promise.
  std::string words(text);
  for (char* cursor = words.data();;) {
    cursor += std::strspn(cursor, " \t");
    if (*cursor == '\0') break;
    char* end = nullptr;
    unsigned long value = std::strtoul(cursor, &end, 16);
    // Each word must be wholly hex and fit one byte: "0E" gives 14, while "100" is too large and
    // "8G" stops at the G, and either refuses the whole text. Blank text is valid and gives no
    // bytes.
    if (end == cursor || value > 0xFF || (*end != '\0' && *end != ' ' && *end != '\t'))
      return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(value));
    cursor = end;
  }
  return bytes;
}

std::string HexBytes(const uint8_t* data, size_t len) {
  std::string text;
  // Room for a space, two digits and the terminator.
  char byte[4];
  for (size_t i = 0; i < len; i++) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", data[i]);
    text += byte;
  }
  return text;
}

int OpenSecNfcDevice(std::string_view, const std::string&, int, mode_t) {
  int fds[2];
  // SOCK_SEQPACKET keeps message boundaries, so two queued replies are never joined in one read.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return -1;
  auto end = std::make_shared<DeviceEnd>();
  end->fd = fds[1];
  RegisterNode(fds[0], std::make_shared<SecNfcNode>(std::move(end)));
  return fds[0];
}

}  // namespace host
