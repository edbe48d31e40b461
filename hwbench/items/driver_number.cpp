// Decimal numbers in driver files' text.
#include "items/driver_number.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>

bool driver_parse_int(const char* text, int* value) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  long number = strtol(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  if (number < INT_MIN || number > INT_MAX) return false;
  *value = static_cast<int>(number);
  return true;
}
