// Fills the result array of a process or resolve native: slot 0 the output bytes,
// slot 1 the status record. Only slots that exist are written, and a null array
// gets nothing, so a short or missing array, or one that cannot hold byte
// arrays, never raises a Java exception.
#ifndef JNI_COMMON_RESULT_SLOTS_H_
#define JNI_COMMON_RESULT_SLOTS_H_

#include <jni.h>

#include <string>

#include "quor/cc/status.h"

namespace vantra {
namespace jni {

void StoreResultSlots(JNIEnv* env, jobjectArray result, const std::string& output,
                      const quor::Status& status) noexcept;

}  // namespace jni
}  // namespace vantra

#endif  // JNI_COMMON_RESULT_SLOTS_H_
