// Record format of the host Android log stand-in. Each entry is appended, with
// one write, to the file named by ANDROID_LOG_FILE as one line
// "<priority>\t<tag>\t<text>" (backslash, newline and tab in tag and text written
// as \\, \n and \t), so entries survive an abort right after they are written.
#ifndef BASE_HOST_ANDROID_LOG_FILE_H_
#define BASE_HOST_ANDROID_LOG_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace base_host {

inline constexpr char kAndroidLogFileVariable[] = "ANDROID_LOG_FILE";

struct AndroidLogEntry {
  int priority = 0;
  std::string tag;
  std::string text;
};

// One entry as its line in the log file, newline included.
std::string EncodeAndroidLogEntry(int priority, std::string_view tag, std::string_view text);

// Every well-formed entry of the log file at `path`, in order; none when it is missing.
std::vector<AndroidLogEntry> ReadAndroidLogFile(const std::string& path);

}  // namespace base_host

#endif  // BASE_HOST_ANDROID_LOG_FILE_H_
