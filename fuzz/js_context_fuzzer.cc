// Fuzzes the JSContext natives with scripts: each input is evaluated in a fresh
// context through the exported create / evaluateScript / garbageCollect
// natives, called with a minimal JNI environment that serves the script's
// UTF-16 units the way the JVM does.
//
// The first byte picks the encoding of the rest: even means one unit per byte
// (so the dictionary's keywords apply), odd means UTF-16LE pairs (so lone
// surrogates and characters outside the BMP are reached).
#include <JavaScriptCore/JavaScript.h>
#include <jni.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "com_orbanet_android_libraries_vantra_rendering_javascript_jni_JSContext.h"

// Part of JavaScriptCore's exported C interface, declared in a header that Debian does
// not install. A script that loops forever is stopped by it instead of hanging a run.
extern "C" void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                    bool (*should_terminate)(JSContextRef, void*),
                                                    void* context);

namespace {

constexpr double kScriptTimeLimitSeconds = 1.0;

// What the fake environment hands out as a jstring.
struct FakeString {
  std::vector<jchar> units;
};

FakeString* AsFake(jstring string) { return reinterpret_cast<FakeString*>(string); }

const jchar* JNICALL GetStringChars(JNIEnv*, jstring string, jboolean* is_copy) {
  if (is_copy != nullptr) *is_copy = JNI_FALSE;
  return AsFake(string)->units.data();
}

jsize JNICALL GetStringLength(JNIEnv*, jstring string) {
  return static_cast<jsize>(AsFake(string)->units.size());
}

void JNICALL ReleaseStringChars(JNIEnv*, jstring, const jchar*) {}

// An environment that serves only the calls the natives make; any other call
// jumps to null and fails the run loudly.
JNIEnv* FakeEnvironment() {
  static JNINativeInterface_ functions = [] {
    JNINativeInterface_ table;
    memset(&table, 0, sizeof(table));
    table.GetStringChars = GetStringChars;
    table.GetStringLength = GetStringLength;
    table.ReleaseStringChars = ReleaseStringChars;
    return table;
  }();
  static JNIEnv environment{&functions};
  return &environment;
}

FakeString ScriptFrom(const uint8_t* data, size_t size) {
  FakeString script;
  if (size == 0) return script;
  const bool utf16 = (data[0] & 1) != 0;
  if (utf16) {
    for (size_t at = 1; at + 1 < size; at += 2) {
      script.units.push_back(static_cast<jchar>(data[at] | (data[at + 1] << 8)));
    }
  } else {
    script.units.assign(data + 1, data + size);
  }
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JNIEnv* env = FakeEnvironment();
  const jlong handle =
      Java_com_orbanet_android_libraries_vantra_rendering_javascript_jni_JSContext_create(env,
                                                                                          nullptr);
  if (handle == 0) return 0;
  auto context = reinterpret_cast<JSGlobalContextRef>(static_cast<uintptr_t>(handle));
  JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(context), kScriptTimeLimitSeconds,
                                      nullptr, nullptr);
  FakeString script = ScriptFrom(data, size);
  Java_com_orbanet_android_libraries_vantra_rendering_javascript_jni_JSContext_evaluateScript(
      env, nullptr, handle, reinterpret_cast<jstring>(&script));
  Java_com_orbanet_android_libraries_vantra_rendering_javascript_jni_JSContext_garbageCollect(
      env, nullptr, handle);
  return 0;
}
