// Rebooting the phone.
#pragma once

#define ANDROID_RB_RESTART 0xDEAD0001
#define ANDROID_RB_POWEROFF 0xDEAD0002
#define ANDROID_RB_RESTART2 0xDEAD0003

#ifdef __cplusplus
extern "C" {
#endif

// Reboots with `cmd`; `reason` names the reboot for ANDROID_RB_RESTART2. Returns
// only on failure.
int android_reboot(unsigned cmd, int flags, const char* reason);

#ifdef __cplusplus
}
#endif
