// hwbench on a simulated phone, for the tests of the menus, result images,
// reboot, log capture and start-up: a root built from a support table, the
// program started on it, the keys an operator presses, and the result images.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness/phone_process.h"
#include "harness/phone_root.h"
#include "harness/screen_reader.h"

namespace bench {

using Support = std::map<int, int>;  // case id -> support byte; the others 0
using Results = std::map<int, int>;  // case id -> result byte; the others 0

// The case lines of a configuration file: ids 0..63 in order.
std::string PcbaConf(const Support& support);
// A 256-byte result image {kind, n, supported, result} with its overall byte.
std::string ResultImage(int kind, const Support& supported, const Results& results = {},
                        int overall = 0);
// The image a fresh file holds.
std::string FreshImage(int kind, const Support& support);

constexpr int kBoardKind = 1;
constexpr int kPhoneKind = 0;
constexpr const char* kBoardFile = "/productinfo/PCBAtest.txt";
constexpr const char* kPhoneFile = "/productinfo/wholephonetest.txt";

// Rows of the root menu.
enum RootRow {
  kBoardAuto = 0, kPhoneAuto, kBoardSingle, kPhoneSingle, kProposed, kPhoneInfo,
  kBoardReport, kPhoneReport, kProposedReport, kReboot, kFactoryReset,
};

// The lines of `text` that start with `prefix`, each without it, joined by "|".
std::string LinesAfter(const std::string& text, const std::string& prefix);

// A phone description whose configuration file supports `support`.
harness::PhoneDescription Describe(const Support& support);

class Phone {
 public:
  explicit Phone(const harness::PhoneDescription& description);
  explicit Phone(const Support& support) : Phone(Describe(support)) {}

  // Starts hwbench; with `wait` it returns once the root menu reads keys.
  void Start(double clock_rate = 20, bool wait = true);
  // Waits for the root menu and its input thread.
  bool WaitForRootMenu();

  // Moves the highlight of the menu shown from row `from` down to row `to`
  // (wrapping at `total` rows) and selects it.
  void Choose(int from, int to, int total);
  // Selects a row of the root menu (the fixture keeps the root's highlight).
  void ChooseRoot(int row);
  // The root row selected last: the list shown while the phone is in one.
  int root_row() const { return root_highlight_; }
  // Selects row `row` of the list shown, of `rows` rows. The fixture keeps the
  // list's highlight, which is on the first row when the list opens.
  void ChooseRow(int row, int rows);
  void Back();
  // Touches the centre (next) button of the button bar.
  void TouchNext();

  // Remembers the frames shown so far: the waits below look at later ones.
  // Each key and touch sent marks the screen too.
  void MarkScreen();
  // Waits for a later frame that shows `text`.
  bool WaitForScreen(const std::string& text);
  // Waits for a later frame whose title band shows `title` (menu rows may
  // carry the same text as the title of the menu they lead to).
  bool WaitForTitle(const std::string& title);
  // Once an item run from a list has logged its time: waits until the list is
  // drawn again behind it. The single-test lists empty the key queue first, so
  // a key sent before that is lost.
  bool WaitForListAgain(const std::string& title);
  bool WaitForLog(const std::string& text) { return program->WaitForLog(text); }
  // Waits until the log holds `text` after the first line that holds `after`
  // (an item's first line, so that what an earlier item logged does not count).
  bool WaitForLogAfter(const std::string& after, const std::string& text);
  // How many log lines contain `text`.
  int CountLog(const std::string& text) const;
  // Holds each thread that logs a line containing one of `texts` there, once
  // the line is written, until a later call leaves that text out (host
  // log.hold); an empty list lets every held thread go on.
  void HoldThreadsAt(const std::vector<std::string>& texts);
  // How many log lines contain `text`, once at least `expected` do or the wait
  // ran out: for a count checked after waiting for something else, which the
  // program may have logged first.
  int WaitForLogCount(const std::string& text, int expected);
  // The last screen that shows `text` (in the title band), or null: the
  // journal holds what each frame added, so a screen gathers the frames from
  // the one that cleared the whole screen to the one before the next clear.
  const harness::JournalFrame* LastScreenWith(const std::string& text);
  const harness::JournalFrame* LastScreenTitled(const std::string& title);

  harness::PhoneRoot root;
  std::unique_ptr<harness::PhoneProcess> program;

 private:
  bool WaitForFrame(bool (Phone::*shows)(const harness::JournalFrame&, const std::string&) const,
                    const std::string& text);
  bool Shows(const harness::JournalFrame& frame, const std::string& text) const;
  bool Titled(const harness::JournalFrame& frame, const std::string& title) const;

  int root_highlight_ = 0;
  int list_highlight_ = 0;
  int marked_frame_ = 0;  // the last frame shown when the screen was marked
  const harness::JournalFrame* LastScreen(
      bool (Phone::*shows)(const harness::JournalFrame&, const std::string&) const,
      const std::string& text);
  bool ClearsScreen(const harness::JournalFrame& frame) const;

  harness::JournalFrame screen_;
};

}  // namespace bench
