// Runs the body of a native so that no C++ exception can reach the JVM: an
// exception becomes a failure Status with the library's error code.
//   Status status = CallCatchingExceptions(kProcessorErrorCode, [&] { return Run(); });
#ifndef JNI_COMMON_GUARDED_CALL_H_
#define JNI_COMMON_GUARDED_CALL_H_

#include <cstdint>
#include <new>
#include <string>

#include "quor/cc/status.h"

namespace vantra {
namespace jni {

// The failure for a caught exception; falls back to an empty text when even that
// cannot be allocated.
quor::Status ExceptionStatus(int32_t code, const char* text) noexcept;

template <typename Body>
quor::Status CallCatchingExceptions(int32_t failure_code, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ExceptionStatus(failure_code, "Native call ran out of memory.");
  } catch (...) {
    return ExceptionStatus(failure_code, "Native call failed with an exception.");
  }
}

}  // namespace jni
}  // namespace vantra

#endif  // JNI_COMMON_GUARDED_CALL_H_
