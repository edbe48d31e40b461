// Test helpers: ScopedAndroidLog points the host Android log at a fresh file for
// the life of the object and reads back the entries written to it (also by
// death-test children, whose entries survive their abort); NativeLogEntry
// matches one entry.
#ifndef BASE_TESTING_SCOPED_ANDROID_LOG_H_
#define BASE_TESTING_SCOPED_ANDROID_LOG_H_

#include <string>
#include <vector>

#include "base/host/android_log_file.h"
#include "gmock/gmock.h"

namespace base_testing {

class ScopedAndroidLog {
 public:
  ScopedAndroidLog();
  ~ScopedAndroidLog();
  ScopedAndroidLog(const ScopedAndroidLog&) = delete;
  ScopedAndroidLog& operator=(const ScopedAndroidLog&) = delete;

  std::vector<base_host::AndroidLogEntry> Entries() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool had_previous_;
};

// Matches an entry of tag "native" with `priority` and a text matching `text`.
template <typename TextMatcher>
auto NativeLogEntry(int priority, TextMatcher text) {
  return ::testing::AllOf(::testing::Field(&base_host::AndroidLogEntry::priority, priority),
                          ::testing::Field(&base_host::AndroidLogEntry::tag, "native"),
                          ::testing::Field(&base_host::AndroidLogEntry::text, text));
}

}  // namespace base_testing

#endif  // BASE_TESTING_SCOPED_ANDROID_LOG_H_
