// A simulated phone for the sensor tests and calibrations: the sensors service
// with the phone's sensors (and the readings a case gives them), the sensor
// lines of the configuration file, and the runs of single items from a list.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/bench_phone.h"

namespace sensor_bench {

using harness::milliseconds;

// Handles (and types) of the phone's sensors in the service's list.
constexpr int kAcc = 1;
constexpr int kMag = 2;
constexpr int kGyro = 4;
constexpr int kLight = 5;
constexpr int kPressure = 6;
constexpr int kProximity = 8;

// Long enough for any item on a busy machine (real time).
constexpr milliseconds kItemLimit(60000);
constexpr int kBackAttempts = 10;

constexpr unsigned kGreen = 0x00FF00FFu;
constexpr unsigned kRed = 0xFF0000FFu;
constexpr unsigned kWhite = 0xFFFFFFFFu;

// The service's sensor list. The light sensor reports power 0.
inline std::string SensorList() {
  return "sensor 1 1 0.5 QVTC Accelerometer Sensor\n"
         "sensor 2 2 0.5 QVTC Magnetic Field Sensor\n"
         "sensor 4 4 0.5 QVTC Gyroscope Sensor\n"
         "sensor 5 5 0 QVTC Light Sensor\n"
         "sensor 8 8 0.5 QVTC Proximity Sensor\n"
         "sensor 6 6 0.5 QVTC Pressure Sensor\n";
}

// The configuration's sensor lines: parts of the listed names, in other case.
inline std::string SensorConf() {
  return "sensor\tAcc\taccelerometer\n"
         "sensor\tGyroscope\tGYROSCOPE\n"
         "sensor\tMagnetic\tMagnetic\n"
         "sensor\tPxy\tProximity\n"
         "sensor\tLux\tLight\n"
         "sensor\tPressure\tPressure\n";
}

// "reading <handle> <ms> <values>" lines.
inline std::string Reading(int handle, int ms, const std::string& values) {
  return "reading " + std::to_string(handle) + " " + std::to_string(ms) + " " + values + "\n";
}

struct Bench {
  // A phone supporting `support`, whose sensors report what `script` adds to
  // the list, with extra phone.conf lines (fault knobs).
  Bench(const bench::Support& support, const std::string& script,
        const std::vector<std::string>& config = {})
      : phone(Describe(support, script, config)) {}

  static harness::PhoneDescription Describe(const bench::Support& support,
                                            const std::string& script,
                                            const std::vector<std::string>& config) {
    harness::PhoneDescription d = bench::Describe(support);
    d.files["/vendor/etc/PCBA.conf"] += SensorConf();
    d.files["/.sim/sensors"] = SensorList() + script;
    for (const std::string& line : config) d.config_lines.push_back(line);
    return d;
  }

  // Starts hwbench and opens a single-test list of the root menu.
  void OpenList(int root_row, const std::string& first_row, double clock_rate = 20) {
    phone.Start(clock_rate);
    phone.ChooseRoot(root_row);
    ASSERT_TRUE(phone.WaitForScreen(first_row));
  }
  // Runs row `row` of the list shown (of `rows` rows).
  void Run(int row, int rows) {
    phone.Choose(highlight_, row, rows);
    highlight_ = row;
  }
  // Waits until `runs` items have ended and the list `title` is drawn again
  // behind them (it empties the key queue first, so keys may be sent then).
  bool WaitForListAgain(const std::string& title, int runs) {
    return harness::WaitUntil(
        [&] {
          if (phone.CountLog("Test Time: ") < runs) return false;
          std::vector<harness::JournalFrame> frames = harness::ReadJournal(phone.root);
          return !frames.empty() && frames.back().FindText(title) != nullptr;
        },
        kItemLimit);
  }
  bool WaitForLog(const std::string& text) { return phone.program->WaitForLog(text, kItemLimit); }
  // Waits for the item's button wait, then presses `key`.
  void Answer(int key) {
    ASSERT_TRUE(WaitForLog("mmitest waite key"));
    phone.program->PressKey(0, key);
  }
  // Leaves the list and reads the result byte of case `id` from `file`.
  // A key sent before the list emptied the queue behind the item is dropped,
  // so Back is sent again until the file is written.
  int ResultAfterLeaving(int id, const char* file = bench::kPhoneFile) {
    EXPECT_TRUE(WaitForLog("Test Time: "));
    WaitForListAgain(file == bench::kPhoneFile ? "> Phone Single Test Item" : "> Proposed Items",
                     phone.CountLog("Test Time: "));
    const std::string written = std::string(file) + " pcba_phone";
    bool left = false;
    for (int attempt = 0; attempt < kBackAttempts && !left; ++attempt) {
      phone.Back();
      left = phone.program->WaitForLog(written, milliseconds(2000));
    }
    EXPECT_TRUE(left);
    std::string image = phone.root.ReadFile(file);
    return image.size() == 256 ? static_cast<unsigned char>(image[4 * id + 3]) : -1;
  }
  // What the program asked the sensors service, one call a line.
  std::string ServiceLog() const {
    return phone.root.ReadFile("/.sim/sensors.log");
  }

  bench::Phone phone;

 private:
  int highlight_ = 0;
};

// The text entries of a screen that read `text`.
inline std::vector<harness::JournalEntry> TextsOf(const harness::JournalFrame* screen,
                                                   const std::string& text) {
  std::vector<harness::JournalEntry> out;
  if (screen == nullptr) return out;
  for (const harness::JournalEntry& e : screen->entries) {
    if (e.kind == "text" && e.text == text) out.push_back(e);
  }
  return out;
}

}  // namespace sensor_bench
