#include "harness/screen_reader.h"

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
    if (!entry->text.empty() && entry->text[0] == ' ') entry->text.erase(0, 1);
  } else {
    return false;
  }
  if (colour.size() < 2 || colour[0] != '#') return false;
  entry->rgba = static_cast<unsigned>(std::strtoul(colour.c_str() + 1, nullptr, 16));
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
  // The program may be writing the journal as it is read: only whole lines count.
  std::string text = host::ReadHostFile(root.SimPath("screen/journal.txt"));
  size_t whole = text.rfind('\n');
  text.resize(whole == std::string::npos ? 0 : whole + 1);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("frame ", 0) == 0) {
      frames.emplace_back();
      frames.back().number = std::atoi(line.c_str() + 6);
      continue;
    }
    JournalEntry entry;
    if (!frames.empty() && ParseEntry(line, &entry)) frames.back().entries.push_back(entry);
  }
  return frames;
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
