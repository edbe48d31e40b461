// JSContext natives: JavaScriptCore global contexts handed to Java as handles.
// A script's result and any exception it raises are dropped; bad input (a null
// script, a handle of 0) is ignored rather than crashing the JVM.
#include <JavaScriptCore/JavaScript.h>
#include <jni.h>

#include <cstdint>

#include "com_orbanet_android_libraries_vantra_rendering_javascript_jni_JSContext.h"

namespace {

// The handle is the global context reference itself, carried at full width.
struct ContextHandle {
  static jlong FromContext(JSGlobalContextRef context) {
    return static_cast<jlong>(reinterpret_cast<uintptr_t>(context));
  }
  static JSGlobalContextRef ToContext(jlong handle) {
    return reinterpret_cast<JSGlobalContextRef>(static_cast<uintptr_t>(handle));
  }
};

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL
Java_com_orbanet_android_libraries_vantra_rendering_javascript_jni_JSContext_create(JNIEnv*,
                                                                                    jclass) {
  // A failed creation gives a null context, which is the handle 0.
  return ContextHandle::FromContext(JSGlobalContextCreate(nullptr));
}

JNIEXPORT void JNICALL
Java_com_orbanet_android_libraries_vantra_rendering_javascript_jni_JSContext_evaluateScript(
    JNIEnv* env, jclass, jlong handle, jstring script) {
  JSGlobalContextRef context = ContextHandle::ToContext(handle);
  if (context == nullptr || script == nullptr) return;
  const jchar* units = env->GetStringChars(script, nullptr);
  if (units == nullptr) return;
  const jsize length = env->GetStringLength(script);
  // UTF-16 units pass unchanged, lone surrogates included.
  JSStringRef source =
      JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units), static_cast<size_t>(length));
  env->ReleaseStringChars(script, units);
  JSValueRef exception = nullptr;
  JSEvaluateScript(context, source, /*thisObject=*/nullptr, /*sourceURL=*/nullptr,
                   /*startingLineNumber=*/1, &exception);
  JSStringRelease(source);
}

JNIEXPORT void JNICALL
Java_com_orbanet_android_libraries_vantra_rendering_javascript_jni_JSContext_garbageCollect(
    JNIEnv*, jclass, jlong handle) {
  JSGlobalContextRef context = ContextHandle::ToContext(handle);
  if (context == nullptr) return;
  JSGlobalContextRelease(context);
}

}  // extern "C"
