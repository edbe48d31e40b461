// Loads libquor and libvyl into one process with dlopen, in the order given on
// the command line, and calls each JNI_OnLoad with a minimal fake VM.
#include <dlfcn.h>
#include <jni.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

std::vector<std::string> g_libraries;

// A JavaVM whose GetEnv hands out a fixed environment pointer, or fails.
struct FakeVm {
  static JNIEnv* env_to_return;
  static jint GetEnv(JavaVM*, void** env, jint version) {
    if (version != JNI_VERSION_1_6 || env_to_return == nullptr) return JNI_EVERSION;
    *env = env_to_return;
    return JNI_OK;
  }
};
JNIEnv* FakeVm::env_to_return = nullptr;

using OnLoad = jint (*)(JavaVM*, void*);

TEST(LoadLibraries, BothLoadAndAnswerJni16) {
  JNIInvokeInterface_ functions{};
  functions.GetEnv = &FakeVm::GetEnv;
  JavaVM vm{&functions};
  static JNIEnv dummy_env{};
  for (const std::string& path : g_libraries) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto on_load = reinterpret_cast<OnLoad>(dlsym(handle, "JNI_OnLoad"));
    ASSERT_NE(on_load, nullptr);
    FakeVm::env_to_return = &dummy_env;
    EXPECT_EQ(on_load(&vm, nullptr), JNI_VERSION_1_6);
    FakeVm::env_to_return = nullptr;
    EXPECT_EQ(on_load(&vm, nullptr), -1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) g_libraries.push_back(argv[i]);
  return RUN_ALL_TESTS();
}
