// Verbose-log levels: a list of module patterns with their levels, a generation
// that grows with every change, and per-site cached levels.
#include "base/vlog_is_on.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/absl_internal.h"

namespace base {
namespace {

// One pattern with its level. Entries are put in front, changed in place and
// never removed, so readers walk the list without a lock.
struct VModuleEntry {
  std::string module_pattern;
  std::atomic<int32_t> vlog_level;
  VModuleEntry* next;
};

std::atomic<VModuleEntry*> vmodule_list{nullptr};
BASE_GLOBAL_SPIN_LOCK(vmodule_lock);
std::atomic<int32_t> vlog_generation{1};
int32_t default_vlog_level = 0;

// Site word: low 16 bits the generation it was filled for, high 16 bits the
// level as a signed 16-bit number or kDefaultLevelMark.
constexpr int32_t kGenerationMask = 0xffff;
constexpr int32_t kDefaultLevelMark = std::numeric_limits<int16_t>::min();
constexpr int32_t kLargestStoredLevel = std::numeric_limits<int16_t>::max();
constexpr int32_t kSmallestStoredLevel = kDefaultLevelMark + 1;

constexpr char kOwnFile[] = "base/vlog_is_on";
constexpr int kSetLevelLine = 203;

// Levels that a site word cannot hold are saturated, so that the first check
// and every cached check of a site see the same level.
int32_t StoredLevel(int32_t level) {
  if (level > kLargestStoredLevel) return kLargestStoredLevel;
  if (level < kSmallestStoredLevel) return kSmallestStoredLevel;
  return level;
}

int32_t PackSiteWord(int32_t generation, int32_t high_half) {
  uint32_t high = static_cast<uint32_t>(static_cast<uint16_t>(high_half)) << 16;
  return static_cast<int32_t>(high | (static_cast<uint32_t>(generation) & kGenerationMask));
}

int32_t SiteLevel(int32_t site_word) {
  int32_t high_half = static_cast<int16_t>(static_cast<uint32_t>(site_word) >> 16);
  return high_half == kDefaultLevelMark ? default_vlog_level : high_half;
}

// The level for `file`, which also refreshes the site word unless another
// thread changed it meanwhile.
int32_t FindLevelAndCache(std::atomic<int32_t>* site, const char* file) {
  ErrnoSaver errno_saver;
  std::string_view path(file);
  size_t base_start = path.rfind('/');
  base_start = base_start == std::string_view::npos ? 0 : base_start + 1;
  std::string_view module = path.substr(base_start);
  module = module.substr(0, module.find('.'));
  constexpr std::string_view kInlSuffix = "-inl";
  if (module.size() >= kInlSuffix.size() &&
      module.substr(module.size() - kInlSuffix.size()) == kInlSuffix) {
    module.remove_suffix(kInlSuffix.size());
  }
  std::string_view path_to_module = path.substr(0, base_start + module.size());

  int32_t generation = vlog_generation.load(std::memory_order_acquire);
  int32_t old_word = site->load(std::memory_order_relaxed);
  int32_t high_half = kDefaultLevelMark;
  for (VModuleEntry* e = vmodule_list.load(std::memory_order_acquire); e != nullptr;
       e = e->next) {
    bool with_directory = e->module_pattern.find('/') != std::string::npos;
    if (GlobMatch(e->module_pattern, with_directory ? path_to_module : module)) {
      high_half = StoredLevel(e->vlog_level.load(std::memory_order_relaxed));
      break;
    }
  }
  site->compare_exchange_strong(old_word, PackSiteWord(generation, high_half),
                                std::memory_order_relaxed);
  return high_half == kDefaultLevelMark ? default_vlog_level : high_half;
}

// Reads an int32 the way "%d" would (leading blanks, sign, digits); a number out
// of range counts as not read.
bool ReadLevel(const char* text, int32_t* level) {
  ErrnoSaver errno_saver;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *level = static_cast<int32_t>(value);
  return true;
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view text) {
  // Iterative match that backtracks only to the last '*': each '*' is tried at
  // one run length after another, never recursively.
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

int32_t SetVLOGLevel(std::string_view module_pattern, int32_t level) {
  int32_t result = default_vlog_level;
  SpinLockHolder hold(&vmodule_lock);
  bool found = false;
  for (VModuleEntry* e = vmodule_list.load(std::memory_order_relaxed); e != nullptr;
       e = e->next) {
    if (e->module_pattern == module_pattern) {
      if (!found) result = e->vlog_level.load(std::memory_order_relaxed);
      found = true;
      e->vlog_level.store(level, std::memory_order_relaxed);
    } else if (!found && GlobMatch(e->module_pattern, module_pattern)) {
      // A broader pattern already covers this one: report its level, keep it.
      found = true;
      result = e->vlog_level.load(std::memory_order_relaxed);
    }
  }
  if (!found) {
    auto* entry = new VModuleEntry{std::string(module_pattern), {level},
                                   vmodule_list.load(std::memory_order_relaxed)};
    vmodule_list.store(entry, std::memory_order_release);
  }
  vlog_generation.fetch_add(1, std::memory_order_acq_rel);

  static std::atomic<int32_t> own_site{0};
  if (VLogIsOn(&own_site, 1, kOwnFile)) {
    std::string pattern(module_pattern);
    BASE_RAW_LOG(absl::LogSeverity::kInfo, kOwnFile, kSetLevelLine,
                 "Set VLOG level for \"%s\" to %d", pattern.c_str(), level);
  }
  return result;
}

bool VLogIsOn(std::atomic<int32_t>* site, int32_t level, const char* file) {
  int32_t word = site->load(std::memory_order_relaxed);
  int32_t generation = vlog_generation.load(std::memory_order_relaxed);
  int32_t site_level = ((word ^ generation) & kGenerationMask) == 0
                           ? SiteLevel(word)
                           : FindLevelAndCache(site, file);
  return site_level >= level;
}

bool ParseVModule(const char* /*flag_name*/, const std::string& value) {
  size_t position = 0;
  while (true) {
    size_t equals = value.find('=', position);
    if (equals == std::string::npos) break;
    int32_t level = 0;
    if (ReadLevel(value.c_str() + equals + 1, &level)) {
      SetVLOGLevel(std::string_view(value).substr(position, equals - position), level);
    }
    size_t comma = value.find(',', equals);
    if (comma == std::string::npos) break;
    position = comma + 1;
  }
  return true;
}

std::string& VModuleFlagValue() {
  static auto* value = new std::string();
  return *value;
}

}  // namespace base
