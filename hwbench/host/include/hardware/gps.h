// The legacy GPS hardware module ("gps"): its device hands out the GPS
// interface, which the program initialises with its callbacks and then starts
// and stops. Only the calls and records the program uses are declared.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <hardware/hardware.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GPS_HARDWARE_MODULE_ID "gps"
#define GNSS_MAX_SVS 64

typedef int64_t GpsUtcTime;

typedef struct {
  size_t size;
  uint16_t flags;
  double latitude;
  double longitude;
  double altitude;
  float speed;
  float bearing;
  float accuracy;
  GpsUtcTime timestamp;
} GpsLocation;

typedef struct {
  size_t size;
  uint16_t status;
} GpsStatus;

// The older per-satellite report; this module sends the GNSS one below.
typedef struct {
  size_t size;
  int num_svs;
} GpsSvStatus;

typedef struct {
  size_t size;
  int16_t svid;
  uint8_t constellation;
  float c_n0_dbhz;  // carrier-to-noise density
  float elevation;
  float azimuth;
  uint8_t flags;
} GnssSvInfo;

typedef struct {
  size_t size;
  int num_svs;  // satellites in gnss_sv_list
  GnssSvInfo gnss_sv_list[GNSS_MAX_SVS];
} GnssSvStatus;

typedef struct {
  size_t size;
  uint16_t year_of_hw;
} GnssSystemInfo;

typedef void (*gps_location_callback)(GpsLocation* location);
typedef void (*gps_status_callback)(GpsStatus* status);
typedef void (*gps_sv_status_callback)(GpsSvStatus* sv_info);
typedef void (*gps_nmea_callback)(GpsUtcTime timestamp, const char* nmea, int length);
typedef void (*gps_set_capabilities)(uint32_t capabilities);
typedef void (*gps_acquire_wakelock)(void);
typedef void (*gps_release_wakelock)(void);
typedef void (*gps_request_utc_time)(void);
typedef pthread_t (*gps_create_thread)(const char* name, void (*start)(void*), void* arg);
typedef void (*gnss_set_system_info)(const GnssSystemInfo* info);
typedef void (*gnss_sv_status_callback)(GnssSvStatus* sv_info);

typedef struct {
  size_t size;
  gps_location_callback location_cb;
  gps_status_callback status_cb;
  gps_sv_status_callback sv_status_cb;
  gps_nmea_callback nmea_cb;
  gps_set_capabilities set_capabilities_cb;
  gps_acquire_wakelock acquire_wakelock_cb;
  gps_release_wakelock release_wakelock_cb;
  gps_create_thread create_thread_cb;
  gps_request_utc_time request_utc_time_cb;
  gnss_set_system_info set_system_info_cb;
  gnss_sv_status_callback gnss_sv_status_cb;
} GpsCallbacks;

typedef struct {
  size_t size;
  // 0 on success.
  int (*init)(GpsCallbacks* callbacks);
  int (*start)(void);
  int (*stop)(void);
  void (*cleanup)(void);
} GpsInterface;

struct gps_device_t {
  struct hw_device_t common;
  const GpsInterface* (*get_gps_interface)(struct gps_device_t* dev);
};

#ifdef __cplusplus
}
#endif
