// TransformProcessor natives of libquor: build a processor from Transform bytes,
// run it on one input per call, release it. Failures travel in the status record.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "com_vantra_android_libraries_quor_TransformProcessor.h"
#include "jni/common/guarded_call.h"
#include "jni/common/java_bytes.h"
#include "jni/common/result_slots.h"
#include "quor/cc/transform_processor.h"

namespace {

using vantra::quor::Status;
using vantra::quor::TransformProcessor;

// The one place where a Java handle and a processor pointer are converted; the
// pointer is carried at full width.
struct ProcessorHandle {
  static jlong From(TransformProcessor* processor) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(processor));
  }
  static TransformProcessor* To(jlong handle) {
    return reinterpret_cast<TransformProcessor*>(static_cast<intptr_t>(handle));
  }
};

Status Process(JNIEnv* env, jlong handle, jbyteArray input_bytes, std::string* output) {
  TransformProcessor* processor = ProcessorHandle::To(handle);
  if (processor == nullptr) {
    return Status(vantra::quor::kStatusTransformError, "TransformProcessor handle is null.");
  }
  const std::string input = vantra::jni::CopyFromJavaBytes(env, input_bytes);
  std::vector<std::string*> outputs = {output};
  return processor->Process({&input}, &outputs);
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL
Java_com_vantra_android_libraries_quor_TransformProcessor_jni_1newTransformProcessor(
    JNIEnv* env, jclass, jbyteArray transform_bytes) {
  try {
    // A program that does not parse still gives a processor; its runs report it.
    std::unique_ptr<TransformProcessor> processor = TransformProcessor::FromSerializedTransform(
        vantra::jni::CopyFromJavaBytes(env, transform_bytes));
    return ProcessorHandle::From(processor.release());
  } catch (...) {
    // No processor could be built; handle 0 answers every run with a failure.
    return 0;
  }
}

JNIEXPORT void JNICALL Java_com_vantra_android_libraries_quor_TransformProcessor_jni_1process(
    JNIEnv* env, jclass, jlong handle, jbyteArray input, jobjectArray result) {
  std::string output;
  const Status status = vantra::jni::CallCatchingExceptions(
      vantra::quor::kStatusTransformError, [&] { return Process(env, handle, input, &output); });
  vantra::jni::StoreResultSlots(env, result, output, status);
}

JNIEXPORT void JNICALL
Java_com_vantra_android_libraries_quor_TransformProcessor_jni_1releaseTransformProcessor(
    JNIEnv*, jclass, jlong handle) {
  delete ProcessorHandle::To(handle);
}

}  // extern "C"
