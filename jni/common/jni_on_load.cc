// Load hook shared by libquor and libvyl: they only require JNI 1.6 and do no
// other work at load (their schemas register through static initialisers).
#include <jni.h>

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK ||
      env == nullptr) {
    return -1;
  }
  return JNI_VERSION_1_6;
}
