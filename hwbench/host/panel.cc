/*
 * Holds one scanout description and a blanking flag, both behind a mutex, and turns the shown
 * memory into a packed RGB picture on request. Showing and blanking only record state. Pixels are
 * read at capture time, so a picture has what the buffer holds then.
 */
#include "panel.h"

#include <mutex>

namespace host {
namespace {

struct PanelState {
  std::mutex mutex;
  Scanout scanout;
  bool blanked = false;
};

PanelState& Panel() {
  static PanelState* panel = new PanelState;
  return *panel;
}

void ConvertPixel(const uint8_t* src, PixelFormat format, uint8_t* rgb) {
  if (format == PixelFormat::kRgb565) {
    unsigned v = src[0] | (src[1] << 8);
    unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    // The top bits are repeated in the low ones so that full intensity stays full: red 31 gives
    // 248 | 7 = 255, and 0 stays 0.
    rgb[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    rgb[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    rgb[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    return;
  }
  rgb[0] = src[0];
  rgb[1] = src[1];
  rgb[2] = src[2];
}

}  // namespace

void ShowScanout(Scanout scanout) {
  PanelState& panel = Panel();
  std::lock_guard<std::mutex> lock(panel.mutex);
  // This drops the reference to the previous buffer, so it must not happen while a capture is
  // still reading it; the lock ensures that.
  panel.scanout = std::move(scanout);
}

void SetPanelBlanked(bool blanked) {
  PanelState& panel = Panel();
  std::lock_guard<std::mutex> lock(panel.mutex);
  panel.blanked = blanked;
}

bool CapturePanel(RgbImage* image) {
  PanelState& panel = Panel();
  std::lock_guard<std::mutex> lock(panel.mutex);
  const Scanout& s = panel.scanout;
  if (s.data == nullptr) return false;
  image->width = s.width;
  image->height = s.height;
  // The zero fill is already the black picture a blanked panel returns.
  image->rgb.assign(static_cast<size_t>(s.width) * s.height * 3, 0);
  if (panel.blanked) return true;
  int pixel_bytes = s.format == PixelFormat::kRgb565 ? 2 : 4;
  for (int y = 0; y < s.height; ++y) {
    // Source rows are stride bytes apart, which may be more than width * pixel_bytes; rows of the
    // picture have no padding.
    const uint8_t* row = s.data + static_cast<size_t>(y) * s.stride;
    for (int x = 0; x < s.width; ++x) {
      ConvertPixel(row + x * pixel_bytes, s.format,
                   &image->rgb[(static_cast<size_t>(y) * s.width + x) * 3]);
    }
  }
  return true;
}

}  // namespace host
