// Wake locks: a partial wake lock keeps the processor running while the
// screen may turn off.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum { PARTIAL_WAKE_LOCK = 1, FULL_WAKE_LOCK = 2 };

// 0 on success, negative on failure.
int acquire_wake_lock(int lock, const char* id);
int release_wake_lock(const char* id);

#ifdef __cplusplus
}
#endif
