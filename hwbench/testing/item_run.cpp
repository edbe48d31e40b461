#include "testing/item_run.h"

#include <linux/input.h>

#include <algorithm>
#include <vector>

namespace bench {
namespace {

constexpr int kKeypad = 0;
constexpr int kImageSize = 256;
constexpr const char* kHeadsetState = "/sys/class/switch/h2w/state";
constexpr const char* kButtonWait = "mmitest waite key";
// Presses of back, each waited for this long, until a list without a screen is
// left.
constexpr int kBlindBackTries = 60;
constexpr harness::milliseconds kBlindBackWait(500);

// A root row that runs items: the name its log lines carry, the list's title
// (none for an automatic sequence), and the image that keeps its items'
// results, with the pcba_phone value its write logs.
struct ItemRunner {
  int root_row;
  const char* log_name;
  const char* title;
  const char* image_file;
  int board;
};

const ItemRunner kRunners[] = {
    {kBoardAuto, "PCBA_auto_all_test", nullptr, kBoardFile, 1},
    {kPhoneAuto, "auto_all_test", nullptr, kPhoneFile, 0},
    {kBoardSingle, "show_pcba_test_menu", "> Board Single Test Item", kBoardFile, 1},
    {kPhoneSingle, "show_phone_test_menu", "> Phone Single Test Item", kPhoneFile, 0},
    // Writes the phone image first, then the board image.
    {kProposed, "show_suggestion_test_menu", "> Proposed Items", kBoardFile, 1},
};

// The runner of the root row chosen last, or null.
const ItemRunner* RunnerOf(const Phone& phone) {
  for (const ItemRunner& runner : kRunners) {
    if (runner.root_row == phone.root_row()) return &runner;
  }
  return nullptr;
}

// The list shown, or null when the root row chosen last opens none.
const ItemRunner* ListShown(const Phone& phone) {
  const ItemRunner* runner = RunnerOf(phone);
  return runner != nullptr && runner->title != nullptr ? runner : nullptr;
}

// A log line of the runner: its name in front of `text` ("auto_all_test" is
// also the end of "PCBA_auto_all_test", hence the space).
std::string Line(const ItemRunner& runner, const char* text) {
  return std::string(" ") + runner.log_name + ": " + text;
}

std::string Entered(const ItemRunner& runner) { return Line(runner, "enter function:"); }
std::string Timed(const ItemRunner& runner) { return Line(runner, "********* "); }

// Waits until the log holds `text` after the last line that holds one of
// `after`, or anywhere when no line does.
bool WaitForLogAfterLast(const Phone& phone, const std::vector<std::string>& after,
                         const std::string& text) {
  return harness::WaitUntil(
      [&] {
        std::string log = phone.root.LogText();
        size_t from = 0;
        for (const std::string& line : after) {
          size_t at = log.rfind(line);
          if (at != std::string::npos) from = std::max(from, at);
        }
        return log.find(text, from) != std::string::npos;
      },
      harness::kPatience);
}

// Presses back and waits until the runner has written its image once more.
bool BackAndWaitForImage(Phone& phone, const ItemRunner& runner) {
  const std::string written = std::string(runner.image_file) + " pcba_phone = " +
                              std::to_string(runner.board) + ",len = 256";
  int writes = phone.CountLog(written);
  phone.Back();
  return phone.WaitForLogCount(written, writes + 1) > writes;
}

}  // namespace

bool OpenList(Phone& phone, int list_row, const std::string& row) {
  phone.ChooseRoot(list_row);
  const ItemRunner* list = ListShown(phone);
  if (list == nullptr || !phone.WaitForTitle(list->title)) return false;
  return row.empty() || phone.WaitForScreen(row);
}

bool RunRow(Phone& phone, int row, int rows) {
  const ItemRunner* list = ListShown(phone);
  if (list == nullptr) return false;
  int started = phone.CountLog(Entered(*list));
  phone.ChooseRow(row, rows);
  return phone.WaitForLogCount(Entered(*list), started + 1) > started;
}

bool RunOnlyItem(Phone& phone, int list_row) {
  return OpenList(phone, list_row) && RunRow(phone, 0, 1);
}

bool WaitForItemEnd(Phone& phone, const std::string& title) {
  return phone.WaitForLog("********* " + title + " Test Time: ");
}

bool WaitForListAgain(Phone& phone) {
  const ItemRunner* list = ListShown(phone);
  if (list == nullptr) return false;
  int started = phone.CountLog(Entered(*list));
  return phone.WaitForLogCount(Timed(*list), started) >= started &&
         phone.WaitForListAgain(list->title);
}

bool Answer(Phone& phone, int key) {
  const ItemRunner* list = ListShown(phone);
  if (list == nullptr || phone.CountLog(Entered(*list)) == 0) return false;
  if (!WaitForLogAfterLast(phone, {Entered(*list)}, kButtonWait)) return false;
  phone.program->PressKey(kKeypad, key);
  return true;
}

bool LeaveList(Phone& phone) {
  const ItemRunner* list = ListShown(phone);
  return list != nullptr && WaitForListAgain(phone) && BackAndWaitForImage(phone, *list);
}

bool LeavePhoneListWithoutScreen(Phone& phone) {
  bool left = false;
  for (int tries = 0; tries < kBlindBackTries && !left; ++tries) {
    phone.program->PressKey(kKeypad, KEY_POWER);
    left = phone.program->WaitForLog("show_phone_test_menu: back to father Menu", kBlindBackWait);
  }
  return left && phone.WaitForLog(std::string(kPhoneFile) + " pcba_phone = 0,len = 256");
}

int ResultOf(const Phone& phone, int id, const char* image_file) {
  std::string image = phone.root.ReadFile(image_file);
  if (image.size() != static_cast<size_t>(kImageSize)) return -1;
  return static_cast<unsigned char>(image[static_cast<size_t>(4 * id + 3)]);
}

int ResultAfterLeaving(Phone& phone, int id) {
  const ItemRunner* list = ListShown(phone);
  if (list == nullptr || !LeaveList(phone)) return -1;
  return ResultOf(phone, id, list->image_file);
}

const harness::JournalFrame* ReportAfterFailingFm(Phone& phone, const std::string& pretest_end) {
  phone.root.ScriptNode(kHeadsetState, {"0"});
  phone.Start();
  if (!phone.WaitForRootMenu()) return nullptr;
  phone.ChooseRoot(kPhoneAuto);
  if (!phone.WaitForLog(pretest_end)) return nullptr;
  if (!phone.WaitForLog(std::string("ui_handle_button: ") + kButtonWait)) return nullptr;
  phone.program->PressKey(kKeypad, KEY_POWER);  // fails FM
  if (!phone.WaitForScreen("Retest Fail")) return nullptr;
  return phone.LastScreenTitled("> Multi Test Report");
}

bool LeaveReport(Phone& phone) {
  const ItemRunner* sequence = RunnerOf(phone);
  if (sequence == nullptr || sequence->title != nullptr) return false;
  // The report's button wait comes after the sequence's last timed item, and
  // after the start of the sequence run last (whose items may all be pre-tests).
  if (!WaitForLogAfterLast(phone, {Timed(*sequence), Line(*sequence, "mmitest pmenu[0]")},
                           kButtonWait)) {
    return false;
  }
  return BackAndWaitForImage(phone, *sequence);
}

}  // namespace bench
