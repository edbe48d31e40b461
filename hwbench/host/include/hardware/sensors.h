// The sensors HAL's C records as the program sees them: a sensor of the list
// (68 bytes on the phone's 32-bit build) and a sensor event (104 bytes), with
// the sensor types and the meta-data kind the factory tests use.
#pragma once

#include <stdint.h>

#define SENSOR_TYPE_META_DATA 0
#define SENSOR_TYPE_ACCELEROMETER 1
#define SENSOR_TYPE_MAGNETIC_FIELD 2
#define SENSOR_TYPE_ORIENTATION 3
#define SENSOR_TYPE_GYROSCOPE 4
#define SENSOR_TYPE_LIGHT 5
#define SENSOR_TYPE_PRESSURE 6
#define SENSOR_TYPE_PROXIMITY 8

// The kind of a meta-data event: a flush asked for has completed.
#define META_DATA_FLUSH_COMPLETE 1

struct sensor_t {
  const char* name;
  const char* vendor;
  int version;
  int handle;
  int type;
  float maxRange;
  float resolution;
  float power;  // mA
  int32_t minDelay;
  uint32_t fifoReservedEventCount;
  uint32_t fifoMaxEventCount;
  const char* stringType;
  const char* requiredPermission;
  long maxDelay;
  unsigned long flags;
  void* reserved[2];
};
static_assert(sizeof(void*) != 4 || sizeof(sensor_t) == 68, "sensor_t is 68 bytes on 32 bits");

struct meta_data_event_t {
  int32_t what;
  int32_t sensor;
};

struct sensors_event_t {
  int32_t version;  // sizeof(sensors_event_t)
  int32_t sensor;   // the sensor's handle
  int32_t type;
  int32_t reserved0;
  int64_t timestamp;  // ns
  union {
    float data[16];
    meta_data_event_t meta_data;
  };
  uint32_t flags;
  uint32_t reserved1[3];
};
static_assert(sizeof(sensors_event_t) == 104, "sensors_event_t is 104 bytes");
