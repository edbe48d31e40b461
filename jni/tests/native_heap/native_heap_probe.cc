// Test-only JNI probe for the long-run memory test: the bytes the C allocator has
// handed out and not taken back, from its own statistics over every arena. Unlike
// the resident size, trimming and arena growth do not move it; a leak does.
#include <jni.h>
#include <malloc.h>

extern "C" JNIEXPORT jlong JNICALL
Java_com_vantra_android_libraries_testing_NativeHeap_inUseBytes(JNIEnv*, jclass) {
  struct mallinfo2 info = mallinfo2();
  return static_cast<jlong>(info.uordblks + info.hblkhd);
}
