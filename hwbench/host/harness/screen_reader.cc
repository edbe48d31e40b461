#include "harness/screen_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "sim_files.h"

namespace harness {
namespace {

bool ParseEntry(const std::string& line, JournalEntry* entry) {
  std::istringstream in(line);
  std::string colour;
  in >> entry->kind;
  if (entry->kind == "fill") {
    in >> entry->x >> entry->y >> entry->x2 >> entry->y2 >> colour;
  } else if (entry->kind == "text") {
    in >> entry->x >> entry->y >> colour;
    std::getline(in, entry->text);
    // Only the separator after the colour goes; further leading spaces belong to the drawn text.
    if (!entry->text.empty() && entry->text[0] == ' ') entry->text.erase(0, 1);
  } else {
    return false;
  }
  if (colour.size() < 2 || colour[0] != '#') return false;
  entry->rgba = static_cast<unsigned>(std::stoul(colour.substr(1), nullptr, 16));
  return true;
}

}  // namespace

const JournalEntry* JournalFrame::FindText(std::string_view text) const {
  for (const JournalEntry& entry : entries) {
    if (entry.kind == "text" && entry.text == text) return &entry;
  }
  return nullptr;
}

std::vector<JournalFrame> ReadJournal(const PhoneRoot& root) {
  std::vector<JournalFrame> frames;
  std::string text = host::ReadHostFile(root.SimPath("screen/journal.txt"));
  // A frame still being appended ends in part of a line: that frame is left
  // for the next read rather than parsed in part.
  if (!text.empty() && text.back() != '\n') {
    size_t line = text.rfind('\n');
    line = line == std::string::npos ? 0 : line + 1;
    const std::string header = "frame ";
    size_t compared = std::min(header.size(), text.size() - line);
    // Compares only the bytes present: a tail of "fra" already counts as a new header, so the
    // frame before it is complete and stays, while "tex" costs its whole frame.
    bool next_frame = text.compare(line, compared, header, 0, compared) == 0;
    text.erase(line);
    if (!next_frame) {
      // The leading newline ties the match to a line start, so a drawn text containing "frame " is
      // not taken for a header.
      size_t frame = text.rfind("\n" + header);
      text.erase(frame == std::string::npos ? 0 : frame + 1);
    }
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("frame ", 0) == 0) {
      frames.emplace_back();
      frames.back().number = std::atoi(line.c_str() + 6);
      continue;
    }
    JournalEntry entry;
    // Entries ahead of the first header have no frame and are dropped.
    if (!frames.empty() && ParseEntry(line, &entry)) frames.back().entries.push_back(entry);
  }
  return frames;
}

PixelDifference ComparePixels(const host::RgbImage& a, const host::RgbImage& b, int x1, int y1,
                              int x2, int y2, const std::array<int, 3>& tolerance) {
  PixelDifference difference;
  for (int y = y1; y < y2; ++y) {
    for (int x = x1; x < x2; ++x) {
      std::vector<int> first = a.Pixel(x, y), second = b.Pixel(x, y);
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs |= std::abs(first[c] - second[c]) > tolerance[c];
      if (!differs) continue;
      if (difference.count++ == 0) difference.x = x, difference.y = y;
    }
  }
  return difference;
}

bool ReadFrame(const PhoneRoot& root, int number, host::RgbImage* image) {
  char name[32];
  if (number > 0) {
    std::snprintf(name, sizeof name, "screen/frame-%04d.png", number);
  } else {
    std::snprintf(name, sizeof name, "screen/latest.png");
  }
  return host::ReadPng(root.SimPath(name), image);
}

}  // namespace harness
