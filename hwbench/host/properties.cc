// System properties of the simulated phone: "name=value" lines in
// <root>/.sim/properties, read again on every get so the harness can change them
// while the program runs. A set rewrites the file under its lock.
#include <cutils/properties.h>

#include <cstring>
#include <string>
#include <string_view>

#include "root_path.h"
#include "sim_files.h"

namespace {

std::string PropertyFile() { return host::SimPath("properties"); }

// Finds `key` in the property text; the last line of a key wins.
bool FindProperty(std::string_view text, std::string_view key, std::string* value) {
  bool found = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
        line[key.size()] == '=') {
      *value = std::string(line.substr(key.size() + 1));
      found = true;
    }
  }
  return found;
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
  std::string text = host::ReadHostFile(path);
  std::string kept;
  std::string_view rest = text;
  std::string prefix = std::string(key) + "=";
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.compare(0, prefix.size(), prefix) != 0) kept += std::string(line) + "\n";
  }
  kept += prefix + value + "\n";
  return host::WriteHostFile(path, kept) ? 0 : -1;
}
