// Log lines of hwbench: tag "FACTORY", the calling function's name first;
// ordinary lines at priority 3, information lines at 4, error lines at 6 ending
// with errno, its text and the source line ("[%d][%s][%d]" in the format).
#pragma once

#include <android/log.h>
#include <errno.h>
#include <string.h>

#define FACTORY_LOG_TAG "FACTORY"
#define FACTORY_LOGD(fmt, ...) \
  __android_log_print(ANDROID_LOG_DEBUG, FACTORY_LOG_TAG, fmt, __func__, ##__VA_ARGS__)
#define FACTORY_LOGI(fmt, ...) \
  __android_log_print(ANDROID_LOG_INFO, FACTORY_LOG_TAG, fmt, __func__, ##__VA_ARGS__)
#define FACTORY_LOGE(fmt, ...)                                                           \
  __android_log_print(ANDROID_LOG_ERROR, FACTORY_LOG_TAG, fmt, __func__, ##__VA_ARGS__, \
                      errno, strerror(errno), __LINE__)
// The same with the leading name given, for a helper that logs for its caller.
#define FACTORY_LOGD_AS(name, fmt, ...) \
  __android_log_print(ANDROID_LOG_DEBUG, FACTORY_LOG_TAG, fmt, name, ##__VA_ARGS__)
#define FACTORY_LOGE_AS(name, fmt, ...)                                                \
  __android_log_print(ANDROID_LOG_ERROR, FACTORY_LOG_TAG, fmt, name, ##__VA_ARGS__, \
                      errno, strerror(errno), __LINE__)
