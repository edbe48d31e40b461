#include "input_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "node_table.h"
#include "open_node.h"
#include "phone_config.h"
#include "real_libc.h"
#include "root_path.h"
#include "sim_files.h"
#include "virtual_clock.h"

namespace host {
namespace {

// One device: the write ends of its readers' pipes and the feeder thread.
class InputDevice {
 public:
  explicit InputDevice(int number) : number_(number) {}

  void AddReader(int write_fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    readers_.insert(write_fd);
    PublishReaderCount();
    if (feed_fd_ < 0) {
      // Opened here, before the program's open returns: events that the harness
      // writes from then on wait in the FIFO even if no feeder read them yet.
      // Read-write, so the FIFO never reports end of data when a writer goes.
      std::string fifo = SimPath("input/event" + std::to_string(number_));
      feed_fd_ = __real_open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      if (feed_fd_ >= 0) std::thread([this] { Feed(); }).detach();
    }
  }

  // Erasing and closing under the lock that Feed holds while writing keeps an event from going to
  // a closed descriptor number that another open has since reused.
  void RemoveReader(int write_fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    readers_.erase(write_fd);
    __real_close(write_fd);
    PublishReaderCount();
  }

  int number() const { return number_; }

  void CountRead(ssize_t bytes) {
    events_read_ += bytes / static_cast<ssize_t>(sizeof(input_event));
  }
  long events_read() const { return events_read_; }

 private:
  void PublishReaderCount() {
    // Runs with mutex_ held, so counts reach the file in the order in which the set changed.
    WriteHostFile(SimPath("input/event" + std::to_string(number_) + ".readers"),
                  std::to_string(readers_.size()) + "\n");
  }

  // Reads the feed FIFO for ever and hands each event to every reader.
  void Feed() {
    int fd = feed_fd_;
    input_event event;
    for (;;) {
      ssize_t n = __real_read(fd, &event, sizeof event);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // A partial event is dropped, not joined to the next read, so the harness must write each
      // event whole, in one write.
      if (static_cast<size_t>(n) != sizeof event) continue;
      if (event.input_event_sec == 0 && event.input_event_usec == 0) {
        timespec now = VirtualNow(CLOCK_REALTIME);
        event.input_event_sec = now.tv_sec;
        event.input_event_usec = now.tv_nsec / 1000;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      // A reader that does not keep up loses events, as with a full evdev buffer.
      for (int reader : readers_) {
        // The write end is non-blocking, so a full pipe fails at once and does not stall the other
        // readers while the lock is held.
        ssize_t ignored = __real_write(reader, &event, sizeof event);
        (void)ignored;
      }
    }
    __real_close(fd);
  }

  const int number_;
  std::mutex mutex_;
  std::set<int> readers_;
  int feed_fd_ = -1;
  std::atomic<long> events_read_{0};
};

// Devices by their feed FIFO, so each root (tests change it) has its own.
InputDevice& DeviceNumber(int number) {
  static std::mutex mutex;
  // Allocated and never freed, so the devices outlive static destruction while their detached
  // feeders still run.
  static auto* devices = new std::map<std::string, std::unique_ptr<InputDevice>>;
  std::lock_guard<std::mutex> lock(mutex);
  auto& device = (*devices)[SimPath("input/event" + std::to_string(number))];
  if (!device) device = std::make_unique<InputDevice>(number);
  return *device;
}

// Code 114 sets bit 2 of byte 14. Negative codes and codes beyond the caller's buffer are skipped.
void SetBit(unsigned char* bits, size_t size, long bit) {
  if (bit >= 0 && static_cast<size_t>(bit / 8) < size) bits[bit / 8] |= 1u << (bit % 8);
}

class InputNode : public OpenNode {
 public:
  InputNode(InputDevice& device, int write_fd) : device_(device), write_fd_(write_fd) {}

  int Ioctl(int fd, unsigned long request, void* arg) override {
    PhoneConfig config = PhoneConfig::Load();
    std::string key = "input." + std::to_string(device_.number()) + ".";
    unsigned type = _IOC_TYPE(request), nr = _IOC_NR(request);
    size_t size = _IOC_SIZE(request);
    if (type == 'E' && nr == _IOC_NR(EVIOCGNAME(0))) {
      std::string name = config.Get(key + "name", "unknown");
      // The count includes the terminator: "touch-panel" needs 12 bytes, and an 8-byte buffer gets
      // "touch-p" and a null.
      size_t n = std::min(size, name.size() + 1);
      std::memcpy(arg, name.c_str(), n);
      if (n > 0) static_cast<char*>(arg)[n - 1] = '\0';
      return static_cast<int>(n);
    }
    // Axis 53 arrives as request number 0x75 (0x40 + 53). An axis without two configured values
    // still succeeds, with a range of zeros.
    if (type == 'E' && nr >= 0x40 && nr < 0x40 + ABS_CNT && size == sizeof(input_absinfo)) {
      input_absinfo info{};
      std::vector<long> range = config.GetInts(key + "abs." + std::to_string(nr - 0x40));
      if (range.size() >= 2) {
        info.minimum = static_cast<int>(range[0]);
        info.maximum = static_cast<int>(range[1]);
      }
      std::memcpy(arg, &info, sizeof info);
      return 0;
    }
    if (type == 'E' && nr >= 0x20 && nr < 0x20 + EV_CNT) {
      std::memset(arg, 0, size);
      FillBits(config, key, nr - 0x20, static_cast<unsigned char*>(arg), size);
      return static_cast<int>(size);
    }
    return OpenNode::Ioctl(fd, request, arg);
  }

  std::optional<ssize_t> Read(int fd, void* buf, size_t count) override {
    ssize_t n = __real_read(fd, buf, count);
    if (n > 0) device_.CountRead(n);
    return n;
  }

  void Close(int) override { device_.RemoveReader(write_fd_); }

 private:
  static std::vector<long> AbsAxes(const PhoneConfig& config, const std::string& key) {
    std::vector<long> axes;
    for (long axis = 0; axis < ABS_CNT; ++axis) {
      if (config.Has(key + "abs." + std::to_string(axis))) axes.push_back(axis);
    }
    return axes;
  }

  // With keys = 114,115,116 and nothing else configured, event type 0 yields the bits EV_SYN and
  // EV_KEY, and EV_KEY yields bits 114 to 116. Other types leave the zeroed buffer as it is.
  static void FillBits(const PhoneConfig& config, const std::string& key, unsigned ev,
                       unsigned char* bits, size_t size) {
    std::vector<long> keys = config.GetInts(key + "keys");
    std::vector<long> rel = config.GetInts(key + "rel");
    std::vector<long> sw = config.GetInts(key + "switches");
    std::vector<long> abs = AbsAxes(config, key);
    std::vector<long> codes;
    if (ev == 0) {
      codes.push_back(EV_SYN);
      if (!keys.empty()) codes.push_back(EV_KEY);
      if (!rel.empty()) codes.push_back(EV_REL);
      if (!abs.empty()) codes.push_back(EV_ABS);
      if (!sw.empty()) codes.push_back(EV_SW);
    } else if (ev == EV_KEY) {
      codes = keys;
    } else if (ev == EV_REL) {
      codes = rel;
    } else if (ev == EV_ABS) {
      codes = abs;
    } else if (ev == EV_SW) {
      codes = sw;
    }
    for (long code : codes) SetBit(bits, size, code);
  }

  InputDevice& device_;
  int write_fd_;
};

}  // namespace

int OpenInputDevice(std::string_view program_path, const std::string&, int flags, mode_t) {
  std::string digits(program_path.substr(std::string_view("/dev/input/event").size()));
  char* end = nullptr;
  long number = std::strtol(digits.c_str(), &end, 10);
  // "event3" gives 3; a missing number or trailing text, as in "event3a", is reported as a device
  // that does not exist.
  if (digits.empty() || *end != '\0' || number < 0) {
    errno = ENOENT;
    return -1;
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
  if (flags & O_NONBLOCK) fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  InputDevice& device = DeviceNumber(static_cast<int>(number));
  // Registered before AddReader publishes the new count, so a harness that sees the count rise
  // finds the ioctl handler in place.
  RegisterNode(pipe_fds[0], std::make_shared<InputNode>(device, pipe_fds[1]));
  device.AddReader(pipe_fds[1]);
  return pipe_fds[0];
}

long InputEventsRead(int number) { return DeviceNumber(number).events_read(); }

}  // namespace host
