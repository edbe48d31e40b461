// Splits one fuzzer input into the separate byte strings a target needs
// (program and input, document and element and model, ...), and joins such
// strings back into one input, for writing seeds and regression cases.
#ifndef FUZZ_FUZZ_INPUT_H_
#define FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantra::fuzz {

// Every part but the last ends at a backslash followed by any other byte; a
// doubled backslash stands for one. The last part is the rest of the input.
// Missing parts are empty. This is libFuzzer's FuzzedDataProvider encoding of
// ConsumeRandomLengthString, so mutations shift the part boundaries naturally.
std::vector<std::string> SplitFuzzInput(const uint8_t* data, size_t size, size_t part_count);

// The input that SplitFuzzInput splits into `parts`.
std::string JoinFuzzInput(const std::vector<std::string>& parts);

}  // namespace vantra::fuzz

#endif  // FUZZ_FUZZ_INPUT_H_
