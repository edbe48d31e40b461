// Log lines of the modem and plug-in areas: tag "FACTORY", the leading name
// first; error lines end with errno, its text and the source line.
#pragma once

#include <android/log.h>
#include <errno.h>
#include <string.h>

#define CHNL_LOG_TAG "FACTORY"
#define CHNL_LOGD_AS(name, fmt, ...) \
  __android_log_print(ANDROID_LOG_DEBUG, CHNL_LOG_TAG, fmt, name, ##__VA_ARGS__)
#define CHNL_LOGE_AS(name, fmt, ...)                                                  \
  __android_log_print(ANDROID_LOG_ERROR, CHNL_LOG_TAG, fmt, name, ##__VA_ARGS__, errno, \
                      strerror(errno), __LINE__)
#define CHNL_LOGD(fmt, ...) CHNL_LOGD_AS(__func__, fmt, ##__VA_ARGS__)
#define CHNL_LOGE(fmt, ...) CHNL_LOGE_AS(__func__, fmt, ##__VA_ARGS__)
