// Test-only natives that look into a context created by libjsbridge: the
// handle is the JavaScriptCore global context itself, so a test can read the
// globals that evaluated scripts left behind.
#include <JavaScriptCore/JavaScript.h>
#include <jni.h>

#include <cstdint>

#include "com_orbanet_android_libraries_vantra_rendering_javascript_jni_JSContextProbe.h"

extern "C" JNIEXPORT jstring JNICALL
Java_com_orbanet_android_libraries_vantra_rendering_javascript_jni_JSContextProbe_readGlobal(
    JNIEnv* env, jclass, jlong handle, jstring name) {
  auto context = reinterpret_cast<JSGlobalContextRef>(static_cast<uintptr_t>(handle));
  const char* utf8_name = env->GetStringUTFChars(name, nullptr);
  if (utf8_name == nullptr) return nullptr;
  JSStringRef property = JSStringCreateWithUTF8CString(utf8_name);
  env->ReleaseStringUTFChars(name, utf8_name);
  JSValueRef value =
      JSObjectGetProperty(context, JSContextGetGlobalObject(context), property, nullptr);
  JSStringRelease(property);
  if (value == nullptr || JSValueIsUndefined(context, value)) return nullptr;
  JSStringRef text = JSValueToStringCopy(context, value, nullptr);
  if (text == nullptr) return nullptr;
  jstring result = env->NewString(reinterpret_cast<const jchar*>(JSStringGetCharactersPtr(text)),
                                  static_cast<jsize>(JSStringGetLength(text)));
  JSStringRelease(text);
  return result;
}
