#include "shell_commands.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "root_path.h"
#include "sim_files.h"

namespace host {
namespace {

using Args = std::vector<std::string>;

Args SplitWords(const std::string& command) {
  Args words;
  std::string word;
  for (char c : command) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  // A trailing "&" only puts the command in the background.
  if (!words.empty() && words.back() == "&") words.pop_back();
  return words;
}

// rm [-f] PATH...: removes what each path (with shell wildcards) names in the root.
int RemoveFiles(const Args& args) {
  bool force = false;
  int status = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i][0] == '-') {
      force = force || args[i].find('f') != std::string::npos;
      continue;
    }
    glob_t matches{};
    if (glob(MapPath(args[i]).c_str(), 0, nullptr, &matches) == 0) {
      for (size_t m = 0; m < matches.gl_pathc; ++m) {
        // Through the program's unlink, so a path under the root is not mapped again.
        if (unlink(matches.gl_pathv[m]) != 0 && !force) status = 1;
      }
    } else if (!force) {
      status = 1;
    }
    globfree(&matches);
  }
  return status;
}

// echo TEXT... > PATH (or >> PATH): writes through the program's own file calls, so
// a scripted node logs the write and reacts to it.
int EchoToFile(const Args& args) {
  size_t redirect = 1;
  while (redirect < args.size() && args[redirect] != ">" && args[redirect] != ">>") ++redirect;
  if (redirect + 1 >= args.size()) return 0;
  std::string text;
  for (size_t i = 1; i < redirect; ++i) text += (i > 1 ? " " : "") + args[i];
  text += "\n";
  int flags = O_WRONLY | O_CREAT | (args[redirect] == ">>" ? O_APPEND : O_TRUNC);
  int fd = open(args[redirect + 1].c_str(), flags, 0666);
  if (fd < 0) return 1;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok ? 0 : 1;
}

// chmod MODE PATH...
int ChangeMode(const Args& args) {
  if (args.size() < 3) return 1;
  mode_t mode = static_cast<mode_t>(std::strtol(args[1].c_str(), nullptr, 8));
  int status = 0;
  for (size_t i = 2; i < args.size(); ++i) {
    if (chmod(args[i].c_str(), mode) != 0) status = 1;
  }
  return status;
}

struct ShellCommand {
  const char* name;
  int (*run)(const Args& args);
};

const ShellCommand kCommands[] = {
    {"rm", RemoveFiles},
    {"echo", EchoToFile},
    {"chmod", ChangeMode},
};

bool IsFailing(const std::string& command) {
  for (const std::string& prefix : SplitLines(ReadHostFile(SimPath("shell.fail")))) {
    if (!prefix.empty() && command.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

constexpr int ExitStatus(int code) { return code << 8; }

}  // namespace

int RunShellCommand(const char* command) {
  // system(NULL) asks whether a shell exists.
  if (command == nullptr) return 1;
  std::string text = command;
  AppendHostFile(SimPath("shell.log"), text + "\n");
  if (IsFailing(text)) return ExitStatus(1);
  Args args = SplitWords(text);
  if (args.empty()) return ExitStatus(0);
  for (const ShellCommand& row : kCommands) {
    if (args[0] == row.name) return ExitStatus(row.run(args));
  }
  return ExitStatus(0);
}

}  // namespace host
