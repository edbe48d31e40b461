// PbToFb natives of libquor: convert a serialized Element held in a direct byte
// buffer into a FlatBuffers buffer, and repeat that conversion for timing. Only
// the status code reaches Java.
//
// The finished bytes are copied into a buffer from ByteBuffer.allocateDirect and
// the builder is released at once, so each output lives exactly as long as Java
// holds it and the garbage collector reclaims it after that.
#include <climits>
#include <cstring>
#include <memory>

#include "com_orbanet_android_libraries_tessel_internal_jni_PbToFb.h"
#include "jni/common/guarded_call.h"
#include "quor/cc/status.h"
#include "tessel/pb_to_fb/converter.h"
#include "tessel/proto/element.pb.h"

namespace {

using flatbuffers::FlatBufferBuilder;
using vantra::quor::Status;
using vantra::tessel::Element;

constexpr jsize kOutputSlot = 0;
// Local references one conversion creates at most (the ByteBuffer class and the
// output buffer), for the frame of each repetition that goes through convert.
constexpr jint kLocalReferencesPerConversion = 4;

Status ParseError() {
  return Status(vantra::quor::kStatusProtobufParseError, "Protobuf parse error");
}

Status OutOfMemory() { return Status(vantra::quor::kStatusConverterOutOfMemory, "pb_to_fb: OOM."); }

// The bytes of a direct buffer, or false for a null, non-direct or oversized one.
bool ReadDirectBuffer(JNIEnv* env, jobject buffer, const uint8_t** data, int* size) {
  if (buffer == nullptr) return false;
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  if (capacity < 0 || capacity > INT_MAX) return false;
  void* address = env->GetDirectBufferAddress(buffer);
  if (address == nullptr && capacity > 0) return false;
  *data = static_cast<const uint8_t*>(address);
  *size = static_cast<int>(capacity);
  return true;
}

bool HasOutputSlot(JNIEnv* env, jobjectArray result) {
  return result != nullptr && env->GetArrayLength(result) > kOutputSlot;
}

// A new direct ByteBuffer holding a copy of the builder's finished bytes, or
// null (with no exception left pending) when Java cannot allocate it.
jobject NewDirectCopy(JNIEnv* env, const FlatBufferBuilder& builder) {
  jclass byte_buffer_class = env->FindClass("java/nio/ByteBuffer");
  if (byte_buffer_class == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jobject buffer = nullptr;
  jmethodID allocate_direct =
      env->GetStaticMethodID(byte_buffer_class, "allocateDirect", "(I)Ljava/nio/ByteBuffer;");
  if (allocate_direct != nullptr) {
    buffer = env->CallStaticObjectMethod(byte_buffer_class, allocate_direct,
                                         static_cast<jint>(builder.GetSize()));
  }
  // An OutOfMemoryError (or a missing method) is answered with a status instead.
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    buffer = nullptr;
  }
  env->DeleteLocalRef(byte_buffer_class);
  void* address = buffer != nullptr ? env->GetDirectBufferAddress(buffer) : nullptr;
  if (address == nullptr) {
    if (buffer != nullptr) env->DeleteLocalRef(buffer);
    return nullptr;
  }
  std::memcpy(address, builder.GetBufferPointer(), builder.GetSize());
  return buffer;
}

// Stores the output in result[0]; false (nothing stored, nothing pending) when
// the array cannot hold it.
bool StoreOutput(JNIEnv* env, jobjectArray result, jobject output) {
  env->SetObjectArrayElement(result, kOutputSlot, output);
  // An array whose element type cannot hold a ByteBuffer raises ArrayStoreException.
  const bool stored = !env->ExceptionCheck();
  if (!stored) env->ExceptionClear();
  env->DeleteLocalRef(output);
  return stored;
}

Status ConvertToJava(JNIEnv* env, jobject input, jobjectArray result) {
  const uint8_t* data = nullptr;
  int size = 0;
  if (!ReadDirectBuffer(env, input, &data, &size) || !HasOutputSlot(env, result)) {
    return ParseError();
  }
  std::unique_ptr<FlatBufferBuilder> builder = vantra::tessel::pb_to_fb::NewConversionBuilder();
  Element element;
  if (!element.ParseFromArray(data, size)) return ParseError();
  Status status = vantra::tessel::pb_to_fb::Convert(element, builder.get(), /*sort_keys=*/false);
  if (!status.ok()) return status;
  jobject output = NewDirectCopy(env, *builder);
  if (output == nullptr) return OutOfMemory();
  if (!StoreOutput(env, result, output)) return ParseError();
  return Status();
}

// Parses (on the first repetition, or on each) and converts in-process, without
// JNI traffic per repetition; statuses are dropped.
void ConvertRepeatedly(JNIEnv* env, jobject input, jint repeat_count, bool reparse_each_time) {
  const uint8_t* data = nullptr;
  int size = 0;
  if (!ReadDirectBuffer(env, input, &data, &size)) return;
  Element element;
  for (jint i = 0; i < repeat_count; ++i) {
    // A failed parse leaves what the parser produced; the repetition goes on.
    if (i == 0 || reparse_each_time) element.ParseFromArray(data, size);
    std::unique_ptr<FlatBufferBuilder> builder = vantra::tessel::pb_to_fb::NewConversionBuilder();
    vantra::tessel::pb_to_fb::Convert(element, builder.get(), /*sort_keys=*/false);
  }
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_orbanet_android_libraries_tessel_internal_jni_PbToFb_convert(
    JNIEnv* env, jclass, jobject input, jobjectArray result) {
  return vantra::jni::CallCatchingExceptions(vantra::quor::kStatusConverterOutOfMemory,
                                             [&] { return ConvertToJava(env, input, result); })
      .code();
}

JNIEXPORT void JNICALL
Java_com_orbanet_android_libraries_tessel_internal_jni_PbToFb_convertNTimesForBenchmark(
    JNIEnv* env, jclass cls, jobject input, jobjectArray result, jint repeat_count,
    jboolean via_convert, jboolean reparse_each_time) {
  if (!via_convert) {
    vantra::jni::CallCatchingExceptions(vantra::quor::kStatusConverterOutOfMemory, [&] {
      ConvertRepeatedly(env, input, repeat_count, reparse_each_time);
      return Status();
    });
    return;
  }
  for (jint i = 0; i < repeat_count; ++i) {
    // Each repetition's local references go with its frame.
    if (env->PushLocalFrame(kLocalReferencesPerConversion) != JNI_OK) {
      env->ExceptionClear();
      return;
    }
    Java_com_orbanet_android_libraries_tessel_internal_jni_PbToFb_convert(env, cls, input, result);
    env->PopLocalFrame(nullptr);
  }
}

}  // extern "C"
