// The simulated phone's configuration: "key = value" lines in <root>/.sim/phone.conf
// ("#" starts a comment). The harness writes it; simulated devices read their keys
// when they are opened. The file is read again on every call, so a test may change
// it while the program runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

class PhoneConfig {
 public:
  // Reads the current configuration file (a missing file is an empty one).
  static PhoneConfig Load();
  // Parses configuration text (tests, and Load).
  static PhoneConfig Parse(std::string_view text);

  bool Has(std::string_view key) const;
  std::string Get(std::string_view key, std::string_view fallback = "") const;
  long GetInt(std::string_view key, long fallback) const;
  // A comma-separated list of integers ("0,719"); missing or malformed numbers are 0.
  std::vector<long> GetInts(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace host
