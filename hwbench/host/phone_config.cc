/*
 * Turns configuration text into an ordered list of key and value strings and answers queries by
 * searching it. Duplicate keys stay in the list, and the integer getters convert the text from Get
 * on each call. An object is a snapshot: a changed file shows only after another Load.
 */
#include "phone_config.h"

#include <cstdlib>

#include "root_path.h"
#include "sim_files.h"

namespace host {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The carriage return of a CRLF line ending is dropped too.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

PhoneConfig PhoneConfig::Load() { return Parse(ReadHostFile(SimPath("phone.conf"))); }

PhoneConfig PhoneConfig::Parse(std::string_view text) {
  PhoneConfig config;
  for (const std::string& whole : SplitLines(text)) {
    std::string_view line = Trim(whole);
    // The first '=' splits the line, so "a = b=c" gives the value "b=c". A '#' after a value stays
    // part of that value.
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string_view::npos) continue;
    config.entries_.emplace_back(std::string(Trim(line.substr(0, eq))),
                                 std::string(Trim(line.substr(eq + 1))));
  }
  return config;
}

bool PhoneConfig::Has(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (k == key) return true;
  }
  return false;
}

std::string PhoneConfig::Get(std::string_view key, std::string_view fallback) const {
  // The last line of a key wins, so appended lines override earlier ones.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->first == key) return it->second;
  }
  return std::string(fallback);
}

long PhoneConfig::GetInt(std::string_view key, long fallback) const {
  // The fallback covers only a missing key; a key with an empty or non-numeric value gives 0.
  if (!Has(key)) return fallback;
  // Base 0 also takes prefixes: "0x10" is 16 and "010" is 8.
  return std::strtol(Get(key).c_str(), nullptr, 0);
}

std::vector<long> PhoneConfig::GetInts(std::string_view key) const {
  std::vector<long> out;
  std::string list = Get(key);
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    // For "0,719" the pieces start at 0 and 2. "1,,2" gives 1, 0, 2, while a trailing comma adds
    // nothing.
    out.push_back(std::strtol(list.substr(start, comma - start).c_str(), nullptr, 0));
    start = comma + 1;
  }
  return out;
}

}  // namespace host
