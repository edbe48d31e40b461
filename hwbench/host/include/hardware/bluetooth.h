// The legacy Bluetooth hardware module ("bluetooth"): its device hands out the
// Bluetooth interface, which switches the adapter on and off, sets adapter
// properties and runs device discovery, reporting back through the caller's
// callbacks on the stack's own thread. Only what the program uses is declared.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <hardware/hardware.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BT_HARDWARE_MODULE_ID "bluetooth"
#define BT_STACK_MODULE_ID "bluetooth"
#define BT_NAME_MAX 249

typedef enum {
  BT_STATUS_SUCCESS = 0,
  BT_STATUS_FAIL,
  BT_STATUS_NOT_READY,
  BT_STATUS_NOMEM,
  BT_STATUS_BUSY,
  BT_STATUS_DONE,
  BT_STATUS_UNSUPPORTED,
} bt_status_t;

typedef enum { BT_STATE_OFF = 0, BT_STATE_ON = 1 } bt_state_t;
typedef enum { BT_DISCOVERY_STOPPED = 0, BT_DISCOVERY_STARTED = 1 } bt_discovery_state_t;
typedef enum { ASSOCIATE_JVM = 0, DISASSOCIATE_JVM = 1 } bt_cb_thread_evt;

typedef struct {
  uint8_t address[6];
} bt_bdaddr_t;

typedef struct {
  uint8_t name[BT_NAME_MAX];
} bt_bdname_t;

typedef enum {
  BT_PROPERTY_BDNAME = 1,
  BT_PROPERTY_BDADDR = 2,
  BT_PROPERTY_ADAPTER_SCAN_MODE = 7,
} bt_property_type_t;

typedef enum {
  BT_SCAN_MODE_NONE = 0,
  BT_SCAN_MODE_CONNECTABLE = 1,
  BT_SCAN_MODE_CONNECTABLE_DISCOVERABLE = 2,
} bt_scan_mode_t;

// One property: `len` bytes at `val` (a name is not terminated).
typedef struct {
  bt_property_type_t type;
  int len;
  void* val;
} bt_property_t;

typedef void (*adapter_state_changed_callback)(bt_state_t state);
typedef void (*adapter_properties_callback)(bt_status_t status, int num, bt_property_t* props);
typedef void (*remote_device_properties_callback)(bt_status_t status, bt_bdaddr_t* addr, int num,
                                                  bt_property_t* props);
typedef void (*device_found_callback)(int num_properties, bt_property_t* properties);
typedef void (*discovery_state_changed_callback)(bt_discovery_state_t state);
typedef void (*pin_request_callback)(bt_bdaddr_t* addr, bt_bdname_t* name, uint32_t cod,
                                     bool min_16_digit);
typedef void (*ssp_request_callback)(bt_bdaddr_t* addr, bt_bdname_t* name, uint32_t cod,
                                     int variant, uint32_t pass_key);
typedef void (*bond_state_changed_callback)(bt_status_t status, bt_bdaddr_t* addr, int state);
typedef void (*acl_state_changed_callback)(bt_status_t status, bt_bdaddr_t* addr, int state);
typedef void (*callback_thread_event)(bt_cb_thread_evt evt);
typedef void (*dut_mode_recv_callback)(uint16_t opcode, uint8_t* buf, uint8_t len);
typedef void (*le_test_mode_callback)(bt_status_t status, uint16_t num_packets);
typedef void (*energy_info_callback)(void* info, void* uid_data);

typedef struct {
  size_t size;
  adapter_state_changed_callback adapter_state_changed_cb;
  adapter_properties_callback adapter_properties_cb;
  remote_device_properties_callback remote_device_properties_cb;
  device_found_callback device_found_cb;
  discovery_state_changed_callback discovery_state_changed_cb;
  pin_request_callback pin_request_cb;
  ssp_request_callback ssp_request_cb;
  bond_state_changed_callback bond_state_changed_cb;
  acl_state_changed_callback acl_state_changed_cb;
  callback_thread_event thread_evt_cb;
  dut_mode_recv_callback dut_mode_recv_cb;
  le_test_mode_callback le_test_mode_cb;
  energy_info_callback energy_info_cb;
} bt_callbacks_t;

// Services of the operating system that the stack asks for.
typedef void (*alarm_cb)(void* data);
typedef bool (*set_wake_alarm_callout)(uint64_t delay_millis, bool should_wake, alarm_cb cb,
                                       void* data);
typedef int (*acquire_wake_lock_callout)(const char* lock_name);
typedef int (*release_wake_lock_callout)(const char* lock_name);

typedef struct {
  size_t size;
  set_wake_alarm_callout set_wake_alarm;
  acquire_wake_lock_callout acquire_wake_lock;
  release_wake_lock_callout release_wake_lock;
} bt_os_callouts_t;

// Each call returns a bt_status_t. cleanup returns once the stack's thread has
// ended: no callback runs after it.
typedef struct {
  size_t size;
  int (*init)(bt_callbacks_t* callbacks);
  int (*enable)(bool guest_mode);
  int (*disable)(void);
  void (*cleanup)(void);
  int (*set_adapter_property)(const bt_property_t* property);
  int (*start_discovery)(void);
  int (*cancel_discovery)(void);
  int (*set_os_callouts)(bt_os_callouts_t* callouts);
} bt_interface_t;

typedef struct {
  struct hw_device_t common;
  const bt_interface_t* (*get_bluetooth_interface)(void);
} bluetooth_device_t;

#ifdef __cplusplus
}
#endif
