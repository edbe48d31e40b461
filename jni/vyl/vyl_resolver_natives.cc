// VylResolver natives of libvyl: build a resolver from VYLDocument bytes, resolve
// Element trees against it, release it. Failures travel in the status record.
#include <cstdint>
#include <memory>
#include <string>

#include "com_vantra_android_libraries_vyl_VylResolver.h"
#include "jni/common/guarded_call.h"
#include "jni/common/java_bytes.h"
#include "jni/common/result_slots.h"
#include "tessel/proto/element.pb.h"
#include "tessel/proto/types/component_type.pb.h"
#include "tessel/vyl/cc/element_tree.h"
#include "tessel/vyl/cc/resolver.h"
#include "tessel/vyl/proto/vyl_ast.pb.h"

namespace {

using vantra::quor::kStatusProtobufParseError;
using vantra::quor::kStatusResolverError;
using vantra::quor::Status;
using vantra::tessel::Element;
using vantra::tessel::Model;
using vantra::tessel::vyl::ElementTree;
using vantra::tessel::vyl::Tree;

// What a handle owns. The resolver's index points into the document; members are
// destroyed in reverse order, the document first.
struct ResolverHandle {
  vantra::tessel::vyl::Resolver resolver;
  vantra::tessel::vyl::ast::VYLDocument document;
  // A document that does not parse still yields a handle, but resolving with it
  // must not silently apply whatever part of it parsed.
  bool document_parsed = false;
};

// The one place where a Java handle and a handle pointer are converted; the
// pointer is carried at full width.
struct Handle {
  static jlong From(ResolverHandle* resolver) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(resolver));
  }
  static ResolverHandle* To(jlong handle) {
    return reinterpret_cast<ResolverHandle*>(static_cast<intptr_t>(handle));
  }
};

jlong NewResolver(JNIEnv* env, jbyteArray document_bytes) {
  auto handle = std::make_unique<ResolverHandle>();
  handle->document_parsed = vantra::jni::ParseFromJavaBytes(env, document_bytes, &handle->document);
  // A document whose walk fails keeps the rules indexed before the failure; callers
  // rely on getting a handle all the same.
  handle->resolver.Init(handle->document);
  return Handle::From(handle.release());
}

Status Resolve(ResolverHandle* handle, bool inputs_parsed, Model* model, Element* element) {
  if (handle == nullptr) return Status(kStatusResolverError, "Resolver handle is null.");
  if (!handle->document_parsed) {
    return Status(kStatusResolverError, "Resolver document does not parse.");
  }
  if (!inputs_parsed) return Status(kStatusProtobufParseError, "Protobuf parse error");
  std::unique_ptr<Tree> tree = std::make_unique<ElementTree>(model, element);
  return handle->resolver.Resolve(tree);
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_vantra_android_libraries_vyl_VylResolver_jni_1newVylResolver(
    JNIEnv* env, jclass, jbyteArray document) {
  try {
    return NewResolver(env, document);
  } catch (...) {
    // No resolver could be built; handle 0 answers every resolve with a failure.
    return 0;
  }
}

JNIEXPORT void JNICALL Java_com_vantra_android_libraries_vyl_VylResolver_jni_1resolve(
    JNIEnv* env, jclass, jlong handle, jbyteArray element_bytes, jbyteArray model_bytes,
    jobjectArray result) {
  std::string tree_bytes;
  const Status status = vantra::jni::CallCatchingExceptions(kStatusResolverError, [&] {
    Element element;
    Model model;
    const bool element_parsed = vantra::jni::ParseFromJavaBytes(env, element_bytes, &element);
    const bool model_parsed = vantra::jni::ParseFromJavaBytes(env, model_bytes, &model);
    Status resolved = Resolve(Handle::To(handle), element_parsed && model_parsed, &model, &element);
    // The tree as it now stands, also after a failure.
    element.SerializeToString(&tree_bytes);
    return resolved;
  });
  vantra::jni::StoreResultSlots(env, result, tree_bytes, status);
}

JNIEXPORT void JNICALL Java_com_vantra_android_libraries_vyl_VylResolver_jni_1releaseVylResolver(
    JNIEnv*, jclass, jlong handle) {
  delete Handle::To(handle);
}

}  // extern "C"
