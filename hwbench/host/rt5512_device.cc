/*
 * Plays the device over a pipe: the program holds the read end and the node keeps the write end,
 * so reads run on the host unchanged and block until an answer arrives. Writes never enter the
 * pipe; the node interprets them as commands or firmware and may start a detached thread that
 * answers later. That thread shares the answer line with the node, and the line's mutex settles
 * the race between a late answer and the close.
 */
#include "rt5512_device.h"

#include <fcntl.h>
#include <linux/rt5512.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>

#include "node_table.h"
#include "open_node.h"
#include "phone_config.h"
#include "real_libc.h"
#include "root_path.h"
#include "sim_files.h"
#include "virtual_clock.h"

namespace host {
namespace {

constexpr long kDefaultAnswerDelayMs = 1000;
constexpr long kSilent = -1;
constexpr long kNanosPerMilli = 1000000;

void Log(const std::string& line) { AppendHostFile(SimPath("rt5512.log"), line + "\n"); }

// The write end of the descriptor's pipe: answers go in there, from the
// device's own threads, until the program closes the descriptor.
struct AnswerLine {
  std::mutex mutex;
  int fd = -1;

  void Send(unsigned char byte) {
    std::lock_guard<std::mutex> lock(mutex);
    // After Close the number is -1, so a late answer is dropped instead of going to whatever the
    // host has since opened under the old number.
    if (fd >= 0) {
      ssize_t ignored = __real_write(fd, &byte, 1);
      (void)ignored;
    }
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex);
    if (fd >= 0) __real_close(fd);
    fd = -1;
  }
};

class Rt5512Node : public OpenNode {
 public:
  explicit Rt5512Node(int answer_fd) : line_(std::make_shared<AnswerLine>()) {
    line_->fd = answer_fd;
  }

  std::optional<ssize_t> Write(int, const void* buf, size_t count) override {
    PhoneConfig config = PhoneConfig::Load();
    if (config.GetInt("rt5512.write_fail", 0) != 0) {
      errno = EIO;
      return -1;
    }
    const char* bytes = static_cast<const char*>(buf);
    // Only a single byte can be a command; anything else counts as firmware.
    if (count == 1 && (bytes[0] == RT5512_CMD_OFF || bytes[0] == RT5512_CMD_START)) {
      Log(std::string("write ") + bytes[0]);
      if (bytes[0] == RT5512_CMD_START) Answer(config);
      return 1;
    }
    // Halved before logging, so the log shows the count the program gets back: 5 bytes become 2.
    if (config.GetInt("rt5512.firmware_short", 0) != 0) count /= 2;
    Log("firmware " + std::to_string(count));
    return static_cast<ssize_t>(count);
  }

  int Ioctl(int fd, unsigned long request, void* arg) override {
    if (request != RT5512_STOP_RECOGNITION) return OpenNode::Ioctl(fd, request, arg);
    Log("ioctl 2 " + std::to_string(reinterpret_cast<uintptr_t>(arg)));
    if (PhoneConfig::Load().GetInt("rt5512.stop_silent", 0) == 0) line_->Send(RT5512_STOPPED);
    return 0;
  }

  void Close(int) override { line_->Close(); }

 private:
  // The recognition's answer, after the configured program time.
  void Answer(const PhoneConfig& config) {
    long answer = config.GetInt("rt5512.answer", RT5512_WAKE_UP);
    if (answer == kSilent) return;
    long delay_ms = config.GetInt("rt5512.answer_delay_ms", kDefaultAnswerDelayMs);
    timespec wait = RealDuration(FromNanos(delay_ms * kNanosPerMilli));
    // The thread holds the line and not the node, which may be destroyed during the wait.
    std::shared_ptr<AnswerLine> line = line_;
    std::thread([line, wait, answer] {
      __real_nanosleep(&wait, nullptr);
      line->Send(static_cast<unsigned char>(answer));
    }).detach();
  }

  std::shared_ptr<AnswerLine> line_;
};

}  // namespace

int OpenRt5512(std::string_view, const std::string&, int flags, mode_t) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | (flags & O_NONBLOCK)) != 0) return -1;
  RegisterNode(fds[0], std::make_shared<Rt5512Node>(fds[1]));
  return fds[0];
}

}  // namespace host
