#include "jni/common/result_slots.h"

#include "jni/common/java_bytes.h"
#include "jni/common/status_record.h"

namespace vantra {
namespace jni {
namespace {

constexpr jsize kOutputSlot = 0;
constexpr jsize kStatusSlot = 1;

void StoreSlot(JNIEnv* env, jobjectArray result, jsize slot, const std::string& bytes) {
  if (slot >= env->GetArrayLength(result)) return;
  jbyteArray array = NewJavaBytes(env, bytes);
  if (array == nullptr) return;
  env->SetObjectArrayElement(result, slot, array);
  // An array whose element type cannot hold a byte array refuses the store.
  if (env->ExceptionCheck()) env->ExceptionClear();
  env->DeleteLocalRef(array);
}

}  // namespace

void StoreResultSlots(JNIEnv* env, jobjectArray result, const std::string& output,
                      const quor::Status& status) noexcept {
  if (result == nullptr) return;
  StoreSlot(env, result, kOutputSlot, output);
  try {
    StoreSlot(env, result, kStatusSlot, SerializeStatusRecord(status));
  } catch (...) {
    // Out of memory for the record itself: the slot stays as the caller left it.
  }
}

}  // namespace jni
}  // namespace vantra
