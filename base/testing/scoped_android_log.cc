// Test helper that redirects the host Android log to a temporary file.
#include "base/testing/scoped_android_log.h"

#include <unistd.h>

#include <cstdlib>

namespace base_testing {

// Creates an empty temporary file and points the log's environment variable at it, then restores
// the variable and deletes the file on destruction.
ScopedAndroidLog::ScopedAndroidLog() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/android_log_XXXXXX";
  // mkstemp replaces the X characters in place, so pattern holds the real name afterwards.
  int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  path_ = pattern;
  const char* previous = std::getenv(base_host::kAndroidLogFileVariable);
  // Keeps an unset variable distinct from an empty one.
  had_previous_ = previous != nullptr;
  if (had_previous_) previous_ = previous;
  setenv(base_host::kAndroidLogFileVariable, path_.c_str(), 1);
}

ScopedAndroidLog::~ScopedAndroidLog() {
  if (had_previous_) {
    setenv(base_host::kAndroidLogFileVariable, previous_.c_str(), 1);
  } else {
    unsetenv(base_host::kAndroidLogFileVariable);
  }
  unlink(path_.c_str());
}

std::vector<base_host::AndroidLogEntry> ScopedAndroidLog::Entries() const {
  return base_host::ReadAndroidLogFile(path_);
}

}  // namespace base_testing
