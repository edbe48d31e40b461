// A simulated phone for the sensor tests and calibrations: the sensors service
// with the phone's sensors (and the readings a case gives them) and the sensor
// lines of the configuration file.
#pragma once

#include <string>
#include <vector>

#include "testing/bench_phone.h"

namespace sensor_bench {

// Handles (and types) of the phone's sensors in the service's list.
constexpr int kAcc = 1;
constexpr int kMag = 2;
constexpr int kGyro = 4;
constexpr int kLight = 5;
constexpr int kPressure = 6;
constexpr int kProximity = 8;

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

  // What the program asked the sensors service, one call a line.
  std::string ServiceLog() const {
    return phone.root.ReadFile("/.sim/sensors.log");
  }

  bench::Phone phone;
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
