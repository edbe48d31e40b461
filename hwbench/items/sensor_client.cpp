// The sensor service client: the connection to the sensors service, its sensor
// list, switching sensors on and off, and polling their events; and helpers
// shared by the items.
#include "items/sensor_client.h"

#include <sensors/ISensors.h>
#include <stdlib.h>

#include <ctype.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/factory_log.h"

using android::sp;
using android::hardware::hidl_vec;
using android::hardware::Return;
using android::hardware::sensors::V1_0::Event;
using android::hardware::sensors::V1_0::ISensors;
using android::hardware::sensors::V1_0::Result;
using android::hardware::sensors::V1_0::SensorInfo;

// Keeps one connection to the sensors service and a private copy of its sensor list, through which
// the items switch sensors and poll events. sensor_load must succeed first: it connects and fills
// the list. Names are then turned into indexes by getSensorId, and the other calls take such an
// index and look up the handle or type in s_list. An index is a position in the latest listing, so
// a new sensor_getlist can make older ones wrong. A broken connection seen in a checked call ends
// the program through handleHidlDeath.
int senloaded = -1;

namespace {

// Input event devices searched, and the size of a device name read.
const int kInputDevices = 16;
const int kDeviceNameSize = 64;

// Connection attempts and the pause between them.
const size_t kLoadAttempts = 10;
const unsigned kLoadRetryPauseUs = 100 * 1000;
// Powers below this are not believed and are clamped to it (mA).
const float kMinSanePower = 0.001f;
// sensor_enable's report latency (ms), the sampling period asked for (ns),
// and ms -> ns.
const int kEnableLatencyMs = 50;
const int64_t kSamplingPeriodNs = 1;
const int64_t kNanosPerMs = 1000000;
// sensor_poll's answer without a service (-ENODEV).
const int kPollNoService = -19;

sp<ISensors> s_service;
// The last listing: the records and their texts are owned here.
sensor_t* s_list = nullptr;
// Counts the records filled in, not those allocated; valid_index and the lookup loops rely on it.
int s_count = 0;

bool valid_index(int index) { return index >= 0 && index < s_count; }

void free_list() {
  for (int i = 0; i < s_count; ++i) {
    // convertToSensor gives the record its own copies of these texts, so they are freed one by one
    // before the array. The casts are needed because sensor_t declares them const.
    free(const_cast<char*>(s_list[i].name));
    free(const_cast<char*>(s_list[i].vendor));
    free(const_cast<char*>(s_list[i].stringType));
    free(const_cast<char*>(s_list[i].requiredPermission));
  }
  free(s_list);
  s_list = nullptr;
  s_count = 0;
}

}  // namespace

int sensor_load() {
  for (size_t attempt = 1; attempt <= kLoadAttempts; ++attempt) {
    s_service = ISensors::getService("default");
    if (s_service != nullptr) {
      // Polling for no events tells whether the service really answers.
      Return<void> alive = s_service->poll(0, [](Result, const hidl_vec<Event>&,
                                                 const hidl_vec<SensorInfo>&) {});
      // This checks that the call got through, not the Result handed to the callback. A service
      // that does not answer is dropped, so s_service is non-null after the loop only if it
      // answered.
      if (alive.isOk()) break;
      s_service = nullptr;
    }
    if (attempt == kLoadAttempts) {
      __android_log_print(ANDROID_LOG_ERROR, FACTORY_LOG_TAG,
                          "Cannot connect to ISensors hidl service!");
      break;
    }
    __android_log_print(ANDROID_LOG_INFO, FACTORY_LOG_TAG,
                        "%s unsuccessful, try again soon (remaining retry %zu).", "getService()",
                        kLoadAttempts - attempt);
    // Ten attempts have nine pauses between them, so failing costs at least 0.9 seconds.
    usleep(kLoadRetryPauseUs);
  }
  if (s_service == nullptr) return -1;
  sensor_getlist();
  return 0;
}

int sensor_getlist() {
  if (s_service == nullptr) return 1;
  // The callback runs before getSensorsList returns, so the list is ready for use afterwards. The
  // return value is 1 in each case and says nothing about success.
  Return<void> ret = s_service->getSensorsList([](const hidl_vec<SensorInfo>& list) {
    // A listing replaces the one before.
    free_list();
    if (list.empty()) return;
    s_list = static_cast<sensor_t*>(calloc(list.size(), sizeof(sensor_t)));
    if (s_list == nullptr) return;
    for (const SensorInfo& info : list) {
      sensor_t* sensor = &s_list[s_count];
      android::hardware::sensors::V1_0::convertToSensor(info, sensor);
      if (sensor->power < kMinSanePower) {
        __android_log_print(ANDROID_LOG_DEBUG, FACTORY_LOG_TAG,
                            "Reported power %f not deemed sane, clamping to %f",
                            static_cast<double>(sensor->power),
                            static_cast<double>(kMinSanePower));
        sensor->power = kMinSanePower;
      }
      // Raised after the record is complete, so valid_index does not admit a half-filled one and
      // free_list frees just what was converted.
      ++s_count;
    }
  });
  if (!ret.isOk()) handleHidlDeath(ret.description());
  return 1;
}

int getSensorId(const char* name) {
  // The first match in the service's order wins, by part of the name and ignoring case: "Light
  // Sensor" finds "ABC light sensor 2". Before a listing the loop has nothing to search and the
  // answer is -1.
  for (int i = 0; i < s_count; ++i) {
    FACTORY_LOGD("%s: get sensorname = %s, ID = %d, sensor name = %s!!\n", name, i,
                 s_list[i].name);
    if (stristr(s_list[i].name, name) != nullptr) {
      FACTORY_LOGD("%s: get sensor success! ID = %d, sensor name = %s, type = %d!!\n", i,
                   s_list[i].name, s_list[i].type);
      return i;
    }
  }
  FACTORY_LOGD("%s: failed to get the sensor ID!!\n");
  return -1;
}

void activate_sensors(int index, int dalay, int opt) {
  FACTORY_LOGD("%s: sensor parameters: dalay = %d; opt = %d! %d IN\n", dalay, opt, __LINE__);
  if (s_service == nullptr || !valid_index(index)) {
    FACTORY_LOGD("%s: no sensor %d to switch\n", index);
    return;
  }
  int handle = s_list[index].handle;
  FACTORY_LOGD("%s: active sensor 0! %d IN\n", __LINE__);
  Return<Result> ret = s_service->activate(handle, opt != 0);
  if (!ret.isOk()) handleHidlDeath(ret.description());
  FACTORY_LOGD("%s: active sensor 1! %d IN\n", __LINE__);
  // Flush and batch belong to switching on; with opt 0 the call ends after the deactivation and
  // dalay is not used.
  if (opt == 1) {
    s_service->flush(handle);
    FACTORY_LOGD("%s: flush sensor event! %d IN\n", __LINE__);
    // A period of 1 ns asks for the fastest rate the sensor offers. The latency is converted in 64
    // bits: 50 ms become 50000000 ns.
    s_service->batch(handle, kSamplingPeriodNs, static_cast<int64_t>(dalay) * kNanosPerMs);
  }
}

int sensor_enable(const char* name) {
  int index = getSensorId(name);
  if (index >= 0) {
    FACTORY_LOGD("%s: activate_sensors(ON) for '%s'\n", name);
    activate_sensors(index, kEnableLatencyMs, 1);
  }
  // Tells whether the name was found, not whether the service accepted the activation.
  return index;
}

int sensor_disable(const char* name) {
  int index = getSensorId(name);
  if (index >= 0) activate_sensors(index, 0, 0);
  return index;
}

int sensor_poll(sensors_event_t* events, unsigned count) {
  if (s_service == nullptr) return kPollNoService;
  // The service takes a signed 32-bit maximum, so a larger count is capped instead of turning
  // negative.
  int32_t max = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
  int written = 0;
  Return<void> ret = s_service->poll(
      max, [&](Result result, const hidl_vec<Event>& received, const hidl_vec<SensorInfo>&) {
        if (result != Result::OK) {
          // Callers see a refused poll as -1, different from 0 for a poll without events.
          written = -1;
          return;
        }
        // The service may answer more than was asked: the caller's array holds `count`.
        for (const Event& event : received) {
          if (static_cast<unsigned>(written) >= count) break;
          android::hardware::sensors::V1_0::convertToSensorEvent(event, &events[written++]);
        }
      });
  if (!ret.isOk()) handleHidlDeath(ret.description());
  return written;
}

void sensor_flush(int index) {
  if (s_service == nullptr || !valid_index(index)) return;
  s_service->flush(s_list[index].handle);
}

int sensor_type_of(int index) { return valid_index(index) ? s_list[index].type : -1; }

void handleHidlDeath(const std::string& detail) {
  // Aborts the process and does not return, so the lines after a failed call's check are not
  // reached.
  __android_log_assert(nullptr, FACTORY_LOG_TAG,
                       "Abort due to ISensors hidl service failure, detail: %s.", detail.c_str());
}

const char* stristr(const char* text, const char* part) {
  // Unlike strstr, an empty part matches nothing; otherwise an empty name would select the first
  // sensor in getSensorId.
  if (text == nullptr || part == nullptr || *part == '\0') return nullptr;
  size_t part_len = strlen(part);
  for (const char* p = text; *p != '\0'; ++p) {
    // The comparison stops at the end of the text, so a part longer than what remains does not
    // read past it.
    if (strncasecmp(p, part, part_len) == 0) return p;
  }
  return nullptr;
}

int get_sensor_name(const char* text) {
  for (int n = 0; n < kInputDevices; ++n) {
    char path[32];
    snprintf(path, sizeof path, "/dev/input/event%d", n);
    FACTORY_LOGD("%s: input evt name = %s\n", path);
    struct stat st;
    if (stat(path, &st) != 0) {
      FACTORY_LOGE("%s: stat '%s' error![%d][%s][%d]\n", path);
      // The first missing number ends the search, whereas a device that exists but cannot be
      // opened is just skipped.
      return -1;
    }
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
      FACTORY_LOGE("%s: Failed to open %s[%d][%s][%d]\n", path);
      continue;
    }
    // One byte is kept back so the name is always terminated.
    char name[kDeviceNameSize] = {0};
    ioctl(fd, EVIOCGNAME(sizeof name - 1), name);
    if (strstr(name, text) != nullptr) {
      FACTORY_LOGD("%s: open '%s' OK, dev fd = %d\n", path, fd);
      int flags = fcntl(fd, F_GETFL);
      if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        FACTORY_LOGE("%s: fcntl: set to nonblock error![%d][%s][%d]\n");
      }
      // The result is an open descriptor, not a name, and the caller has to close it. It is
      // returned even if it could not be made nonblocking.
      return fd;
    }
    FACTORY_LOGD("%s: input evt name = %s, dev name = %s\n", path, name);
    close(fd);
  }
  return -1;
}
