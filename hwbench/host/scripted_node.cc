/*
 * Gives plain files in the root a scripted behaviour. A read at the start of the file first moves
 * the next value from the script into the file and then lets the host read proceed; a write goes
 * to the file, is logged and may change what other nodes read. All state lives in the script
 * files, not in memory, so it is shared by all descriptors of a node and with whoever else edits
 * the scripts. Changes to a script are made under its HostFileLock.
 */
#include "scripted_node.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "node_table.h"
#include "open_node.h"
#include "real_libc.h"
#include "root_path.h"
#include "sim_files.h"

namespace host {
namespace {

// Empty fields are kept, so positions stay fixed: "a<TAB><TAB>b" gives "a", "" and "b", and an
// empty line gives one empty field.
std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::string AbsoluteProgramPath(std::string_view program_path) {
  // Relative program paths are relative to the root, the program's working folder.
  if (!program_path.empty() && program_path[0] == '/') return std::string(program_path);
  return "/" + std::string(program_path);
}

// Matches the prefix with its tab, whose 6 characters TakeNextValue cuts off.
bool IsValueLine(const std::string& line) { return line.rfind("value\t", 0) == 0; }

// Takes the next value off the script; the last value stays for later reads.
bool TakeNextValue(const std::string& script_path, std::string* value) {
  // Covers both the read and the rewrite; a line appended between them would otherwise be lost.
  HostFileLock lock(script_path);
  std::vector<std::string> lines = SplitLines(ReadHostFile(script_path));
  size_t values = 0;
  size_t first = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsValueLine(lines[i])) continue;
    if (values++ == 0) first = i;
  }
  if (values == 0) return false;
  *value = lines[first].substr(6);
  // With the values a, b and c this read returns a and leaves b and c; once c is alone it is
  // returned again and again and the script is not rewritten.
  if (values > 1) {
    lines.erase(lines.begin() + static_cast<long>(first));
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteHostFile(script_path, text);
  }
  return true;
}

// Rewrites the node's file in place, so descriptors already open see the new value.
void PutValue(const std::string& host_path, const std::string& value) {
  // O_TRUNC keeps the same file; replacing it by a rename would leave open descriptors on the old
  // one.
  int fd = __real_open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text = value + "\n";
  ssize_t ignored = __real_write(fd, text.data(), text.size());
  (void)ignored;
  __real_close(fd);
}

std::string WrittenText(const void* buf, size_t count) {
  std::string text(static_cast<const char*>(buf), count);
  // A program that writes "1" with a newline thus matches an on-write line for "1".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

class ScriptedNode : public OpenNode {
 public:
  ScriptedNode(std::string program_path, std::string host_path)
      : program_path_(std::move(program_path)), host_path_(std::move(host_path)) {}

  std::optional<ssize_t> Read(int fd, void*, size_t) override {
    // Only a read at offset 0 takes a value. When the program reads on in small pieces, or reads
    // once more to find the end of the file, the offset is past 0 and the value stays as it is.
    if (lseek(fd, 0, SEEK_CUR) == 0) {
      std::string value;
      if (TakeNextValue(ScriptPath(program_path_), &value)) PutValue(host_path_, value);
    }
    return std::nullopt;  // the host read returns what is in the file now
  }

  std::optional<ssize_t> Write(int fd, const void* buf, size_t count) override {
    // Tested before the host write, so a failing write leaves the file, the log and the other
    // nodes untouched.
    if (WritesFail()) {
      errno = EIO;
      return -1;
    }
    ssize_t written = __real_write(fd, buf, count);
    if (written < 0) return written;
    std::string text = WrittenText(buf, static_cast<size_t>(written));
    AppendHostFile(SimPath("writes.log"), program_path_ + "\t" + text + "\n");
    React(text);
    return written;
  }

 private:
  bool WritesFail() const {
    for (const std::string& line : SplitLines(ReadHostFile(ScriptPath(program_path_)))) {
      if (line == "write-fails") return true;
    }
    return false;
  }

  void React(const std::string& text) {
    for (const std::string& line : SplitLines(ReadHostFile(ScriptPath(program_path_)))) {
      std::vector<std::string> f = SplitTabs(line);
      // Every matching line takes effect, in script order, so for one path the last match wins.
      if (f.size() == 4 && f[0] == "on-write" && (f[1] == "*" || f[1] == text)) {
        SetNodeValue(f[2], f[3]);
      }
    }
  }

  std::string program_path_;
  std::string host_path_;
};

}  // namespace

std::string ScriptPath(std::string_view program_path) {
  return SimPath("nodes" + AbsoluteProgramPath(program_path));
}

bool IsScriptedNode(std::string_view program_path) {
  // Without a root folder the paths are the host's own, and no node is treated as scripted.
  if (Root().empty()) return false;
  return HostFileExists(ScriptPath(program_path));
}

int OpenScriptedNode(std::string_view program_path, const std::string& host_path, int flags,
                     mode_t mode) {
  // The script alone makes the node exist: an open without O_CREAT would fail if its file were
  // absent.
  if (!HostFileExists(host_path)) AppendHostFile(host_path, "");
  int fd = __real_open(host_path.c_str(), flags, mode);
  if (fd < 0) return fd;
  RegisterNode(fd, std::make_shared<ScriptedNode>(AbsoluteProgramPath(program_path), host_path));
  return fd;
}

void SetNodeValue(std::string_view program_path, std::string_view value) {
  std::string script = ScriptPath(program_path);
  if (!HostFileExists(script)) {
    PutValue(MapPath(AbsoluteProgramPath(program_path)), std::string(value));
    return;
  }
  HostFileLock lock(script);
  std::string text;
  for (const std::string& line : SplitLines(ReadHostFile(script))) {
    if (!IsValueLine(line)) text += line + "\n";
  }
  // All queued values give way to this one, while on-write and write-fails lines stay. Setting 5
  // on a script with the values 1 and 2 leaves just 5, which reaches the file at the next read
  // from offset 0.
  text += "value\t" + std::string(value) + "\n";
  WriteHostFile(script, text);
}

}  // namespace host
