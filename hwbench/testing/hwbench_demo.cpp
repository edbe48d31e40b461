// Demo of hwbench on a simulated phone: starts the program, walks into the
// board single-test list, runs the board automatic sequence, opens the board
// report, and saves the screens of each step as PNG files in the folder given.
#include <linux/input.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "testing/bench_phone.h"

namespace {

namespace fs = std::filesystem;

// Copies the newest frame showing `text` (in the title band when `title`).
bool SaveScreen(bench::Phone& phone, const std::string& text, bool title, const fs::path& to) {
  const harness::JournalFrame* frame =
      title ? phone.LastScreenTitled(text) : phone.LastScreenWith(text);
  if (frame == nullptr) {
    std::cerr << "no screen shows \"" << text << "\"\n";
    return false;
  }
  char name[32];
  std::snprintf(name, sizeof name, "screen/frame-%04d.png", frame->number);
  std::error_code error;
  fs::copy_file(phone.root.SimPath(name), to, fs::copy_options::overwrite_existing, error);
  if (error) {
    std::cerr << "cannot save " << to << ": " << error.message() << "\n";
    return false;
  }
  std::cout << "  " << to.string() << "\n";
  return true;
}

constexpr const char* kRootTitle = "* Corvanta Factory Test ";

// Waits for the screen titled `title` and saves it as `file`.
bool Show(bench::Phone& phone, const char* title, const fs::path& file) {
  if (!phone.WaitForTitle(title)) {
    std::cerr << "demo: no screen titled \"" << title << "\"\n";
    return false;
  }
  return SaveScreen(phone, title, true, file);
}

// Waits for the item titled `title` to ask the operator (its `waits`-th button
// wait of the run) and answers with `key`.
bool Answer(bench::Phone& phone, const char* title, int waits, int key) {
  bool asked = phone.WaitForTitle(title) &&
               harness::WaitUntil([&] { return phone.CountLog("mmitest waite key") >= waits; },
                                  harness::milliseconds(10000));
  if (!asked) {
    std::cerr << "demo: \"" << title << "\" did not ask\n";
    return false;
  }
  phone.program->PressKey(0, key);
  return true;
}

bool BackToRoot(bench::Phone& phone) {
  phone.Back();
  return phone.WaitForTitle(kRootTitle);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " SCREEN_FOLDER\n";
    return 2;
  }
  fs::path out = argv[1];
  fs::create_directories(out);

  // Touch, keys, cameras, audio, Sdcard, SIM, Wi-Fi, GPS and the phone call.
  const bench::Support support = {{1, 1},  {2, 1},  {3, 1},  {6, 1},  {7, 1},  {9, 1},
                                  {13, 1}, {14, 1}, {15, 1}, {22, 1}, {23, 1}, {26, 1}};
  harness::PhoneDescription description;
  description.files["/vendor/etc/PCBA.conf"] = bench::PcbaConf(support);
  // The board file holds the results of an earlier run.
  description.files[bench::kBoardFile] = bench::ResultImage(
      bench::kBoardKind, support, {{1, 1}, {2, 1}, {3, 2}, {13, 1}, {14, 1}, {22, 2}});
  bench::Phone phone(description);
  phone.Start(20);
  std::cout << "hwbench screens:\n";

  if (!Show(phone, kRootTitle, out / "1-root-menu.png")) return 1;

  phone.ChooseRoot(bench::kBoardSingle);
  if (!Show(phone, "> Board Single Test Item", out / "2-board-single-test-list.png")) return 1;
  if (!BackToRoot(phone)) return 1;

  // The board sequence runs every supported item, then waits on its report. The
  // loopback and headset tests ask the operator: the loopback passes, and the
  // headset, which the phone does not have, fails.
  phone.ChooseRoot(bench::kBoardAuto);
  if (!Answer(phone, "> Test Main Loopback", 1, KEY_VOLUMEDOWN) ||
      !Answer(phone, "> Test Headset", 2, KEY_POWER) ||
      !harness::WaitUntil([&] { return phone.CountLog("mmitest waite key") >= 3; },
                          harness::milliseconds(10000)) ||
      !SaveScreen(phone, "This test is not built yet.", false, out / "3-item-not-built.png") ||
      !SaveScreen(phone, "> Multi Test Report", true, out / "4-multi-test-report.png") ||
      !BackToRoot(phone)) {
    return 1;
  }

  phone.ChooseRoot(bench::kBoardReport);
  if (!Show(phone, "> Board Test Report", out / "5-board-test-report.png")) return 1;
  return 0;
}
