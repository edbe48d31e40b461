// Fuzzes the transform processor with a Transform program and one input
// message, both as bytes from outside, run twice on one processor: every run
// must be independent of the one before it.
#include <cstdint>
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

Run ProcessOnce(vantra::quor::TransformProcessor& processor, const std::string& input) {
  Run run;
  std::vector<std::string*> outputs = {&run.output};
  run.status = processor.Process({&input}, &outputs);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = vantra::fuzz::SplitFuzzInput(data, size, 2);
  std::unique_ptr<vantra::quor::TransformProcessor> processor =
      vantra::quor::TransformProcessor::FromSerializedTransform(parts[0]);
  const Run first = ProcessOnce(*processor, parts[1]);
  const Run second = ProcessOnce(*processor, parts[1]);
  if (first.status.code() != second.status.code() ||
      first.status.message() != second.status.message() || first.output != second.output) {
    abort();  // A run saw state left behind by the run before it.
  }
  return 0;
}
