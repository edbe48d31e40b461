// The one zone of the built-in critical table. Its TZif data is generated at
// build time from the machine's time-zone database (critical_zone_data.cc in
// the build tree).
#ifndef BASE_TIME_CRITICAL_ZONE_DATA_H_
#define BASE_TIME_CRITICAL_ZONE_DATA_H_

#include <cstddef>

namespace base {

extern const char kCriticalZoneName[];
extern const char kCriticalZoneData[];
extern const size_t kCriticalZoneDataSize;

}  // namespace base

#endif  // BASE_TIME_CRITICAL_ZONE_DATA_H_
