// Test helper: everything that is left to read from a zone-info source.
#ifndef BASE_TESTING_READ_ZONE_SOURCE_H_
#define BASE_TESTING_READ_ZONE_SOURCE_H_

#include <string>

#include "base/absl_internal.h"

namespace base_testing {

inline std::string ReadAll(base::ZoneInfoSource& source) {
  std::string all;
  char chunk[512];
  while (size_t count = source.Read(chunk, sizeof(chunk))) all.append(chunk, count);
  return all;
}

}  // namespace base_testing

#endif  // BASE_TESTING_READ_ZONE_SOURCE_H_
