// A scratch phone root for the hwbench fuzzers: one temporary folder per
// process, removed at exit (a run that ends on a finding leaves it), whose
// simulated log goes to /dev/null so that long runs do not fill the disk. The
// root is in force only while a RootedRun lives, so libFuzzer's own file calls
// between inputs (which pass through the host layer's wrappers too) see the
// host's paths.
#ifndef FUZZ_HWBENCH_FUZZ_ROOT_H_
#define FUZZ_HWBENCH_FUZZ_ROOT_H_

#include <string>
#include <string_view>

namespace vantra::fuzz {

// The scratch root's host folder, created on first use.
const std::string& HwbenchFuzzRoot();

// Writes `bytes` as the program file `path` ("/vendor/etc/PCBA.conf") under the
// root, creating its folders; aborts when it cannot (the run would be void).
void WriteRootFile(const std::string& path, std::string_view bytes);
// Removes the program file `path` under the root, if it is there.
void RemoveRootFile(const std::string& path);
// The bytes of the program file `path` under the root ("" when missing).
std::string ReadRootFile(const std::string& path);

// libFuzzer writes a finding while the input runs, so with the root in force;
// an absolute artifact path would then be taken under the root. Called from
// LLVMFuzzerInitialize, this gives such paths relative to the working folder.
void KeepArtifactPathsOffRoot(int argc, char** argv);

// Puts the scratch root in force for the program code called in its scope.
class RootedRun {
 public:
  RootedRun();
  ~RootedRun();
  RootedRun(const RootedRun&) = delete;
  RootedRun& operator=(const RootedRun&) = delete;
};

}  // namespace vantra::fuzz

#endif  // FUZZ_HWBENCH_FUZZ_ROOT_H_
