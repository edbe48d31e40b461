// Host stand-in for the part of the Android log interface that libjsbridge uses:
// the priorities and __android_log_write. Entries are recorded by
// base/host/android_log.cc (see android_log_file.h for where they go).
#ifndef BASE_HOST_ANDROID_LOG_H_
#define BASE_HOST_ANDROID_LOG_H_

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT = 1,
  ANDROID_LOG_VERBOSE = 2,
  ANDROID_LOG_DEBUG = 3,
  ANDROID_LOG_INFO = 4,
  ANDROID_LOG_WARN = 5,
  ANDROID_LOG_ERROR = 6,
  ANDROID_LOG_FATAL = 7,
  ANDROID_LOG_SILENT = 8,
} android_LogPriority;

// Writes one entry; returns the number of bytes recorded, 0 when no log file is
// configured, or a negative errno.
int __android_log_write(int prio, const char* tag, const char* text);

#ifdef __cplusplus
}
#endif

#endif  // BASE_HOST_ANDROID_LOG_H_
