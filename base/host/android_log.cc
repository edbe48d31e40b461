// Host stand-in of __android_log_write: appends each entry to the log file in
// the record format of android_log_file.h.
#include <android/log.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "base/host/android_log_file.h"

namespace base_host {
namespace {

// Turns each log call into one tab-separated line appended to a file, and parses such a file back
// into entries. __android_log_write looks up the path on each call, encodes the entry and hands it
// to a single write. Escaping tag and text leaves raw tabs and newlines free to act as separators,
// which ReadAndroidLogFile relies on when it splits a line before unescaping its parts.
void AppendEscaped(std::string_view text, std::string* out) {
  for (char c : text) {
    switch (c) {
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\t': out->append("\\t"); break;
      default: out->push_back(c);
    }
  }
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it stands.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    char next = text[++i];
    // An escaped character other than n or t stands for itself, which also turns a doubled
    // backslash back into one.
    out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
  }
  return out;
}

}  // namespace

std::string EncodeAndroidLogEntry(int priority, std::string_view tag, std::string_view text) {
  std::string line = std::to_string(priority);
  line.push_back('\t');
  AppendEscaped(tag, &line);
  line.push_back('\t');
  AppendEscaped(text, &line);
  line.push_back('\n');
  return line;
}

std::vector<AndroidLogEntry> ReadAndroidLogFile(const std::string& path) {
  std::vector<AndroidLogEntry> entries;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    size_t first_tab = line.find('\t');
    // In "4<tab>native<tab>hi" the tabs are at 1 and 8, so the tag is the 6 characters from 2 and
    // the text starts at 9. A line with fewer than two tabs is skipped.
    size_t second_tab = first_tab == std::string::npos ? first_tab : line.find('\t', first_tab + 1);
    if (second_tab == std::string::npos) continue;
    AndroidLogEntry entry;
    entry.priority = std::atoi(line.substr(0, first_tab).c_str());
    entry.tag = Unescape(std::string_view(line).substr(first_tab + 1, second_tab - first_tab - 1));
    entry.text = Unescape(std::string_view(line).substr(second_tab + 1));
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace base_host

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  const char* path = std::getenv(base_host::kAndroidLogFileVariable);
  if (path == nullptr || *path == '\0') return 0;
  std::string line = base_host::EncodeAndroidLogEntry(prio, tag ? tag : "", text ? text : "");
  // O_APPEND places each write at the current end of the file, although the file is opened anew
  // for each entry.
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -errno;
  ssize_t written = write(fd, line.data(), line.size());
  // errno is read before close, which could change it.
  int result = written < 0 ? -errno : static_cast<int>(written);
  close(fd);
  return result;
}
