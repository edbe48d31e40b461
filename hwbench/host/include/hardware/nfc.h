// The NFC controller's NCI hardware module: module "nfc_nci", device "nci". The
// stack opens the device with two callbacks, one for events and one for the NCI
// packets the controller sends, writes NCI packets to it, hands it the reply to
// the initialise command, and closes it. Callbacks run on the module's threads.
#pragma once

#include <stdint.h>

#include <hardware/hardware.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NFC_NCI_HARDWARE_MODULE_ID "nfc_nci"
#define NFC_NCI_CONTROLLER "nci"

// Events of the event callback.
enum {
  HAL_NFC_OPEN_CPLT_EVT = 0,
  HAL_NFC_POST_INIT_CPLT_EVT = 2,
  HAL_NFC_ERROR_EVT = 6,
};

// Status of an event.
enum {
  HAL_NFC_STATUS_OK = 0,
  HAL_NFC_STATUS_FAILED = 1,
};

typedef uint8_t nfc_event_t;
typedef uint8_t nfc_status_t;
typedef void(nfc_stack_callback_t)(nfc_event_t event, nfc_status_t event_status);
typedef void(nfc_stack_data_callback_t)(uint16_t data_len, uint8_t* p_data);

typedef struct nfc_nci_device {
  struct hw_device_t common;
  // Brings the controller up; the outcome comes as HAL_NFC_OPEN_CPLT_EVT.
  int (*open)(const struct nfc_nci_device* dev, nfc_stack_callback_t* p_cback,
              nfc_stack_data_callback_t* p_data_cback);
  // Sends one NCI packet; the number of bytes taken.
  int (*write)(const struct nfc_nci_device* dev, uint16_t data_len, const uint8_t* p_data);
  // The stack's initialise reply; the module answers HAL_NFC_POST_INIT_CPLT_EVT.
  int (*core_initialized)(const struct nfc_nci_device* dev, uint8_t* p_core_init_rsp_params);
  // Stops the controller; no callback runs after it returns.
  int (*close)(const struct nfc_nci_device* dev);
} nfc_nci_device_t;

static inline int nfc_nci_open(const struct hw_module_t* module, nfc_nci_device_t** dev) {
  return module->methods->open(module, NFC_NCI_CONTROLLER, (struct hw_device_t**)dev);
}

static inline int nfc_nci_close(nfc_nci_device_t* dev) { return dev->common.close(&dev->common); }

#ifdef __cplusplus
}
#endif
