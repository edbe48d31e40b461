/*
 * Cuts a fuzzer input into parts with FuzzedDataProvider, and builds such an input by writing the
 * escapes that provider decodes.
 */
#include "fuzz/fuzz_input.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace vantra::fuzz {
namespace {

constexpr char kEscape = '\\';
// Any byte other than the escape ends a part after it.
constexpr char kPartEnd = 'n';

}  // namespace

std::vector<std::string> SplitFuzzInput(const uint8_t* data, size_t size, size_t part_count) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::string> parts;
  for (size_t i = 0; i + 1 < part_count; ++i) {
    // With the whole size as the limit, only an escape or the input's end ends a part.
    parts.push_back(provider.ConsumeRandomLengthString(size));
  }
  parts.push_back(provider.ConsumeRemainingBytesAsString());
  return parts;
}

std::string JoinFuzzInput(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    for (char c : parts[i]) {
      joined += c;
      if (c == kEscape && !last) joined += kEscape;
    }
    if (!last) {
      joined += kEscape;
      joined += kPartEnd;
    }
  }
  return joined;
}

}  // namespace vantra::fuzz
