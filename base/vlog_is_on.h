// Verbose-log levels per source module. Levels are set per module-name pattern
// (SetVLOGLevel, or a "pattern=level,..." value through ParseVModule); each
// verbose statement site caches its module's level in a site word so that the
// check is one load and one comparison until some level changes.
#ifndef BASE_VLOG_IS_ON_H_
#define BASE_VLOG_IS_ON_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Sets the level of every module that `module_pattern` names and returns the
// previous level (see vlog_is_on.cc for how patterns already set interact).
int32_t SetVLOGLevel(std::string_view module_pattern, int32_t level);

// True when a statement of `level` at a site of `file` is on. `site` starts at 0
// and caches the module's level for the current generation of levels.
bool VLogIsOn(std::atomic<int32_t>* site, int32_t level, const char* file);

// Sets the levels of a "pattern=level,pattern=level" value; always true, so it
// serves as a flag validator.
bool ParseVModule(const char* flag_name, const std::string& value);

// Whole-text match: '*' any run (empty included), '?' any one character.
bool GlobMatch(std::string_view pattern, std::string_view text);

// The value of the verbose-module flag `vmodule`, created empty on first use.
std::string& VModuleFlagValue();

}  // namespace base

#endif  // BASE_VLOG_IS_ON_H_
