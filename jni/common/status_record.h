// The status record: the bytes the JNI libraries hand to Java for a Status.
// Protobuf wire format, always two fields in this order: 1 (varint) the code and
// 3 (length-delimited) the message, so success is exactly 08 00 1A 00.
#ifndef JNI_COMMON_STATUS_RECORD_H_
#define JNI_COMMON_STATUS_RECORD_H_

#include <string>

#include "quor/cc/status.h"

namespace vantra {
namespace jni {

std::string SerializeStatusRecord(const quor::Status& status);

}  // namespace jni
}  // namespace vantra

#endif  // JNI_COMMON_STATUS_RECORD_H_
