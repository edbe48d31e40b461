/*
 * Copies bytes between Java arrays and native strings in both directions. Parsing goes through
 * such a copy too, so the parser never reads the Java heap directly.
 */
#include "jni/common/java_bytes.h"

namespace vantra {
namespace jni {

std::string CopyFromJavaBytes(JNIEnv* env, jbyteArray array) {
  if (array == nullptr) return std::string();
  const jsize length = env->GetArrayLength(array);
  std::string bytes(static_cast<size_t>(length), '\0');
  // The region call copies into storage already sized to the array, so there is no pinned buffer
  // to release afterwards.
  env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
  return bytes;
}

bool ParseFromJavaBytes(JNIEnv* env, jbyteArray array, google::protobuf::Message* message) {
  return message->ParseFromString(CopyFromJavaBytes(env, array));
}

jbyteArray NewJavaBytes(JNIEnv* env, const std::string& bytes) {
  const jsize length = static_cast<jsize>(bytes.size());
  jbyteArray array = env->NewByteArray(length);
  if (array == nullptr) {
    // The natives report through their status record, never by throwing.
    env->ExceptionClear();
    return nullptr;
  }
  env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(bytes.data()));
  return array;
}

}  // namespace jni
}  // namespace vantra
