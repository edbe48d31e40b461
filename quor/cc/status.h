// Status: the result of every operation of the native libraries that can fail,
// an integer code (0 is success) and the error text composed by the raiser.
// It is a plain value, returned and passed up, never thrown.
#ifndef QUOR_CC_STATUS_H_
#define QUOR_CC_STATUS_H_

#include <cstdint>
#include <string>

namespace vantra::quor {

// The one table of status codes of the system; no other code is produced.
enum StatusCode : int32_t {
  kStatusOk = 0,
  // Style-sheet resolver and its syntax-tree walk.
  kStatusResolverError = 6002,
  // UI-tree visitor: an expected extension is not there.
  kStatusExtensionNotFound = 6005,
  // Converter: "pb_to_fb: OOM."
  kStatusConverterOutOfMemory = 6008,
  // Converter: a build stack does not have the expected size.
  kStatusConverterStackSizeMismatch = 6013,
  // Converter in key-ordering mode: an empty map key.
  kStatusConverterNullKey = 6015,
  // "Protobuf parse error" of the PbToFb natives.
  kStatusProtobufParseError = 7001,
  // Math evaluator; texts start with "math: ".
  kStatusMathError = 7004,
  // Transform processor; texts end with the engine's source position.
  kStatusTransformError = 8001,
};

class Status {
 public:
  // Success: code 0 and an empty message.
  Status() = default;
  // A failure holding its own copy of the text.
  Status(int32_t code, std::string message);

  int32_t code() const { return code_; }
  const std::string& message() const { return message_; }
  // Callers test only the code.
  bool ok() const { return code_ == kStatusOk; }

 private:
  int32_t code_ = kStatusOk;
  std::string message_;
};

}  // namespace vantra::quor

#endif  // QUOR_CC_STATUS_H_
