// System properties: the cutils calls the program reads and sets them with.
// On the host they live in the simulated phone's property file.
#pragma once

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value of `key` (or `default_value`, or "" when that is null) into
// `value` (PROPERTY_VALUE_MAX bytes) and returns its length.
int property_get(const char* key, char* value, const char* default_value);
// Sets `key`; 0 on success, negative on failure.
int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif
