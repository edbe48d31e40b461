// The simulated sensors service: the sensors of the phone and what each one
// reports after it is switched on, from <root>/.sim/sensors, one line each
// (fields separated by blanks or tabs, "#" starts a comment):
//   sensor <handle> <type> <power mA> <name...>   a sensor of the list, in order
//   reading <handle> <ms> <v1> [<v2> [<v3>]]      a reading due <ms> of program
//                                                  time after each activation;
//                                                  values as strtof reads them
//                                                  ("nan", "inf", "-inf", "3e9")
//   repeat <handle> <ms>                          after its last reading the sensor
//                                                  repeats it every <ms> (default
//                                                  100; 0: it goes quiet)
//   flush-delay <handle> <ms>|never               when a flush is answered (default
//                                                  at once)
// A sensor without readings is silent. A flush of an active sensor is answered
// by one meta-data flush-complete event.
// Fault knobs in phone.conf:
//   sensors.missing = N           no service for the first N look-ups (-1: never one)
//   sensors.dead = list|activate|poll
//                                 that call fails in the transport (poll: the polls
//                                 that ask for events, not the liveness check)
//   sensors.poll_error = 1        polls for events answer BAD_VALUE
//   sensors.event_version = N     converted events carry version N
//   sensors.overfill = N          a poll answers up to N events more than asked
// What the program asked is logged to <root>/.sim/sensors.log, one line a call:
// "list", "activate <handle> <0|1>", "batch <handle> <period> <latency>",
// "flush <handle>".
#include <pthread.h>
#include <sensors/ISensors.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "phone_config.h"
#include "root_path.h"
#include "sensors_service.h"
#include "sim_files.h"
#include "virtual_clock.h"

namespace android {
namespace hardware {
namespace sensors {
namespace V1_0 {
namespace {

constexpr long long kNanosPerMs = 1000000;
constexpr long long kNever = LLONG_MAX;
constexpr int kDefaultRepeatMs = 100;
constexpr const char* kDeadObject = "Status(EX_TRANSACTION_FAILED): 'DEAD_OBJECT'";

struct Reading {
  long long at_ns;  // after the activation
  float values[3];
};

struct SimSensor {
  SensorInfo info;
  std::vector<Reading> readings;
  long long repeat_ns = kDefaultRepeatMs * kNanosPerMs;
  long long flush_delay_ns = 0;  // kNever: flushes are never answered
  // While active: the activation time, the next reading, the next repeat.
  bool active = false;
  long long activated_ns = 0;
  size_t next_reading = 0;
  long long next_repeat_ns = kNever;
};

struct PendingFlush {
  long long due_ns;
  int32_t handle;
};

// Where the sensors stand; one lock guards it, and `changed` wakes a poll that
// waits when a sensor is switched or flushed.
struct SensorsState {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  bool loaded = false;
  std::vector<SimSensor> sensors;
  std::vector<PendingFlush> flushes;
  int lookups = 0;
  int event_version = static_cast<int>(sizeof(sensors_event_t));
};

SensorsState g_state;

class Locked {
 public:
  Locked() { pthread_mutex_lock(&g_state.lock); }
  ~Locked() { pthread_mutex_unlock(&g_state.lock); }
};

long long Now() { return host::ToNanos(host::VirtualNow(CLOCK_REALTIME)); }

void LogCall(const std::string& line) {
  host::AppendHostFile(host::SimPath("sensors.log"), line + "\n");
}

SimSensor* FindSensor(int32_t handle) {
  for (SimSensor& s : g_state.sensors) {
    if (s.info.sensorHandle == handle) return &s;
  }
  return nullptr;
}

void ParseScriptLine(const std::string& raw) {
  std::string line = raw.substr(0, raw.find('#'));
  std::istringstream in(line);
  std::string word;
  int handle = 0;
  if (!(in >> word >> handle)) return;
  if (word == "sensor") {
    SimSensor s;
    s.info.sensorHandle = handle;
    in >> s.info.type >> s.info.power;
    std::string rest;
    std::getline(in >> std::ws, rest);
    s.info.name = rest;
    s.info.vendor = "hwbench";
    g_state.sensors.push_back(s);
    return;
  }
  SimSensor* s = FindSensor(handle);
  if (s == nullptr) return;
  if (word == "reading") {
    Reading r{};
    long long ms = 0;
    in >> ms;
    // Values as strtof reads them, so a script can send what a faulty driver
    // does: "nan", "inf", "-inf", or a value no int holds ("3e9").
    std::string value;
    for (float& v : r.values) {
      if (!(in >> value)) break;
      v = strtof(value.c_str(), nullptr);
    }
    r.at_ns = ms * kNanosPerMs;
    s->readings.push_back(r);
  } else if (word == "repeat") {
    long long ms = 0;
    in >> ms;
    s->repeat_ns = ms * kNanosPerMs;
  } else if (word == "flush-delay") {
    std::string when;
    in >> when;
    s->flush_delay_ns = when == "never" ? kNever : atoll(when.c_str()) * kNanosPerMs;
  }
}

void LoadScript() {
  if (g_state.loaded) return;
  g_state.loaded = true;
  for (const std::string& line : host::SplitLines(host::ReadHostFile(host::SimPath("sensors")))) {
    ParseScriptLine(line);
  }
}

// The due time of a sensor's next event, or kNever.
long long NextDue(const SimSensor& s) {
  if (!s.active) return kNever;
  if (s.next_reading < s.readings.size()) return s.activated_ns + s.readings[s.next_reading].at_ns;
  return s.next_repeat_ns;
}

// Takes the sensor's next event (due at `due`) into `out`.
void TakeReading(SimSensor& s, long long due, long long now, Event* out) {
  const Reading& r = s.readings[s.next_reading < s.readings.size() ? s.next_reading
                                                                     : s.readings.size() - 1];
  out->timestamp = due;
  out->sensorHandle = s.info.sensorHandle;
  out->sensorType = s.info.type;
  memcpy(out->data, r.values, sizeof r.values);
  if (s.next_reading < s.readings.size()) ++s.next_reading;
  if (s.next_reading < s.readings.size() || s.repeat_ns <= 0) {
    if (s.next_reading >= s.readings.size()) s.next_repeat_ns = kNever;
    return;
  }
  // A poll that comes late gets one repeat, not every one it missed.
  s.next_repeat_ns = due + s.repeat_ns < now ? now : due + s.repeat_ns;
}

// Moves due events into `events`, earliest first, up to `max`; the earliest
// due time still waiting.
long long CollectDue(size_t max, long long now, hidl_vec<Event>* events) {
  while (events->size() < max) {
    long long best = kNever;
    SimSensor* sensor = nullptr;
    size_t flush = g_state.flushes.size();
    for (SimSensor& s : g_state.sensors) {
      long long due = NextDue(s);
      if (due < best) best = due, sensor = &s;
    }
    for (size_t i = 0; i < g_state.flushes.size(); ++i) {
      if (g_state.flushes[i].due_ns < best) {
        best = g_state.flushes[i].due_ns, flush = i, sensor = nullptr;
      }
    }
    if (best > now) return best;
    Event event;
    if (sensor != nullptr) {
      TakeReading(*sensor, best, now, &event);
    } else {
      event.timestamp = best;
      event.sensorHandle = g_state.flushes[flush].handle;
      event.sensorType = SENSOR_TYPE_META_DATA;
      event.data[0] = META_DATA_FLUSH_COMPLETE;
      event.data[1] = static_cast<float>(g_state.flushes[flush].handle);
      g_state.flushes.erase(g_state.flushes.begin() + static_cast<long>(flush));
    }
    events->push_back(event);
  }
  return now;
}

bool Dead(const char* call) {
  return host::PhoneConfig::Load().Get("sensors.dead") == call;
}

class SimulatedSensors : public ISensors {
 public:
  Return<void> getSensorsList(getSensorsList_cb callback) override {
    LogCall("list");
    if (Dead("list")) return Return<void>(TransportStatus(kDeadObject));
    hidl_vec<SensorInfo> list;
    {
      Locked locked;
      for (const SimSensor& s : g_state.sensors) list.push_back(s.info);
    }
    callback(list);
    return Return<void>();
  }

  Return<Result> activate(int32_t handle, bool enabled) override {
    LogCall("activate " + std::to_string(handle) + " " + (enabled ? "1" : "0"));
    if (Dead("activate")) return Return<Result>(TransportStatus(kDeadObject));
    Locked locked;
    SimSensor* s = FindSensor(handle);
    if (s == nullptr) return Result::BAD_VALUE;
    if (enabled && !s->active) {
      s->active = true;
      s->activated_ns = Now();
      s->next_reading = 0;
      s->next_repeat_ns = kNever;
    } else if (!enabled) {
      s->active = false;
      for (size_t i = g_state.flushes.size(); i-- > 0;) {
        if (g_state.flushes[i].handle == handle) {
          g_state.flushes.erase(g_state.flushes.begin() + static_cast<long>(i));
        }
      }
    }
    pthread_cond_broadcast(&g_state.changed);
    return Result::OK;
  }

  Return<void> poll(int32_t max_count, poll_cb callback) override {
    host::PhoneConfig config = host::PhoneConfig::Load();
    if (max_count > 0 && config.Get("sensors.dead") == "poll") {
      return Return<void>(TransportStatus(kDeadObject));
    }
    hidl_vec<Event> events;
    if (max_count > 0 && config.GetInt("sensors.poll_error", 0) != 0) {
      callback(Result::BAD_VALUE, events, {});
      return Return<void>();
    }
    if (max_count > 0) {
      size_t limit = static_cast<size_t>(max_count) +
                     static_cast<size_t>(std::max(0L, config.GetInt("sensors.overfill", 0)));
      Locked locked;
      for (;;) {
        long long now = Now();
        long long next = CollectDue(limit, now, &events);
        if (!events.empty()) break;
        if (next == kNever) {
          pthread_cond_wait(&g_state.changed, &g_state.lock);
        } else {
          timespec deadline = host::FromNanos(next);
          pthread_cond_timedwait(&g_state.changed, &g_state.lock, &deadline);
        }
      }
    }
    callback(Result::OK, events, {});
    return Return<void>();
  }

  Return<Result> batch(int32_t handle, int64_t period_ns, int64_t latency_ns) override {
    LogCall("batch " + std::to_string(handle) + " " + std::to_string(period_ns) + " " +
            std::to_string(latency_ns));
    Locked locked;
    return FindSensor(handle) != nullptr ? Result::OK : Result::BAD_VALUE;
  }

  Return<Result> flush(int32_t handle) override {
    LogCall("flush " + std::to_string(handle));
    Locked locked;
    SimSensor* s = FindSensor(handle);
    if (s == nullptr || !s->active) return Result::BAD_VALUE;
    if (s->flush_delay_ns != kNever) {
      g_state.flushes.push_back({Now() + s->flush_delay_ns, handle});
      pthread_cond_broadcast(&g_state.changed);
    }
    return Result::OK;
  }
};

char* CopyText(const std::string& text) { return strdup(text.c_str()); }

}  // namespace

sp<ISensors> ISensors::getService(const std::string& name) {
  host::PhoneConfig config = host::PhoneConfig::Load();
  Locked locked;
  int lookup = ++g_state.lookups;
  long missing = config.GetInt("sensors.missing", 0);
  if (name != "default" || missing < 0 || lookup <= missing) return nullptr;
  g_state.event_version =
      static_cast<int>(config.GetInt("sensors.event_version", sizeof(sensors_event_t)));
  LoadScript();
  static sp<ISensors> service = std::make_shared<SimulatedSensors>();
  return service;
}

void convertToSensor(const SensorInfo& src, sensor_t* dst) {
  memset(dst, 0, sizeof *dst);
  dst->name = CopyText(src.name);
  dst->vendor = CopyText(src.vendor);
  dst->version = src.version;
  dst->handle = src.sensorHandle;
  dst->type = src.type;
  dst->maxRange = src.maxRange;
  dst->resolution = src.resolution;
  dst->power = src.power;
  dst->minDelay = src.minDelay;
  dst->fifoReservedEventCount = src.fifoReservedEventCount;
  dst->fifoMaxEventCount = src.fifoMaxEventCount;
  dst->stringType = CopyText(src.typeAsString);
  dst->requiredPermission = CopyText(src.requiredPermission);
  dst->maxDelay = src.maxDelay;
  dst->flags = src.flags;
}

void convertToSensorEvent(const Event& src, sensors_event_t* dst) {
  memset(dst, 0, sizeof *dst);
  {
    Locked locked;
    dst->version = g_state.event_version;
  }
  dst->sensor = src.sensorHandle;
  dst->type = src.sensorType;
  dst->timestamp = src.timestamp;
  if (src.sensorType == SENSOR_TYPE_META_DATA) {
    dst->meta_data.what = static_cast<int32_t>(src.data[0]);
    dst->meta_data.sensor = static_cast<int32_t>(src.data[1]);
  } else {
    memcpy(dst->data, src.data, sizeof dst->data);
  }
}

}  // namespace V1_0
}  // namespace sensors
}  // namespace hardware
}  // namespace android

void host::ResetSensorsService() {
  using android::hardware::sensors::V1_0::g_state;
  pthread_mutex_lock(&g_state.lock);
  g_state.loaded = false;
  g_state.sensors.clear();
  g_state.flushes.clear();
  g_state.lookups = 0;
  g_state.event_version = static_cast<int>(sizeof(sensors_event_t));
  pthread_mutex_unlock(&g_state.lock);
}
