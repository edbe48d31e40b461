// The screen journal of the simulated phone. Texts and fills are collected until
// the program says a frame is visible; then the panel is saved as
// <root>/.sim/screen/frame-NNNN.png (and latest.png) and the frame's entries are
// appended to <root>/.sim/screen/journal.txt:
//   frame 7
//   fill 0 0 720 118 #3E0A33FF
//   text 0 77 #EBD6E4FF * Corvanta Factory Test
// With "screen.frames = latest" in phone.conf only latest.png is kept.
#include <screen_journal.h>

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "panel.h"
#include "phone_config.h"
#include "png_image.h"
#include "real_libc.h"
#include "root_path.h"
#include "sim_files.h"

namespace {

struct Journal {
  std::mutex mutex;
  std::string root;  // entries belong to the root they were drawn on
  std::string pending;
  int frames = 0;
};

Journal& TheJournal() {
  static Journal* journal = new Journal;
  return *journal;
}

std::string Colour(uint32_t rgba) {
  char text[16];
  std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(rgba));
  return text;
}

void Add(const std::string& entry) {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  if (journal.root != host::Root()) {
    journal.root = host::Root();
    journal.pending.clear();
    journal.frames = 0;
  }
  journal.pending += entry;
}

}  // namespace

extern "C" void screen_journal_text(int x, int y, uint32_t rgba, const char* text) {
  std::string line = "text " + std::to_string(x) + " " + std::to_string(y) + " " +
                     Colour(rgba) + " ";
  for (const char* p = text ? text : ""; *p != '\0'; ++p) {
    if (*p == '\n') {
      line += "\\n";
    } else {
      line += *p;
    }
  }
  Add(line + "\n");
}

extern "C" void screen_journal_fill(int x1, int y1, int x2, int y2, uint32_t rgba) {
  Add("fill " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
      std::to_string(y2) + " " + Colour(rgba) + "\n");
}

extern "C" void screen_journal_frame(void) {
  Add("");  // starts the journal afresh when the root changed
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  int frame = ++journal.frames;
  std::string folder = host::SimPath("screen");
  host::MakeHostDirs(folder);
  host::RgbImage image;
  if (host::CapturePanel(&image)) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04d.png", frame);
    std::string latest = folder + "/latest.png";
    if (host::PhoneConfig::Load().Get("screen.frames", "all") == "latest") {
      host::WritePng(latest, image);
    } else if (host::WritePng(folder + name, image)) {
      std::string link_name = latest + ".link";
      __real_unlink(link_name.c_str());
      if (link((folder + name).c_str(), link_name.c_str()) == 0) {
        __real_rename(link_name.c_str(), latest.c_str());
      }
    }
  }
  host::AppendHostFile(folder + "/journal.txt",
                       "frame " + std::to_string(frame) + "\n" + journal.pending);
  journal.pending.clear();
}
