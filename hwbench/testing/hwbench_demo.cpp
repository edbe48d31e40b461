// Demo of hwbench on a simulated phone: starts the program, walks into the
// board single-test list, runs the board automatic sequence (an operator
// answering the items that ask), opens the board report, and saves the screens
// of each step as PNG files in the folder given.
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

// Waits until the item whose sequence line is `item_line` asks the operator,
// then answers with `key`.
bool Answer(bench::Phone& phone, const std::string& item_line, int key) {
  if (!phone.WaitForLogAfter(item_line, "mmitest waite key")) {
    std::cerr << "demo: \"" << item_line << "\" did not ask\n";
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

  // Touch, main loopback, headset, SD card, Wi-Fi and accelerometer. The phone
  // has no touch panel, no headset and no access point in reach; it has an SD
  // card and an accelerometer that reads beyond the test's limit on every axis.
  const bench::Support support = {{1, 1}, {9, 1}, {13, 1}, {14, 1}, {22, 1}, {31, 1}};
  harness::PhoneDescription description;
  description.files["/vendor/etc/PCBA.conf"] =
      bench::PcbaConf(support) + "sensor\tAcc\taccelerometer\n";
  description.files["/.sim/sensors"] =
      "sensor 1 1 0.5 Demo Accelerometer Sensor\n"
      "reading 1 10 9.2 -9.1 9.4\n";
  description.files["/dev/block/mmcblk1p1"] = "";
  bench::Phone phone(description);
  phone.Start(20);
  std::cout << "hwbench screens:\n";

  if (!Show(phone, kRootTitle, out / "1-root-menu.png")) return 1;

  phone.ChooseRoot(bench::kBoardSingle);
  if (!Show(phone, "> Board Single Test Item", out / "2-board-single-test-list.png")) return 1;
  if (!BackToRoot(phone)) return 1;

  // The board sequence runs every supported item, then waits on its report of
  // the pre-tests. The touch test finds no panel and fails; the operator passes
  // the loopback and fails the headset; the accelerometer passes by itself; the
  // SD card and Wi-Fi pre-tests run at the end.
  phone.ChooseRoot(bench::kBoardAuto);
  if (!Answer(phone, "PCBA_auto_all_test: mmitest Do id=9", KEY_VOLUMEDOWN) ||
      !SaveScreen(phone, "> Test Main Loopback", true, out / "3-main-loopback.png") ||
      !Answer(phone, "PCBA_auto_all_test: mmitest Do id=13", KEY_POWER) ||
      !phone.WaitForLogAfter("PCBA_auto_all_test: ********* > Test Accelerometer Test Time: ",
                             "mmitest waite key") ||
      !SaveScreen(phone, "> Test Accelerometer", true, out / "4-accelerometer.png") ||
      !SaveScreen(phone, "> Multi Test Report", true, out / "5-multi-test-report.png") ||
      !BackToRoot(phone)) {
    return 1;
  }

  phone.ChooseRoot(bench::kBoardReport);
  if (!Show(phone, "> Board Test Report", out / "6-board-test-report.png")) return 1;
  return 0;
}
