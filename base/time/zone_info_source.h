// Zone-info source chain that the time library consults for every zone it
// loads: embedded zone data when an outside provider is linked, then the time
// library's own loader, then a built-in critical table ("America/Los_Angeles").
#ifndef BASE_TIME_ZONE_INFO_SOURCE_H_
#define BASE_TIME_ZONE_INFO_SOURCE_H_

#include <cstddef>
#include <memory>
#include <string>

#include "base/absl_internal.h"

namespace base {

// One zone of a zone-data table. Tables are sorted by name (strcmp order).
struct ZoneInfoEntry {
  const char* name;
  const char* data;
  size_t size;
  char unused[16];
};

// The factory installed into the time library: the source for `name`, or null
// when no step knows the zone.
std::unique_ptr<ZoneInfoSource> ZoneInfoSourceFactory(const std::string& name,
                                                      const ZoneInfoFactory& default_factory);

// The built-in critical table.
const ZoneInfoEntry* CriticalZoneInfoEntries();
size_t CriticalZoneInfoCount();

}  // namespace base

// The optional outside provider of embedded zone data, bound weakly: these stay
// null unless a provider is linked in.
namespace orbanetdata_third_party_tz {
const base::ZoneInfoEntry* zoneinfo_embedded_create() __attribute__((weak));
size_t zoneinfo_embedded_size() __attribute__((weak));
const char* zoneinfo_embedded_version() __attribute__((weak));
}  // namespace orbanetdata_third_party_tz

#endif  // BASE_TIME_ZONE_INFO_SOURCE_H_
