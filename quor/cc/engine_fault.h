// EngineFault: a failure found by one of the engine's pure helpers (wire-level
// reads, format scanning), holding the error text and the fixed source line
// the text names. The transform processor raises it as an 8001 error.
#ifndef QUOR_CC_ENGINE_FAULT_H_
#define QUOR_CC_ENGINE_FAULT_H_

#include <optional>
#include <string>

namespace vantra::quor {

struct EngineFault {
  int line;
  std::string text;
};

// No value means success.
using MaybeFault = std::optional<EngineFault>;

}  // namespace vantra::quor

#endif  // QUOR_CC_ENGINE_FAULT_H_
