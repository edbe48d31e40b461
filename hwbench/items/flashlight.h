// The flash LEDs, driven through the flash driver's test file by shell commands:
// the flashlight test and the flash worker that the back camera test runs
// beside its preview. The flash mode is the support byte of case 8.
#pragma once

#include <atomic>

#define FLASH_CASE 8
#define FLASH_MODE_FLASHING 1
#define FLASH_MODE_ALWAYS_ON 2

// The flash worker's run flag (initially 1).
extern std::atomic<unsigned char> flashthread_run;

// n = 0 flash 0, 1 flash 1, -1 both; other values do nothing.
void open_flash_light(int n);
void close_flash_light(int n);
// Lights the flashes by the flash mode while flashthread_run is set, then
// switches both off.
void* flash_thread(void* arg);
