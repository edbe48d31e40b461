// Reads what a simulated phone showed: the screen journal (the texts and fills of
// each frame) and the frame pictures.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "harness/phone_root.h"
#include "png_image.h"

namespace harness {

struct JournalEntry {
  std::string kind;  // "text" or "fill"
  int x = 0;         // text: position of the baseline start; fill: x1 y1 x2 y2
  int y = 0;
  int x2 = 0;
  int y2 = 0;
  unsigned rgba = 0;  // 0xRRGGBBAA
  std::string text;
};

struct JournalFrame {
  int number = 0;
  std::vector<JournalEntry> entries;  // drawn since the previous frame, in order

  // The first text entry equal to `text`, or null.
  const JournalEntry* FindText(std::string_view text) const;
};

std::vector<JournalFrame> ReadJournal(const PhoneRoot& root);
// The picture of frame `number` (or the latest frame for 0); false when missing.
bool ReadFrame(const PhoneRoot& root, int number, host::RgbImage* image);

// The pixels of two pictures, inside rows y1..y2-1 and columns x1..x2-1, where a
// channel (red, green, blue) differs by more than its tolerance: how many, and
// the first of them, row by row (-1, -1 when none).
struct PixelDifference {
  int count = 0;
  int x = -1;
  int y = -1;
};
PixelDifference ComparePixels(const host::RgbImage& a, const host::RgbImage& b, int x1, int y1,
                              int x2, int y2, const std::array<int, 3>& tolerance = {0, 0, 0});

}  // namespace harness
