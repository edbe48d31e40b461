/*
 * Maps the device's file read-only and shared, so pixels the program writes through its own
 * mapping are visible to the panel without copying. Each open makes one FramebufferNode, which
 * answers the screen queries from the geometry read at that time and turns a pan into a Scanout
 * pointing into the mapping. The mapping is shared between node and panel and goes away with its
 * last holder.
 */
#include "framebuffer_device.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "node_table.h"
#include "open_node.h"
#include "panel.h"
#include "phone_config.h"
#include "real_libc.h"

namespace host {
namespace {

// The device's view of its memory: one shared mapping of the whole file.
struct FramebufferMemory {
  uint8_t* data = nullptr;
  size_t size = 0;
  ~FramebufferMemory() {
    if (data != nullptr) munmap(data, size);
  }
};

class FramebufferNode : public OpenNode {
 public:
  FramebufferNode(const PhoneConfig& config, std::shared_ptr<FramebufferMemory> memory)
      : memory_(std::move(memory)) {
    width_ = static_cast<int>(config.GetInt("display.width", 720));
    height_ = static_cast<int>(config.GetInt("display.height", 1440));
    bits_per_pixel_ = static_cast<int>(config.GetInt("fb.bits_per_pixel", 32));
    // By default the bytes of one row without padding: 720 pixels of 32 bits give 720 * 32 / 8 =
    // 2880.
    line_length_ =
        static_cast<int>(config.GetInt("fb.line_length", width_ * bits_per_pixel_ / 8));
  }

  int Ioctl(int fd, unsigned long request, void* arg) override {
    switch (request) {
      case FBIOGET_FSCREENINFO:
        FillFixed(static_cast<fb_fix_screeninfo*>(arg));
        return 0;
      case FBIOGET_VSCREENINFO:
        FillVariable(static_cast<fb_var_screeninfo*>(arg));
        return 0;
      case FBIOPUT_VSCREENINFO:
      case FBIOPAN_DISPLAY:
        // Both requests only move the y offset; other geometry in the record, such as a new xres,
        // is not taken over.
        return Pan(*static_cast<const fb_var_screeninfo*>(arg));
      case FBIOBLANK:
        // The argument is the blank level itself, not a pointer to it. Every level except
        // FB_BLANK_UNBLANK counts as blanked.
        SetPanelBlanked(reinterpret_cast<uintptr_t>(arg) != FB_BLANK_UNBLANK);
        return 0;
      default:
        return OpenNode::Ioctl(fd, request, arg);
    }
  }

  void ShowScreenAt(int yoffset) {
    // Stored before the checks, so the queries report the offset even when nothing can be shown.
    yoffset_ = yoffset;
    // Memory too small for the screen (a faulty device) shows nothing, and so
    // does a depth the panel cannot scan out.
    if (static_cast<size_t>(yoffset + height_) * line_length_ > memory_->size) return;
    if (bits_per_pixel_ != 16 && bits_per_pixel_ != 32) return;
    Scanout scanout;
    scanout.data = memory_->data + static_cast<size_t>(yoffset) * line_length_;
    scanout.width = width_;
    scanout.height = height_;
    scanout.stride = line_length_;
    scanout.format = bits_per_pixel_ == 16 ? PixelFormat::kRgb565 : PixelFormat::kRgbx8888;
    // Keeps the mapping alive while the panel holds this scanout, even after the program has
    // closed the descriptor.
    scanout.keep_alive = memory_;
    ShowScanout(std::move(scanout));
  }

 private:
  void FillFixed(fb_fix_screeninfo* fix) const {
    std::memset(fix, 0, sizeof *fix);
    // The memset above and the spared last byte keep the id terminated.
    std::strncpy(fix->id, "qvtcfb", sizeof fix->id - 1);
    fix->smem_len = static_cast<__u32>(memory_->size);
    fix->type = FB_TYPE_PACKED_PIXELS;
    fix->visual = FB_VISUAL_TRUECOLOR;
    fix->line_length = static_cast<__u32>(line_length_);
  }

  void FillVariable(fb_var_screeninfo* var) const {
    std::memset(var, 0, sizeof *var);
    var->xres = var->xres_virtual = static_cast<__u32>(width_);
    var->yres = static_cast<__u32>(height_);
    // Lines of no bytes (a faulty device) make no screens of memory.
    var->yres_virtual = static_cast<__u32>(line_length_ > 0 ? memory_->size / line_length_ : 0);
    var->yoffset = static_cast<__u32>(yoffset_);
    var->bits_per_pixel = static_cast<__u32>(bits_per_pixel_);
    if (bits_per_pixel_ == 16) {
      // Each triple is bit offset, length and msb_right: red takes bits 11 to 15, green 5 to 10
      // and blue 0 to 4. The layouts here must agree with the pixel formats chosen in
      // ShowScreenAt.
      var->red = {11, 5, 0};
      var->green = {5, 6, 0};
      var->blue = {0, 5, 0};
    } else {
      var->red = {0, 8, 0};
      var->green = {8, 8, 0};
      var->blue = {16, 8, 0};
    }
  }

  // The whole screen has to lie inside both the memory and the virtual height the caller gives.
  // With 1440 rows of 2880 bytes and two screens of memory (8294400 bytes), offset 1440 just fits
  // and 1441 fails with EINVAL, leaving the panel as it was.
  int Pan(const fb_var_screeninfo& var) {
    size_t needed = static_cast<size_t>(var.yoffset + height_) * line_length_;
    size_t virtual_size = static_cast<size_t>(var.yres_virtual) * line_length_;
    if (static_cast<int>(var.bits_per_pixel) != bits_per_pixel_ || needed > memory_->size ||
        virtual_size > memory_->size || var.yoffset + height_ > var.yres_virtual) {
      errno = EINVAL;
      return -1;
    }
    ShowScreenAt(static_cast<int>(var.yoffset));
    return 0;
  }

  std::shared_ptr<FramebufferMemory> memory_;
  int width_ = 0;
  int height_ = 0;
  int bits_per_pixel_ = 32;
  int line_length_ = 0;
  int yoffset_ = 0;
};

}  // namespace

int OpenFramebufferDevice(std::string_view, const std::string& host_path, int flags, mode_t mode) {
  int fd = __real_open(host_path.c_str(), flags, mode);
  if (fd < 0) return -1;
  auto memory = std::make_shared<FramebufferMemory>();
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // The descriptor is not registered yet, so the real close is enough. errno is set after it
    // because close may change it.
    __real_close(fd);
    errno = ENODEV;
    return -1;
  }
  // A file of 0 bytes is a device without memory: it opens and reports none.
  memory->size = static_cast<size_t>(st.st_size);
  if (memory->size > 0) {
    void* data = __real_mmap(nullptr, memory->size, PROT_READ, MAP_SHARED, fd, 0);
    memory->data = data == MAP_FAILED ? nullptr : static_cast<uint8_t*>(data);
  }
  if (memory->size > 0 && memory->data == nullptr) {
    __real_close(fd);
    errno = ENODEV;
    return -1;
  }
  auto node = std::make_shared<FramebufferNode>(PhoneConfig::Load(), memory);
  node->ShowScreenAt(0);  // the panel shows the first screen until told otherwise
  RegisterNode(fd, node);
  return fd;
}

}  // namespace host
