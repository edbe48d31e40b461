// Legacy hardware modules: a module is found by its id and opens devices by name.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct hw_module_t;
struct hw_module_methods_t;
struct hw_device_t;

typedef struct hw_module_t {
  uint32_t tag;
  uint16_t module_api_version;
  uint16_t hal_api_version;
  const char* id;
  const char* name;
  const char* author;
  struct hw_module_methods_t* methods;
  void* dso;
  uint32_t reserved[32 - 7];
} hw_module_t;

typedef struct hw_module_methods_t {
  int (*open)(const struct hw_module_t* module, const char* id, struct hw_device_t** device);
} hw_module_methods_t;

typedef struct hw_device_t {
  uint32_t tag;
  uint32_t version;
  struct hw_module_t* module;
  uint32_t reserved[12];
  int (*close)(struct hw_device_t* device);
} hw_device_t;

// Finds the module `id`; 0 and *module set, or a negative errno.
int hw_get_module(const char* id, const struct hw_module_t** module);

#ifdef __cplusplus
}
#endif
