// The zone-info source chain and its two in-memory sources.
#include "base/time/zone_info_source.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "base/time/critical_zone_data.h"

namespace base {
namespace {

// Finds zone data by name and hands it out as a readable source. ZoneInfoSourceFactory maps the
// name, then tries the embedded provider, the caller's fallback and the critical table, and
// returns the first source that is not null. Both table steps strip their own prefix, search with
// FindZone and wrap the bytes found in a ByteRangeSource without copying them.
constexpr char kLogFile[] = "base/time/zone_info_source";
// Line numbers reported in the log messages in place of the real ones. The tests match them in the
// output, as in "zone_info_source:76]", so they stay fixed when code moves.
constexpr int kEmbeddedDataLine = 76;
constexpr int kCriticalFallbackLine = 132;

constexpr char kUnknownZone[] = "Etc/Unknown";
constexpr char kUnknownZoneAnswer[] = "Etc/GMT";
constexpr std::string_view kEmbeddedPrefix = "mem:";
constexpr std::string_view kCriticalPrefix = "crit:";

bool EmbeddedProviderPresent() {
  // An unlinked weak function has a null address. Both functions are needed for a lookup; the
  // version function is optional and checked apart.
  return orbanetdata_third_party_tz::zoneinfo_embedded_create != nullptr &&
         orbanetdata_third_party_tz::zoneinfo_embedded_size != nullptr;
}

std::string ProviderVersion() {
  if (orbanetdata_third_party_tz::zoneinfo_embedded_version == nullptr) return std::string();
  const char* version = orbanetdata_third_party_tz::zoneinfo_embedded_version();
  // Building a std::string from a null pointer is undefined, so null becomes an empty version.
  return version == nullptr ? std::string() : std::string(version);
}

// Reads a byte range that it does not own.
class ByteRangeSource : public ZoneInfoSource {
 public:
  ByteRangeSource(const char* data, size_t size) : position_(data), end_(data + size) {}

  size_t Read(void* buffer, size_t size) override {
    // position_ never passes end_, so the difference is not negative and the cast keeps its value.
    size_t count = std::min(size, static_cast<size_t>(end_ - position_));
    std::memcpy(buffer, position_, count);
    position_ += count;
    return count;
  }

  int Skip(size_t count) override {
    position_ += std::min(count, static_cast<size_t>(end_ - position_));
    return 0;
  }

  // Asks the provider at each call, for critical sources too, so their version is not that of the
  // critical data.
  std::string Version() const override { return ProviderVersion(); }

 private:
  // The bytes must outlive the source, because only pointers into them are kept.
  const char* position_;
  const char* end_;
};

// Zone data of the embedded provider.
class MemZoneInfoSource : public ByteRangeSource {
  using ByteRangeSource::ByteRangeSource;
};

// Zone data of the built-in critical table.
class CriticalZoneInfoSource : public ByteRangeSource {
  using ByteRangeSource::ByteRangeSource;
};

// Removes repeats as well: "mem:mem:Test/Zone" gives "Test/Zone". The result points into the
// caller's string.
std::string_view StripPrefixes(std::string_view name, std::string_view prefix) {
  while (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
  return name;
}

// The entry named `name` in a sorted table, or null; an empty or missing table
// has none.
const ZoneInfoEntry* FindZone(const ZoneInfoEntry* entries, size_t count, std::string_view name) {
  if (entries == nullptr || count == 0) return nullptr;
  // strcmp needs a terminating null, which a string_view does not promise.
  std::string key(name);
  const ZoneInfoEntry* end = entries + count;
  const ZoneInfoEntry* found =
      std::lower_bound(entries, end, key, [](const ZoneInfoEntry& entry, const std::string& k) {
        return std::strcmp(entry.name, k.c_str()) < 0;
      });
  // lower_bound gives the first entry not less than the key, which may be another zone: "Test/Zon"
  // lands on "Test/Zone" and is rejected here.
  if (found == end || std::strcmp(found->name, key.c_str()) != 0) return nullptr;
  return found;
}

std::unique_ptr<ZoneInfoSource> FromEmbeddedData(const std::string& name) {
  if (!EmbeddedProviderPresent()) return nullptr;
  static std::atomic<bool> announced{false};
  // exchange lets exactly one thread see false, so concurrent first lookups announce once, whether
  // or not the zone is found.
  if (!announced.exchange(true)) {
    BASE_RAW_LOG(absl::LogSeverity::kInfo, kLogFile, kEmbeddedDataLine,
                 "Using embedded zoneinfo data");
  }
  const ZoneInfoEntry* zone =
      FindZone(orbanetdata_third_party_tz::zoneinfo_embedded_create(),
               orbanetdata_third_party_tz::zoneinfo_embedded_size(),
               StripPrefixes(name, kEmbeddedPrefix));
  // An entry without data counts as a miss, so the chain goes on to the next step.
  if (zone == nullptr || zone->data == nullptr) return nullptr;
  return std::make_unique<MemZoneInfoSource>(zone->data, zone->size);
}

std::unique_ptr<ZoneInfoSource> FromCriticalData(const std::string& name) {
  const ZoneInfoEntry* zone = FindZone(CriticalZoneInfoEntries(), CriticalZoneInfoCount(),
                                      StripPrefixes(name, kCriticalPrefix));
  if (zone == nullptr) return nullptr;
  BASE_RAW_LOG(absl::LogSeverity::kWarning, kLogFile, kCriticalFallbackLine,
               "Falling back to critical %s zoneinfo data", zone->name);
  return std::make_unique<CriticalZoneInfoSource>(zone->data, zone->size);
}

}  // namespace

const ZoneInfoEntry* CriticalZoneInfoEntries() {
  // Built on first use: the data's size is defined in another file.
  static const ZoneInfoEntry critical_zones[] = {
      {kCriticalZoneName, kCriticalZoneData, kCriticalZoneDataSize, {}},
  };
  return critical_zones;
}

// Must equal the number of rows in critical_zones, since FindZone takes it as the search bound.
size_t CriticalZoneInfoCount() { return 1; }

std::unique_ptr<ZoneInfoSource> ZoneInfoSourceFactory(const std::string& requested_name,
                                                      const ZoneInfoFactory& default_factory) {
  // Only the exact name is mapped, before any prefix is stripped, so "mem:Etc/Unknown" stays as it
  // is.
  const std::string name = requested_name == kUnknownZone ? kUnknownZoneAnswer : requested_name;
  if (auto source = FromEmbeddedData(name)) return source;
  // An empty fallback is skipped rather than called.
  if (default_factory) {
    if (auto source = default_factory(name)) return source;
  }
  // Comes last so that the built-in data, with its warning, serves only when the other steps have
  // no answer.
  return FromCriticalData(name);
}

}  // namespace base
