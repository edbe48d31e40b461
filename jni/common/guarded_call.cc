/*
 * Builds the failure Status under noexcept, where an exception that escaped would terminate the
 * process.
 */
#include "jni/common/guarded_call.h"

namespace vantra {
namespace jni {

quor::Status ExceptionStatus(int32_t code, const char* text) noexcept {
  try {
    return quor::Status(code, text);
  } catch (...) {
    return quor::Status(code, std::string());
  }
}

}  // namespace jni
}  // namespace vantra
