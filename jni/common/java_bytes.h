// Moving bytes between Java byte arrays and native strings and messages, for the
// natives of libquor and libvyl. None of these leaves a Java exception pending.
#ifndef JNI_COMMON_JAVA_BYTES_H_
#define JNI_COMMON_JAVA_BYTES_H_

#include <jni.h>

#include <string>

#include "google/protobuf/message.h"

namespace vantra {
namespace jni {

// The array's bytes; a null array reads as empty.
std::string CopyFromJavaBytes(JNIEnv* env, jbyteArray array);

// Parses the array's bytes into `message` (a null array as empty input) and
// returns whether they parsed; after a failure `message` holds what the parser
// stored before it stopped.
bool ParseFromJavaBytes(JNIEnv* env, jbyteArray array, google::protobuf::Message* message);

// A new Java byte array holding `bytes`, or null when the VM cannot allocate it.
jbyteArray NewJavaBytes(JNIEnv* env, const std::string& bytes);

}  // namespace jni
}  // namespace vantra

#endif  // JNI_COMMON_JAVA_BYTES_H_
