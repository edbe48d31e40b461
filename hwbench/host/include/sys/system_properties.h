// The system property area: a property found once can be watched for changes
// through its serial, which grows on every change of its value.
#pragma once

#include <stdint.h>

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

typedef struct prop_info prop_info;

// The property `name`, or null while it does not exist.
const prop_info* __system_property_find(const char* name);
// The change serial of a found property.
uint32_t __system_property_serial(const prop_info* pi);
// Copies its name (PROP_NAME_MAX bytes, may be null) and value (PROP_VALUE_MAX
// bytes); returns the value's length.
int __system_property_read(const prop_info* pi, char* name, char* value);

#ifdef __cplusplus
}
#endif
