// System properties of the simulated phone: "name=value" lines in
// <root>/.sim/properties, read again on every get so the harness can change them
// while the program runs. A set rewrites the file under its lock.
#include <cutils/properties.h>

#include <cstring>
#include <string>
#include <string_view>

#include "property_serials.h"
#include "root_path.h"
#include "sim_files.h"
#include "supplicant_sim.h"

namespace {

std::string PropertyFile() { return host::SimPath("properties"); }

// Finds `key` in the property text; the last line of a key wins.
bool IsLineOf(const std::string& line, std::string_view key) {
  return line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
         line[key.size()] == '=';
}

bool FindProperty(std::string_view text, std::string_view key, std::string* value) {
  bool found = false;
  for (const std::string& line : host::SplitLines(text)) {
    if (IsLineOf(line, key)) {
      *value = line.substr(key.size() + 1);
      found = true;
    }
  }
  return found;
}

// Simulated services that "ctl.start" and "ctl.stop" of their name start and stop.
struct ServiceHook {
  const char* name;
  void (*start)();
  void (*stop)();
};

const ServiceHook kServices[] = {
    {"wpa_supplicant", host::SupplicantStart, host::SupplicantStop},
};

void RunServiceHook(const char* key, const char* value) {
  bool start = std::strcmp(key, "ctl.start") == 0;
  if (!start && std::strcmp(key, "ctl.stop") != 0) return;
  for (const ServiceHook& service : kServices) {
    if (std::strcmp(service.name, value) == 0) (start ? service.start : service.stop)();
  }
}

int CopyValue(const std::string& text, char* value) {
  size_t n = std::min(text.size(), static_cast<size_t>(PROPERTY_VALUE_MAX - 1));
  std::memcpy(value, text.data(), n);
  value[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
  if (value == nullptr) return 0;
  std::string found;
  // An empty stored value counts as unset, as on the phone.
  if (key != nullptr && FindProperty(host::ReadHostFile(PropertyFile()), key, &found) &&
      !found.empty()) {
    return CopyValue(found, value);
  }
  return CopyValue(default_value ? default_value : "", value);
}

extern "C" int property_set(const char* key, const char* value) {
  if (key == nullptr || value == nullptr || std::strlen(key) == 0 ||
      std::strchr(key, '=') != nullptr || std::strchr(key, '\n') != nullptr ||
      std::strchr(value, '\n') != nullptr || std::strlen(value) >= PROPERTY_VALUE_MAX) {
    return -1;
  }
  std::string path = PropertyFile();
  host::HostFileLock lock(path);
  std::string kept;
  for (const std::string& line : host::SplitLines(host::ReadHostFile(path))) {
    if (!IsLineOf(line, key)) kept += line + "\n";
  }
  kept += std::string(key) + "=" + value + "\n";
  if (!host::WriteHostFile(path, kept)) return -1;
  host::CountPropertyChange(key);
  RunServiceHook(key, value);
  return 0;
}
