/*
 * Keeps a change count per property name in a text file and answers the __system_property_ calls
 * from it and from property_get. A change reads, increments and rewrites the whole file under a
 * file lock. Handles carry just a name, so reading a value or serial through an old handle gives
 * the current state.
 */
#include "property_serials.h"

#include <cutils/properties.h>
#include <sys/system_properties.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "root_path.h"
#include "sim_files.h"

struct prop_info {
  std::string name;
};

namespace host {
namespace {

std::string SerialFile() { return SimPath("property_serials"); }

std::map<std::string, uint32_t> ReadSerials() {
  std::map<std::string, uint32_t> serials;
  for (const std::string& line : SplitLines(ReadHostFile(SerialFile()))) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The last line of a repeated name wins, and text that is not a number counts as 0.
    serials[line.substr(0, eq)] = static_cast<uint32_t>(std::strtoul(line.c_str() + eq + 1, nullptr, 10));
  }
  return serials;
}

}  // namespace

void CountPropertyChange(std::string_view name) {
  std::string path = SerialFile();
  // The lock covers the read as well as the write; otherwise two setters could both read 4 and
  // both store 5, losing a change.
  HostFileLock lock(path);
  std::map<std::string, uint32_t> serials = ReadSerials();
  // A name without an entry starts at 0, so its first change gives serial 1.
  ++serials[std::string(name)];
  std::string text;
  for (const auto& [key, serial] : serials) text += key + "=" + std::to_string(serial) + "\n";
  WriteHostFile(path, text);
}

}  // namespace host

extern "C" const prop_info* __system_property_find(const char* name) {
  if (name == nullptr) return nullptr;
  char value[PROPERTY_VALUE_MAX];
  // A property set to "" reads as unset; it exists once it has a serial.
  if (property_get(name, value, "") == 0 && host::ReadSerials().count(name) == 0) return nullptr;
  // Found properties stay valid for the whole run, as in the property area.
  static std::mutex lock;
  static auto* found = new std::map<std::string, prop_info>();
  std::lock_guard<std::mutex> guard(lock);
  // Finding a name again returns the same pointer, because try_emplace keeps an existing entry.
  // Map entries do not move when others are added, so pointers handed out earlier stay good.
  return &found->try_emplace(name, prop_info{name}).first->second;
}

extern "C" uint32_t __system_property_serial(const prop_info* pi) {
  if (pi == nullptr) return 0;
  std::map<std::string, uint32_t> serials = host::ReadSerials();
  auto it = serials.find(pi->name);
  // A property from the initial file has not changed yet.
  return it == serials.end() ? 0 : it->second;
}

extern "C" int __system_property_read(const prop_info* pi, char* name, char* value) {
  if (pi == nullptr || value == nullptr) return 0;
  if (name != nullptr) {
    std::strncpy(name, pi->name.c_str(), PROP_NAME_MAX - 1);
    // strncpy adds no terminator when the name fills the space, so it is set here; longer names
    // are cut.
    name[PROP_NAME_MAX - 1] = '\0';
  }
  return property_get(pi->name.c_str(), value, "");
}
