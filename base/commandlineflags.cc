// Flag records and validators, and the load-time hooks into Abseil flags.
#include "base/commandlineflags.h"

#include <map>
#include <memory>

#include "absl/flags/flag.h"
#include "absl/flags/usage_config.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

namespace base {
namespace {

// Keeps one record per flag, keyed by the address of the flag's value, so that a validator can be
// attached to a flag known only by its storage. RegisterFlagRecord has to run first for an
// address; RegisterValidateFunction and ValidateFunctionOf both look it up through FindFlagRecord
// and otherwise find nothing. The registry lock covers the map, while each record's own lock
// covers its validator. The remaining functions configure the Abseil flags library.
constexpr char kLogFile[] = "base/commandlineflags";
constexpr int kNoFlagLine = 943;
constexpr int kValidatorTakenLine = 951;

constexpr absl::string_view kSourceRootMarker = "/orbanet3/";

struct FlagRecord {
  std::string name;
  absl::Mutex lock;
  FlagValidator validator = nullptr;
};

// Records by storage address, created on first use and never freed.
struct FlagRecordRegistry {
  absl::Mutex lock;
  std::map<const void*, std::unique_ptr<FlagRecord>> by_storage;
};

FlagRecordRegistry& Records() {
  static auto* registry = new FlagRecordRegistry();
  return *registry;
}

// The returned pointer stays usable after the registry lock is released, because the map holds
// records by unique_ptr and no code here erases them.
FlagRecord* FindFlagRecord(const void* storage) {
  FlagRecordRegistry& registry = Records();
  absl::MutexLock hold(&registry.lock);
  auto it = registry.by_storage.find(storage);
  return it == registry.by_storage.end() ? nullptr : it->second.get();
}

}  // namespace

void RegisterFlagRecord(const char* name, const void* storage) {
  FlagRecordRegistry& registry = Records();
  absl::MutexLock hold(&registry.lock);
  auto& record = registry.by_storage[storage];
  // Indexing the map has just inserted an empty pointer if the address was new, so null means a
  // first registration. A repeat keeps the first name and any validator.
  if (record == nullptr) {
    record = std::make_unique<FlagRecord>();
    record->name = name;
  }
}

bool RegisterValidateFunction(const void* storage, FlagValidator validator) {
  FlagRecord* flag = FindFlagRecord(storage);
  if (flag == nullptr) {
    base_logging::LogMessage(kLogFile, kNoFlagLine, base_logging::WARNING)
        << "Ignoring RegisterValidateFunction() for flag pointer " << storage
        << ": no flag found at that address";
    return false;
  }
  absl::MutexLock hold(&flag->lock);
  // Attaching the same validator again succeeds silently. Null detaches the current one, so
  // replacing a validator with a different one takes a detach first.
  if (flag->validator == validator) return true;
  if (validator == nullptr || flag->validator == nullptr) {
    flag->validator = validator;
    return true;
  }
  base_logging::LogMessage(kLogFile, kValidatorTakenLine, base_logging::WARNING)
      << "Ignoring RegisterValidateFunction() for flag '" << flag->name
      << "': validate-fn already registered";
  return false;
}

FlagValidator ValidateFunctionOf(const void* storage) {
  FlagRecord* flag = FindFlagRecord(storage);
  if (flag == nullptr) return nullptr;
  absl::MutexLock hold(&flag->lock);
  return flag->validator;
}

std::string NormalizeFlagFilename(absl::string_view path) {
  size_t marker = path.find(kSourceRootMarker);
  // For "/a/orbanet3//base/x.cc" the marker is found at 2 and is 10 long, so 12 characters go and
  // "/base/x.cc" is left; the slash search below then gives "base/x.cc".
  if (marker != absl::string_view::npos) path.remove_prefix(marker + kSourceRootMarker.size());
  size_t first_kept = path.find_first_not_of('/');
  // A path that is empty or all slashes by now gives an empty name.
  if (first_kept == absl::string_view::npos) return std::string();
  return std::string(path.substr(first_kept));
}

void InstallFlagsUsageConfig() {
  absl::FlagsUsageConfig config;
  config.normalize_filename = &NormalizeFlagFilename;
  absl::SetFlagsUsageConfig(config);
}

void RegisterRetiredFlags() {
  // Function-local, so the registration happens when the load sequence says.
  ABSL_RETIRED_FLAG(bool, tracer_debug_refcounts, false, "retired");
}

}  // namespace base
