// The sensors service as the program reaches it: the service object "default"
// with its list, activate, batch, flush and poll calls, the transport results
// they come back in, and the conversions of the service's records into the
// HAL's C records (hardware/sensors.h).
#pragma once

#include <hardware/sensors.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace android {

template <typename T>
using sp = std::shared_ptr<T>;

namespace hardware {

template <typename T>
using hidl_vec = std::vector<T>;
using hidl_string = std::string;

// The transport's part of a reply: whether the call reached the service.
class TransportStatus {
 public:
  TransportStatus() = default;
  explicit TransportStatus(std::string failure) : ok_(false), description_(std::move(failure)) {}
  bool isOk() const { return ok_; }
  const std::string& description() const { return description_; }

 private:
  bool ok_ = true;
  std::string description_;
};

// A reply: the transport status and, when it is good, the service's value.
template <typename T>
class Return : public TransportStatus {
 public:
  Return(T value) : value_(value) {}  // NOLINT: replies convert from values
  explicit Return(TransportStatus failure) : TransportStatus(std::move(failure)), value_() {}
  operator T() const { return value_; }

 private:
  T value_;
};

template <>
class Return<void> : public TransportStatus {
 public:
  Return() = default;
  explicit Return(TransportStatus failure) : TransportStatus(std::move(failure)) {}
};

namespace sensors {
namespace V1_0 {

enum class Result : int32_t {
  OK = 0,
  PERMISSION_DENIED = -1,
  NO_MEMORY = -12,
  BAD_VALUE = -22,
  INVALID_OPERATION = -38,
};

struct SensorInfo {
  int32_t sensorHandle = 0;
  hidl_string name;
  hidl_string vendor;
  int32_t version = 1;
  int32_t type = 0;
  hidl_string typeAsString;
  float maxRange = 0;
  float resolution = 0;
  float power = 0;
  int32_t minDelay = 0;
  uint32_t fifoReservedEventCount = 0;
  uint32_t fifoMaxEventCount = 0;
  hidl_string requiredPermission;
  int32_t maxDelay = 0;
  uint32_t flags = 0;
};

// One event: for a meta-data event data[0] is the kind and data[1] the handle.
struct Event {
  int64_t timestamp = 0;
  int32_t sensorHandle = 0;
  int32_t sensorType = 0;
  float data[16] = {};
};

class ISensors {
 public:
  virtual ~ISensors() = default;

  // The service of that instance name, or null when it is not running.
  static sp<ISensors> getService(const std::string& name = "default");

  using getSensorsList_cb = std::function<void(const hidl_vec<SensorInfo>& list)>;
  virtual Return<void> getSensorsList(getSensorsList_cb callback) = 0;
  virtual Return<Result> activate(int32_t sensorHandle, bool enabled) = 0;
  // Blocks until at least one event is due (a maximum of 0 answers at once).
  using poll_cb = std::function<void(Result result, const hidl_vec<Event>& events,
                                     const hidl_vec<SensorInfo>& dynamicSensorsAdded)>;
  virtual Return<void> poll(int32_t maxCount, poll_cb callback) = 0;
  virtual Return<Result> batch(int32_t sensorHandle, int64_t samplingPeriodNs,
                               int64_t maxReportLatencyNs) = 0;
  // Answered by one flush-complete meta-data event of the sensor.
  virtual Return<Result> flush(int32_t sensorHandle) = 0;
};

// The platform's conversions. convertToSensor gives the record copies of the
// texts that the caller owns (free them with free()).
void convertToSensor(const SensorInfo& src, sensor_t* dst);
void convertToSensorEvent(const Event& src, sensors_event_t* dst);

}  // namespace V1_0
}  // namespace sensors
}  // namespace hardware
}  // namespace android
