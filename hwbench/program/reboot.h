// Leaving hwbench: a normal reboot, and the factory reset that reboots into
// recovery with a data-wipe command.
#pragma once

#define RECOVERY_DIR "/cache/recovery/"
#define RECOVERY_COMMAND_FILE "/cache/recovery/command"

// Reboots normally; returns 0 only when the reboot call failed.
int phone_reboot();
// Writes the wipe command for recovery and reboots into it; -1 when the
// command file cannot be written, 0 when the reboot call failed.
int phone_shutdown();
