// Test library without any module entry point: hwbench unloads it again.
extern "C" __attribute__((visibility("default"))) int fxtest_none_marker() { return 42; }
