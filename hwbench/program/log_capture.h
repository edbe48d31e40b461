// Log capture of hwbench: at start the previous run's log is kept as
// last_hwbench.log and a background logcat writes this run's into hwbench.log.
#pragma once

#define LOG_DIR_DATA "/data/trelog/hwbench_log"
#define LOG_DIR_ENCRYPTED "/cache/hwbench_log"
#define LOG_FILE_NAME "hwbench.log"
#define LAST_LOG_FILE_NAME "last_hwbench.log"

// Thread body started by main: rotates the logs and starts logcat, then ends.
void* test_printlog_thread(void* arg);
