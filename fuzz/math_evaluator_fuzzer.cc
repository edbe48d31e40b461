// Fuzzes EvaluateMath with an expression and up to nine float arguments: it must
// either write a result or fail with 7004 and a "math: " text, and never trap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "quor/cc/math_evaluator.h"

namespace {

// The MATH operator passes at most nine arguments ("a" to "i").
constexpr size_t kMaxArguments = 9;

std::vector<float> ArgumentsFrom(const std::string& bytes) {
  std::vector<float> arguments;
  for (size_t at = 0; at + sizeof(float) <= bytes.size() && arguments.size() < kMaxArguments;
       at += sizeof(float)) {
    float value;
    memcpy(&value, bytes.data() + at, sizeof(value));
    arguments.push_back(value);
  }
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = vantra::fuzz::SplitFuzzInput(data, size, 2);
  const std::vector<float> arguments = ArgumentsFrom(parts[0]);
  constexpr uint32_t kUntouched = 0x7fc0dead;  // a NaN no evaluation produces by chance
  float result;
  memcpy(&result, &kUntouched, sizeof(result));
  const vantra::quor::Status status = vantra::quor::EvaluateMath(parts[1], arguments, &result);
  uint32_t result_bits;
  memcpy(&result_bits, &result, sizeof(result_bits));
  if (status.ok()) return 0;
  if (status.code() != vantra::quor::kStatusMathError ||
      status.message().compare(0, 6, "math: ") != 0 || result_bits != kUntouched) {
    abort();
  }
  return 0;
}
