/*
 * Reads, writes, appends and locks whole files through the __real_ calls, each function opening
 * and closing its own descriptor. Failure comes back as an empty string or false. Writers share
 * WriteAll, which retries until the text is out.
 */
#include "sim_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "real_libc.h"

namespace host {

std::string ReadHostFile(const std::string& path) {
  int fd = __real_open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = __real_read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  __real_close(fd);
  return text;
}

static bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = __real_write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The process and thread ids in the temporary's name keep concurrent writers off each other's
// file. It sits beside the target because rename cannot cross file systems. On failure the old
// content stays.
bool WriteHostFile(const std::string& path, std::string_view text) {
  std::string temp = path + ".tmp." + std::to_string(getpid()) + "." +
                     std::to_string(static_cast<long>(gettid()));
  int fd = __real_open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
  __real_close(fd);
  if (!ok || __real_rename(temp.c_str(), path.c_str()) != 0) {
    __real_unlink(temp.c_str());
    return false;
  }
  return true;
}

bool AppendHostFile(const std::string& path, std::string_view text) {
  int fd = __real_open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
  __real_close(fd);
  return ok;
}

bool HostFileExists(const std::string& path) {
  struct stat st;
  return __real_stat(path.c_str(), &st) == 0;
}

// "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a": a final newline starts no extra
// line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool MakeHostDirs(const std::string& path) {
  // Starting at 1 skips the leading slash, so "/a/b" creates "/a" and then "/a/b".
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string prefix = path.substr(0, pos);
    if (__real_mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

HostFileLock::HostFileLock(const std::string& path) {
  fd_ = __real_open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ >= 0) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

// Closing the descriptor releases the flock. The .lock file stays, so later holders lock the same
// file.
HostFileLock::~HostFileLock() {
  if (fd_ >= 0) __real_close(fd_);
}

}  // namespace host
