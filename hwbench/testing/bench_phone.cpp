#include "testing/bench_phone.h"

#include <linux/input.h>

#include <algorithm>

namespace bench {
namespace {

constexpr int kKeypad = 0;
constexpr int kTouchPanel = 1;
constexpr int kCases = 64;
constexpr int kImageSize = 256;

// An id missing from the table reads as 0, so callers list just the cases that differ from it.
int Lookup(const std::map<int, int>& table, int id) {
  auto found = table.find(id);
  return found == table.end() ? 0 : found->second;
}

}  // namespace

std::string PcbaConf(const Support& support) {
  std::string text = "# case\tsupport\n";
  for (int id = 0; id < kCases; ++id) {
    text += std::to_string(id) + "\t" + std::to_string(Lookup(support, id)) + "\t\n";
  }
  return text;
}

std::string ResultImage(int kind, const Support& supported, const Results& results,
                        int overall) {
  std::string image(kImageSize, '\0');
  for (int n = 0; n < kCases; ++n) {
    image[4 * n] = static_cast<char>(kind);
    image[4 * n + 1] = static_cast<char>(n);
    image[4 * n + 2] = static_cast<char>(Lookup(supported, n));
    image[4 * n + 3] = static_cast<char>(Lookup(results, n));
  }
  // Has to follow the loop, which fills byte 4 * 63 + 3 = 255 with the result of case 63; the
  // overall result replaces it.
  image[kImageSize - 1] = static_cast<char>(overall);
  return image;
}

std::string FreshImage(int kind, const Support& support) {
  Support supported = support;
  if (kind == kBoardKind) supported.erase(0);  // the display test is no board item
  return ResultImage(kind, supported);
}

std::string LinesAfter(const std::string& text, const std::string& prefix) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) out += (out.empty() ? "" : "|") + line.substr(prefix.size());
    at = end + 1;
  }
  return out;
}

harness::PhoneDescription Describe(const Support& support) {
  harness::PhoneDescription description;
  description.files["/vendor/etc/PCBA.conf"] = PcbaConf(support);
  description.config_lines.push_back("screen.frames = latest");
  return description;
}

Phone::Phone(const harness::PhoneDescription& description) : root(description) {}

void Phone::Start(double clock_rate, bool wait) {
  program = std::make_unique<harness::PhoneProcess>(root, HWBENCH_BINARY, clock_rate);
  if (wait) WaitForRootMenu();
}

bool Phone::WaitForRootMenu() {
  return program->WaitForLog("native mmi: show root menu") &&
         program->WaitForInputReaders(kKeypad, 1) && program->WaitForInputReaders(kTouchPanel, 1);
}

void Phone::MarkScreen() {
  std::vector<harness::JournalFrame> frames = harness::ReadJournal(root);
  marked_frame_ = frames.empty() ? 0 : frames.back().number;
}

bool Phone::Shows(const harness::JournalFrame& frame, const std::string& text) const {
  return frame.FindText(text) != nullptr;
}

bool Phone::Titled(const harness::JournalFrame& frame, const std::string& title) const {
  const harness::PhoneDescription& d = root.description();
  // The division drops its remainder before the scaling: 720 x 1280 gives 720 / 20 = 36, then
  // 118.8 cut to 118, so a title must lie above y 118.
  int title_height = static_cast<int>(std::min(d.width, d.height) / 20 * 3.3);
  for (const harness::JournalEntry& entry : frame.entries) {
    if (entry.kind == "text" && entry.text == title && entry.y < title_height) return true;
  }
  return false;
}

bool Phone::WaitForFrame(bool (Phone::*shows)(const harness::JournalFrame&, const std::string&)
                             const,
                         const std::string& text) {
  return harness::WaitUntil(
      [&] {
        for (const harness::JournalFrame& frame : harness::ReadJournal(root)) {
          // Checks every frame after the mark, not just the newest, so a screen already replaced
          // between two polls still counts.
          if (frame.number > marked_frame_ && (this->*shows)(frame, text)) return true;
        }
        return false;
      },
      harness::kPatience);
}

bool Phone::WaitForScreen(const std::string& text) { return WaitForFrame(&Phone::Shows, text); }

bool Phone::WaitForTitle(const std::string& title) { return WaitForFrame(&Phone::Titled, title); }

void Phone::Choose(int from, int to, int total) {
  MarkScreen();
  // Adding `total` keeps the remainder from going negative: row 9 to row 2 of 11 gives (2 - 9 +
  // 11) % 11 = 4 presses, through 10, 0, 1 and 2.
  for (int moves = (to - from + total) % total; moves > 0; --moves) {
    program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  }
  program->PressKey(kKeypad, KEY_VOLUMEUP);
}

void Phone::ChooseRoot(int row) {
  constexpr int kRootRows = 11;
  Choose(root_highlight_, row, kRootRows);
  root_highlight_ = row;
  list_highlight_ = 0;
}

void Phone::ChooseRow(int row, int rows) {
  Choose(list_highlight_, row, rows);
  list_highlight_ = row;
}

void Phone::Back() {
  MarkScreen();
  program->PressKey(kKeypad, KEY_POWER);
}

void Phone::TouchNext() {
  const harness::PhoneDescription& d = root.description();
  int button_width = std::min(d.width, d.height) / 4;
  int button_height = static_cast<int>(button_width * 0.8);
  MarkScreen();
  // On a 720 x 1280 screen the button is 180 wide and 144 high, so the tap lands at (360, 1208).
  program->Tap(kTouchPanel, d.width / 2, d.height - button_height / 2);
}

bool Phone::WaitForLogAfter(const std::string& after, const std::string& text) {
  return harness::WaitUntil(
      [&] {
        std::string log = root.LogText();
        size_t from = log.find(after);
        // The search starts at the match itself, so text within `after` or on the rest of its line
        // counts too.
        return from != std::string::npos && log.find(text, from) != std::string::npos;
      },
      harness::kPatience);
}

int Phone::CountLog(const std::string& text) const {
  std::string log = root.LogText();
  int count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

void Phone::HoldThreadsAt(const std::vector<std::string>& texts) {
  std::string lines;
  for (const std::string& text : texts) lines += text + "\n";
  root.WriteFile("/.sim/log.hold", lines);  // replaced at once, never read half-written
}

bool Phone::WaitForListAgain(const std::string& title) {
  return harness::WaitUntil(
      [&] {
        std::vector<harness::JournalFrame> frames = harness::ReadJournal(root);
        // Tests the newest frame alone, because the list was also drawn before the item ran and
        // those older frames hold the same title.
        return !frames.empty() && frames.back().FindText(title) != nullptr;
      },
      harness::kPatience);
}

int Phone::WaitForLogCount(const std::string& text, int expected) {
  int count = 0;
  // The lambda stores each count, so a time-out still returns the last one seen, below `expected`.
  harness::WaitUntil([&] { return (count = CountLog(text)) >= expected; }, harness::kPatience);
  return count;
}

bool Phone::ClearsScreen(const harness::JournalFrame& frame) const {
  const harness::PhoneDescription& d = root.description();
  for (const harness::JournalEntry& entry : frame.entries) {
    // A fill of part of the screen does not start a new one.
    if (entry.kind == "fill" && entry.x == 0 && entry.y == 0 && entry.x2 == d.width &&
        entry.y2 == d.height) {
      return true;
    }
  }
  return false;
}

const harness::JournalFrame* Phone::LastScreen(
    bool (Phone::*shows)(const harness::JournalFrame&, const std::string&) const,
    const std::string& text) {
  std::vector<harness::JournalFrame> frames = harness::ReadJournal(root);
  size_t found = frames.size();
  for (size_t i = frames.size(); i-- > 0;) {
    if ((this->*shows)(frames[i], text)) {
      found = i;
      break;
    }
  }
  if (found == frames.size()) return nullptr;
  size_t first = found;
  while (first > 0 && !ClearsScreen(frames[first])) --first;
  // Starts past the found frame, whose own clear may begin this screen. With clears in frames 0
  // and 3 and the text in 1, frames 0 to 2 are joined.
  size_t end = found + 1;
  while (end < frames.size() && !ClearsScreen(frames[end])) ++end;
  screen_ = harness::JournalFrame();
  screen_.number = frames[end - 1].number;
  for (size_t i = first; i < end; ++i) {
    screen_.entries.insert(screen_.entries.end(), frames[i].entries.begin(),
                           frames[i].entries.end());
  }
  // Points into screen_, so the next successful search overwrites what an earlier caller holds.
  return &screen_;
}

const harness::JournalFrame* Phone::LastScreenWith(const std::string& text) {
  return LastScreen(&Phone::Shows, text);
}

const harness::JournalFrame* Phone::LastScreenTitled(const std::string& title) {
  return LastScreen(&Phone::Titled, title);
}

}  // namespace bench
