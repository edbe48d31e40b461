// The simulated panel: which memory the display hardware scans out. The
// framebuffer and ADF devices point it at the buffer they show; the screen journal
// captures it as a picture at each frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "png_image.h"

namespace host {

enum class PixelFormat {
  kRgbx8888,  // bytes red, green, blue, unused
  kRgb565,    // 16-bit little-endian words: red 15..11, green 10..5, blue 4..0
};

struct Scanout {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  PixelFormat format = PixelFormat::kRgbx8888;
  std::shared_ptr<const void> keep_alive;  // holds the memory while it is shown
};

void ShowScanout(Scanout scanout);
void SetPanelBlanked(bool blanked);
// The picture on the panel now; false when nothing was ever shown. A blanked panel
// is black.
bool CapturePanel(RgbImage* image);

}  // namespace host
