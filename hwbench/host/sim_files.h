// Small file helpers of the stand-in layer. They take host paths (already under the
// root) and use the host C library directly, so the layer's own files never pass
// through the program's path mapping.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The whole file, or "" when it cannot be read.
std::string ReadHostFile(const std::string& path);
// Replaces the file's content atomically (write to a temporary, then rename).
bool WriteHostFile(const std::string& path, std::string_view text);
// Appends with one write, so lines from several threads or processes stay whole.
bool AppendHostFile(const std::string& path, std::string_view text);
bool HostFileExists(const std::string& path);
// The lines of a text, without their newlines (a last line without one counts).
std::vector<std::string> SplitLines(std::string_view text);
// Creates the folder and its parents.
bool MakeHostDirs(const std::string& path);

// Holds an exclusive lock on <path>.lock while it lives; the harness takes the same
// lock when it edits a file that the layer also rewrites.
class HostFileLock {
 public:
  explicit HostFileLock(const std::string& path);
  ~HostFileLock();
  HostFileLock(const HostFileLock&) = delete;
  HostFileLock& operator=(const HostFileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace host
