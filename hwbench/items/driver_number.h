// Decimal numbers in the text of driver files (sysfs values such as "2\n" or
// "-40"). The number is read as atoi reads it, but text without a number at its
// start, or a number that does not fit an int, is a failed reading.
#pragma once

// True with *value set when `text` starts, after white space, with a decimal
// number that fits an int; false with *value left as it was otherwise.
bool driver_parse_int(const char* text, int* value);
