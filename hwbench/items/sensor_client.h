// The sensor service client of the sensor tests and calibrations, and two small
// helpers of the items: a case-insensitive substring search and the search for
// an input device by name.
#pragma once

// The first position of `part` in `text` ignoring case; null when there is none
// or `part` is empty.
const char* stristr(const char* text, const char* part);

// The descriptor of the first input event device (event0..event15) whose name
// contains `text`, opened read-only and non-blocking; -1 when none does. The
// search ends at the first event device that does not exist.
int get_sensor_name(const char* text);
