// Operators and calls of the transform processor.
#include "quor/cc/transform_processor.h"

namespace vantra::quor {
namespace {

constexpr int kUnsupportedValueLine = 745;

}  // namespace

Status TransformProcessor::EvaluateBinaryOp(const BinaryOpValue&, int32_t, Holder*) {
  return RaiseError(kUnsupportedValueLine, "Unsupported value type.");
}
Status TransformProcessor::EvaluateUnaryOp(const UnaryOpValue&, int32_t, Holder*) {
  return RaiseError(kUnsupportedValueLine, "Unsupported value type.");
}
Status TransformProcessor::EvaluateNAryOp(const NAryOpValue&, int32_t, Holder*) {
  return RaiseError(kUnsupportedValueLine, "Unsupported value type.");
}
Status TransformProcessor::EvaluateCall(const CallValue&, int32_t, Holder*) {
  return RaiseError(kUnsupportedValueLine, "Unsupported value type.");
}

}  // namespace vantra::quor
