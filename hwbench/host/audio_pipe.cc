/*
 * Stands in for the reader of a control pipe: it gathers what the program writes on one open and
 * logs it as one record on close. The knobs are read when the node is created, so each open starts
 * with its own EAGAIN count.
 */
#include "audio_pipe.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>

#include "node_table.h"
#include "open_node.h"
#include "phone_config.h"
#include "real_libc.h"
#include "root_path.h"
#include "sim_files.h"

namespace host {
namespace {

class AudioPipeNode : public OpenNode {
 public:
  explicit AudioPipeNode(std::string program_path) : program_path_(std::move(program_path)) {
    PhoneConfig config = PhoneConfig::Load();
    eagain_left_ = config.GetInt("audio_pipe.eagain", 0);
    fail_ = config.GetInt("audio_pipe.fail", 0) != 0;
    chunk_ = config.GetInt("audio_pipe.chunk", 0);
  }

  // The bytes never reach the FIFO: the node is the audio service's reader.
  std::optional<ssize_t> Write(int, const void* buf, size_t count) override {
    // The EAGAIN count runs out first, then the permanent failure applies, and last the size
    // limit.
    if (eagain_left_ > 0) {
      --eagain_left_;
      errno = EAGAIN;
      return -1;
    }
    if (fail_) {
      errno = EIO;
      return -1;
    }
    // With chunk 4, a write of 10 bytes stores 4 and returns 4; the caller must send the rest.
    if (chunk_ > 0 && count > static_cast<size_t>(chunk_)) count = static_cast<size_t>(chunk_);
    received_.append(static_cast<const char*>(buf), count);
    return static_cast<ssize_t>(count);
  }

  void Close(int) override {
    if (!received_.empty()) {
      AppendHostFile(SimPath("audio_ctrl.log"), program_path_ + "\t" + received_ + "\n");
    }
  }

 private:
  std::string program_path_;
  std::string received_;
  long eagain_left_ = 0;
  bool fail_ = false;
  long chunk_ = 0;
};

}  // namespace

// Of the caller's flags just O_CLOEXEC is kept.
int OpenAudioPipe(std::string_view program_path, const std::string& host_path, int flags, mode_t) {
  // Read-write, so that opening the FIFO does not need a reader.
  int fd = __real_open(host_path.c_str(), O_RDWR | O_NONBLOCK | (flags & O_CLOEXEC));
  if (fd < 0) return -1;
  RegisterNode(fd, std::make_shared<AudioPipeNode>(std::string(program_path)));
  return fd;
}

}  // namespace host
