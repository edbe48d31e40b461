// The module-initializer registry: type -> name -> registered object.
#include "base/orbanetinit.h"

#include <map>

#include "absl/synchronization/mutex.h"
#include "base/logging.h"

namespace base {
namespace {

// Keeps a process-wide map from type to name to initializer object, filled by the
// OrbanetInitializer constructor. The map stores the object's own address, so an object has to
// outlive any lookup that may return it. A duplicate ends the process, while a late registration
// only logs an error and still goes ahead. One mutex guards the whole registry, for lookups and
// for marking a type as executed too.
constexpr char kLogFile[] = "base/orbanetinit";
constexpr int kTooLateLine = 178;
constexpr int kDuplicateNameLine = 186;
constexpr int kConstructedTwiceLine = 317;

// The pointer reveals a different object under the same name; the bool reveals a second
// construction at the same address.
struct InitializerData {
  const OrbanetInitializer* initializer_obj = nullptr;
  bool initializer_obj_constructed = false;
};

struct InitializerTypeData {
  std::map<std::string, InitializerData> initializer_by_name_;
  bool executed = false;
};

// Created on first use, so registration works from any static initialiser, and
// never freed.
struct InitializerRegistry {
  absl::Mutex lock;
  std::map<std::string, InitializerTypeData> by_type;
};

InitializerRegistry& Registry() {
  static auto* registry = new InitializerRegistry();
  return *registry;
}

}  // namespace

OrbanetInitializer::OrbanetInitializer(const char* type, const char* name, Function function)
    : type_(type), name_(name), function_(function) {
  InitializerRegistry& registry = Registry();
  absl::MutexLock hold(&registry.lock);
  InitializerTypeData& type_data = registry.by_type[type_];
  if (type_data.executed) {
    base_logging::LogMessage(kLogFile, kTooLateLine, base_logging::ERROR)
        << "Registering initializer '" << name_ << "' too late: some initializers of type '"
        << type_ << "' have executed";
  }
  InitializerData* idata = &type_data.initializer_by_name_[name_];
  const OrbanetInitializer* init = this;
  if (idata->initializer_obj != nullptr) {
    // CheckEqImpl returns null for equal pointers, so this branch is taken only when another
    // object holds the name. The same address falls through to the check below.
    if (auto text = base_logging::CheckEqImpl(idata->initializer_obj, init,
                                              "idata->initializer_obj == init")) {
      base_logging::LogMessage failure(kLogFile, kDuplicateNameLine, *text);
      failure << "There is more than one initializer with name '" << name_ << "'";
      failure.FlushAndAbort();
    }
  }
  idata->initializer_obj = init;
  // Constructing an object at address A stores A and sets the bool. Constructing it again at A
  // passes the pointer comparison and is stopped here.
  if (idata->initializer_obj_constructed) {
    base_logging::LogMessage failure(kLogFile, kConstructedTwiceLine,
                                     std::string("!idata->initializer_obj_constructed"));
    failure << ": Multiple occurrences of initializer '" << name_ << "'";
    failure.FlushAndAbort();
  }
  idata->initializer_obj_constructed = true;
}

const OrbanetInitializer* FindOrbanetInitializer(const std::string& type,
                                                 const std::string& name) {
  InitializerRegistry& registry = Registry();
  absl::MutexLock hold(&registry.lock);
  // Using find and not indexing keeps a failed lookup from adding empty entries.
  auto type_it = registry.by_type.find(type);
  if (type_it == registry.by_type.end()) return nullptr;
  auto it = type_it->second.initializer_by_name_.find(name);
  return it == type_it->second.initializer_by_name_.end() ? nullptr : it->second.initializer_obj;
}

void MarkInitializersExecuted(const std::string& type) {
  InitializerRegistry& registry = Registry();
  absl::MutexLock hold(&registry.lock);
  // Indexing creates the type if nothing has registered under it yet, so even its first later
  // registration is reported as too late.
  registry.by_type[type].executed = true;
}

}  // namespace base
