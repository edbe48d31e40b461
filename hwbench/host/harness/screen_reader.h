// Reads what a simulated phone showed: the screen journal (the texts and fills of
// each frame) and the frame pictures.
#pragma once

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

}  // namespace harness
