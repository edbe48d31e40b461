/*
 * Emulates the ADF display nodes of a phone: device, interface and overlay engine. OpenAdfNode
 * recognises the path, opens the backing file and registers an AdfNode for the descriptor, whose
 * Ioctl then answers requests according to the kind of node. Settings are read afresh from the
 * phone's config at each request, while attachment and buffer count live in an AdfState that a
 * device's nodes share. Pixels travel through memfd buffers: Allocate creates one, the client
 * draws into it, and Post maps it and hands it to the panel.
 */
#include "adf_device.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <video/adf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "node_table.h"
#include "open_node.h"
#include "panel.h"
#include "phone_config.h"
#include "real_libc.h"
#include "root_path.h"

namespace host {
namespace {

constexpr int kRefreshRate = 60;
constexpr int kPitchAlignment = 64;

// State shared by the three nodes of one device, kept per root.
struct AdfState {
  bool attached = false;
  // Goes up with each buffer handed out and is not lowered when a buffer is closed, so max_buffers
  // limits the total for a device under one root.
  int buffers_allocated = 0;
  // Tells a new entry from one that was detached later. Without it the configured attachment would
  // come back at the next request after a detach.
  bool loaded = false;
};

// Keyed by root and device number, so a test that switches to a new root starts with fresh state.
// The mutex covers the look-up and first load. The reference stays valid afterwards because a
// std::map does not move its entries on insertion.
AdfState& StateOf(unsigned device) {
  static std::mutex mutex;
  static auto* states = new std::map<std::string, AdfState>;
  std::lock_guard<std::mutex> lock(mutex);
  AdfState& state = (*states)[Root() + "#" + std::to_string(device)];
  if (!state.loaded) {
    state.loaded = true;
    state.attached = PhoneConfig::Load().GetInt("adf." + std::to_string(device) + ".attached", 0);
  }
  return state;
}

// 0 marks text that is not exactly four characters long, and Formats leaves such entries out.
__u32 FourCc(const std::string& text) {
  if (text.size() != 4) return 0;
  return ADF_FOURCC(text[0], text[1], text[2], text[3]);
}

std::vector<__u32> Formats(const PhoneConfig& config, const std::string& key) {
  std::vector<__u32> formats;
  std::string list = config.Get(key + "formats", "RX24");
  size_t start = 0;
  // For "RG16,RX24" the first pass takes characters 0 to 3 and moves start to 5. The second finds
  // no comma, so the end becomes the size, 9, and start = 10 ends the loop. Spaces are not
  // trimmed: " RX24" has five characters and is dropped.
  while (start <= list.size()) {
    size_t comma = std::min(list.find(',', start), list.size());
    if (__u32 code = FourCc(list.substr(start, comma - start))) formats.push_back(code);
    start = comma + 1;
  }
  return formats;
}

// 0 means a format the emulation cannot show, which Allocate and Post turn into EINVAL.
int PixelBytes(__u32 format) {
  if (format == DRM_FORMAT_RGBX8888) return 4;
  if (format == DRM_FORMAT_RGB565) return 2;
  return 0;
}

// Copies `have` items into the caller's array of `*count` and reports `have`.
template <typename T>
void FillArray(const std::vector<T>& have, size_t* count, T* out) {
  // On entry *count is the caller's capacity, so it must be read before it is overwritten below.
  // With four items and room for one, one is copied and 4 is reported. A null array asks for the
  // count alone.
  if (out != nullptr) std::copy_n(have.begin(), std::min(*count, have.size()), out);
  *count = have.size();
}

// `list` with `extra` more copies of its last entry.
template <typename T>
std::vector<T> Grown(std::vector<T> list, size_t extra) {
  // An empty list stays empty, so a detached device reports no attachments whatever the growth.
  if (!list.empty()) list.insert(list.end(), extra, list.back());
  return list;
}

enum class NodeKind { kDevice, kInterface, kEngine };

// Made anew for each successful open. Descriptors of one device share its AdfState but count their
// data answers separately.
class AdfNode : public OpenNode {
 public:
  AdfNode(NodeKind kind, unsigned device) : kind_(kind), device_(device) {}

  // Follows the system call's convention: 0 on success, -1 with errno set on failure. A request
  // that does not belong to this kind of node, such as ADF_ATTACH on an interface, goes on to the
  // base class.
  int Ioctl(int fd, unsigned long request, void* arg) override {
    PhoneConfig config = PhoneConfig::Load();
    std::string key = "adf." + std::to_string(device_) + ".";
    AdfState& state = StateOf(device_);
    if (request == ADF_GET_DEVICE_DATA || request == ADF_GET_INTERFACE_DATA ||
        request == ADF_GET_OVERLAY_ENGINE_DATA) {
      // A device whose lists grow between answers (adf.D.data_growth).
      extra_ = static_cast<size_t>(data_answers_++) *
               static_cast<size_t>(config.GetInt(key + "data_growth", 0));
    }
    if (kind_ == NodeKind::kDevice && request == ADF_GET_DEVICE_DATA) {
      return DeviceData(state, static_cast<adf_device_data*>(arg));
    }
    if (kind_ == NodeKind::kDevice && (request == ADF_ATTACH || request == ADF_DETACH)) {
      return Attach(state, request == ADF_ATTACH, *static_cast<adf_attachment_config*>(arg));
    }
    if (kind_ == NodeKind::kInterface && request == ADF_GET_INTERFACE_DATA) {
      return InterfaceData(config, key, static_cast<adf_interface_data*>(arg));
    }
    if (kind_ == NodeKind::kInterface && request == ADF_BLANK) {
      // The argument is the DPMS state itself, not a pointer to it. Every state other than on
      // blanks the panel.
      SetPanelBlanked(reinterpret_cast<uintptr_t>(arg) != DRM_MODE_DPMS_ON);
      return 0;
    }
    if (kind_ == NodeKind::kInterface && request == ADF_SIMPLE_BUFFER_ALLOC) {
      return Allocate(config, key, state, static_cast<adf_simple_buffer_alloc*>(arg));
    }
    if (kind_ == NodeKind::kInterface && request == ADF_SIMPLE_POST_CONFIG) {
      return Post(static_cast<adf_simple_post_config*>(arg));
    }
    if (kind_ == NodeKind::kEngine && request == ADF_GET_OVERLAY_ENGINE_DATA) {
      auto* data = static_cast<adf_overlay_engine_data*>(arg);
      std::snprintf(data->name, sizeof data->name, "qvtc-overlay%u", device_);
      FillArray(Grown(Formats(config, key), extra_), &data->n_supported_formats,
                data->supported_formats);
      data->custom_data_size = 0;
      return 0;
    }
    return OpenNode::Ioctl(fd, request, arg);
  }

 private:
  int DeviceData(const AdfState& state, adf_device_data* data) const {
    std::snprintf(data->name, sizeof data->name, "qvtc-adf%u", device_);
    // Engine 0 on interface 0 is the one pair the device allows, and Attach accepts no other.
    std::vector<adf_attachment_config> allowed = {{0, 0}};
    std::vector<adf_attachment_config> current;
    if (state.attached) current = allowed;
    FillArray(Grown(current, extra_), &data->n_attachments, data->attachments);
    FillArray(Grown(allowed, extra_), &data->n_allowed_attachments, data->allowed_attachments);
    data->custom_data_size = 0;
    return 0;
  }

  static int Attach(AdfState& state, bool attach, const adf_attachment_config& config) {
    if (config.overlay_engine != 0 || config.interface != 0) {
      errno = EINVAL;
      return -1;
    }
    // Only a repeated attach is an error. Detaching a device that is not attached succeeds and
    // changes nothing.
    if (attach && state.attached) {
      errno = EALREADY;
      return -1;
    }
    state.attached = attach;
    return 0;
  }

  int InterfaceData(const PhoneConfig& config, const std::string& key,
                    adf_interface_data* data) const {
    std::snprintf(data->name, sizeof data->name, "qvtc-dsi%u", device_);
    data->type = 0;
    data->id = 0;
    // Primary unless configured otherwise; a value without that bit makes a device that a search
    // for a primary interface passes over.
    data->flags = static_cast<__u32>(config.GetInt(key + "interface_flags", ADF_INTF_FLAG_PRIMARY));
    data->dpms_state = DRM_MODE_DPMS_ON;
    data->hotplug_detect = 1;
    drm_mode_modeinfo mode{};
    mode.hdisplay = static_cast<__u16>(config.GetInt("display.width", 720));
    mode.vdisplay = static_cast<__u16>(config.GetInt("display.height", 1440));
    mode.vrefresh = kRefreshRate;
    std::snprintf(mode.name, sizeof mode.name, "%ux%u", mode.hdisplay, mode.vdisplay);
    data->current_mode = mode;
    FillArray(Grown(std::vector<drm_mode_modeinfo>{mode}, extra_), &data->n_available_modes,
              data->available_modes);
    data->custom_data_size = 0;
    return 0;
  }

  static int Allocate(const PhoneConfig& config, const std::string& key, AdfState& state,
                      adf_simple_buffer_alloc* request) {
    int bytes = PixelBytes(request->format);
    // Checked before the buffer limit, so a malformed request gets EINVAL even when no buffers are
    // left.
    if (bytes == 0 || request->w == 0 || request->h == 0) {
      errno = EINVAL;
      return -1;
    }
    if (state.buffers_allocated >= config.GetInt(key + "max_buffers", 2)) {
      errno = ENOMEM;
      return -1;
    }
    // Rounds a row up to a multiple of 64 bytes: 100 pixels of 4 bytes are 400, and (400 + 63) /
    // 64 = 7 gives 448. A row of 2880 bytes stays as it is.
    __u32 aligned = (request->w * bytes + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
    // A faulty device may report a pitch shorter than a row: its buffer is that small.
    __u32 pitch = static_cast<__u32>(config.GetInt(key + "pitch", aligned));
    int fd = memfd_create("adf-buffer", MFD_CLOEXEC);
    if (fd < 0) return -1;
    // The file is exactly pitch x height bytes long. The cast comes first so that the product is
    // computed in off_t.
    if (ftruncate(fd, static_cast<off_t>(pitch) * request->h) != 0) {
      __real_close(fd);
      // Set after the close, which could otherwise leave its own errno behind.
      errno = ENOMEM;
      return -1;
    }
    // Counted only once the memory exists, so a failed attempt does not use up the limit. The
    // descriptor now belongs to the caller.
    ++state.buffers_allocated;
    request->fd = fd;
    request->offset = 0;
    request->pitch = pitch;
    return 0;
  }

  // Shows a buffer straight away. The fence it returns is an eventfd that starts at 1, so a client
  // polling it for reading does not wait.
  static int Post(adf_simple_post_config* post) {
    const adf_buffer_config& buf = post->buf;
    int bytes = PixelBytes(buf.format);
    // The pitch must hold a whole row: 480 pixels of 4 bytes need 1920, so a pitch of 1856 is
    // turned down.
    if (buf.n_planes != 1 || bytes == 0 || buf.pitch[0] < buf.w * bytes) {
      errno = EINVAL;
      return -1;
    }
    size_t size = static_cast<size_t>(buf.pitch[0]) * buf.h;
    // The mapping holds its own reference to the memory, so the client may close its descriptor
    // afterwards. Being shared, it also shows what is drawn into the buffer later.
    void* data = __real_mmap(nullptr, size, PROT_READ, MAP_SHARED, buf.fd[0], buf.offset[0]);
    if (data == MAP_FAILED) return -1;
    Scanout scanout;
    scanout.data = static_cast<const uint8_t*>(data);
    scanout.width = static_cast<int>(buf.w);
    scanout.height = static_cast<int>(buf.h);
    scanout.stride = static_cast<int>(buf.pitch[0]);
    scanout.format = bytes == 2 ? PixelFormat::kRgb565 : PixelFormat::kRgbx8888;
    // Unmaps when the last copy of the scanout's pointer is gone. The size is captured because
    // munmap needs it.
    scanout.keep_alive = std::shared_ptr<const void>(data, [size](const void* p) {
      munmap(const_cast<void*>(p), size);
    });
    ShowScanout(std::move(scanout));
    // The release fence: the caller closes it.
    post->complete_fence = eventfd(1, EFD_CLOEXEC);
    return 0;
  }

  NodeKind kind_;
  unsigned device_;
  int data_answers_ = 0;  // data requests answered on this descriptor
  size_t extra_ = 0;      // entries each list of this answer has past its own
};

}  // namespace

int OpenAdfNode(std::string_view program_path, const std::string& host_path, int flags,
                mode_t mode) {
  std::string path(program_path);
  unsigned device = 0, index = 0;
  // Catches characters after the number. "/dev/adf0" converts one field and matches, while
  // "/dev/adf0x" converts two and does not.
  char tail = 0;
  NodeKind kind;
  if (std::sscanf(path.c_str(), "/dev/adf-interface%u.%u%c", &device, &index, &tail) == 2) {
    kind = NodeKind::kInterface;
  } else if (std::sscanf(path.c_str(), "/dev/adf-overlay-engine%u.%u%c", &device, &index,
                         &tail) == 2) {
    kind = NodeKind::kEngine;
  } else if (std::sscanf(path.c_str(), "/dev/adf%u%c", &device, &tail) == 1) {
    kind = NodeKind::kDevice;
  } else {
    // Any other path is opened as an ordinary file, with no node behind it.
    return __real_open(host_path.c_str(), flags, mode);
  }
  int fd = __real_open(host_path.c_str(), flags, mode);
  if (fd < 0) return -1;
  // Registered only after the open has succeeded, so a missing device fails with the real errno
  // and leaves no entry behind.
  RegisterNode(fd, std::make_shared<AdfNode>(kind, device));
  return fd;
}

}  // namespace host
