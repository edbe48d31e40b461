// PNG files of the simulated screen: written by the layer at each frame, read back
// by the harness. Pixels are 8-bit RGB, rows top to bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes

  // {r, g, b} of pixel (x, y); {0, 0, 0} outside the image.
  std::vector<int> Pixel(int x, int y) const;
};

bool WritePng(const std::string& path, const RgbImage& image);
bool ReadPng(const std::string& path, RgbImage* image);

}  // namespace host
