// Differential fuzzer of the transform processor: a Transform program and one
// input message, both as bytes from outside, run once with the fast paths
// (canonical bytes bound, read and emitted as they are) and once on the general
// path. Both must give the same status code, text and output bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "quor/cc/transform_processor.h"

namespace {

struct Run {
  vantra::quor::Status status;
  std::string output;
};

Run ProcessWith(const std::string& program, const std::string& input, bool fast_paths) {
  std::unique_ptr<vantra::quor::TransformProcessor> processor =
      vantra::quor::TransformProcessor::FromSerializedTransform(program);
  processor->set_fast_paths(fast_paths);
  Run run;
  std::vector<std::string*> outputs = {&run.output};
  run.status = processor->Process({&input}, &outputs);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = vantra::fuzz::SplitFuzzInput(data, size, 2);
  const Run fast = ProcessWith(parts[0], parts[1], /*fast_paths=*/true);
  const Run general = ProcessWith(parts[0], parts[1], /*fast_paths=*/false);
  if (fast.status.code() != general.status.code() ||
      fast.status.message() != general.status.message() || fast.output != general.output) {
    std::fprintf(
        stderr,
        "fast path: %d \"%s\", %zu output bytes\ngeneral path: %d \"%s\", %zu output bytes\n",
        fast.status.code(), fast.status.message().c_str(), fast.output.size(),
        general.status.code(), general.status.message().c_str(), general.output.size());
    abort();  // The fast paths changed what the program does.
  }
  return 0;
}
