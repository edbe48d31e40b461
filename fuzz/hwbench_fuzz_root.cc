/*
 * Maps program paths into one temporary host folder, made when a path or a RootedRun first needs
 * it. The file helpers prefix that folder themselves, while RootedRun hands it to the host layer
 * and its destructor sets the root back to empty. The folder's name is shared state: once set,
 * later calls return it and the exit handler deletes by it.
 */
#include "fuzz/hwbench_fuzz_root.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "real_libc.h"
#include "root_path.h"
#include "sim_files.h"

namespace vantra::fuzz {
namespace {

// The flags of libFuzzer that name where a finding is written.
const char* const kArtifactFlags[] = {"-artifact_prefix=", "-exact_artifact_path="};

// Folders nftw may keep open while it removes the root.
constexpr int kRemoveOpenDirs = 16;
// Memory-backed folders first: every input rewrites files.
const char* const kTempParents[] = {"/dev/shm", "/tmp"};

std::string& RootFolder() {
  static std::string folder;
  return folder;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// Depth-first order empties each folder before its own removal, and FTW_PHYS removes the log link
// itself instead of following it.
void RemoveRoot() {
  if (!RootFolder().empty())
    nftw(RootFolder().c_str(), RemoveEntry, kRemoveOpenDirs, FTW_DEPTH | FTW_PHYS);
}

std::string HostPath(const std::string& path) { return HwbenchFuzzRoot() + path; }

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

const std::string& HwbenchFuzzRoot() {
  std::string& folder = RootFolder();
  if (!folder.empty()) return folder;
  for (const char* parent : kTempParents) {
    std::string pattern = std::string(parent) + "/hwbench-fuzz-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real name; a parent where it
    // fails is passed over.
    if (mkdtemp(pattern.data()) != nullptr) {
      folder = pattern;
      break;
    }
  }
  if (folder.empty()) {
    perror("hwbench fuzz root");
    abort();
  }
  // Registered after the static name was constructed, so at exit it runs before that string is
  // destroyed.
  atexit(RemoveRoot);
  const std::string sim = folder + "/.sim";
  if (!host::MakeHostDirs(sim) || symlink("/dev/null", (sim + "/log.txt").c_str()) != 0) {
    perror("hwbench fuzz root log");
    abort();
  }
  return folder;
}

// Rewritten in place: a rename over the old file would make the file system
// flush it each time.
void WriteRootFile(const std::string& path, std::string_view bytes) {
  const std::string host_path = HostPath(path);
  int fd = -1;
  if (host::MakeHostDirs(ParentOf(host_path))) {
    fd = __real_open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  size_t done = 0;
  // A write may take fewer bytes than asked, so the rest is sent again from done.
  while (fd >= 0 && done < bytes.size()) {
    ssize_t n = __real_write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (fd < 0 || done != bytes.size() || __real_close(fd) != 0) {
    perror(host_path.c_str());
    abort();
  }
}

void RemoveRootFile(const std::string& path) { ::remove(HostPath(path).c_str()); }

std::string ReadRootFile(const std::string& path) { return host::ReadHostFile(HostPath(path)); }

void KeepArtifactPathsOffRoot(int argc, char** argv) {
  // The rewritten arguments must outlive the run.
  static std::deque<std::string> rewritten;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) return;
  std::string up;  // from the working folder back to "/"
  for (const char* c = cwd; *c != '\0'; ++c) {
    // In / itself the only slash is the last character, so up stays empty.
    if (*c == '/' && c[1] != '\0') up += "../";
  }
  for (int i = 1; i < argc; ++i) {
    for (const char* flag : kArtifactFlags) {
      const size_t flag_len = strlen(flag);
      if (strncmp(argv[i], flag, flag_len) != 0 || argv[i][flag_len] != '/') continue;
      // From /home/u, up is ../../ and -artifact_prefix=/out/ becomes -artifact_prefix=../../out/.
      // A deque leaves earlier strings in place as it grows, so the pointers already put in argv
      // stay valid.
      rewritten.push_back(flag + up + (argv[i] + flag_len + 1));
      argv[i] = rewritten.back().data();
    }
  }
}

RootedRun::RootedRun() { host::SetRoot(HwbenchFuzzRoot()); }

RootedRun::~RootedRun() { host::SetRoot(""); }

}  // namespace vantra::fuzz
