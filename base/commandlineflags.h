// Flag hooks of the base library: the flag records that validators attach to
// (found by the address of a flag's value), RegisterValidateFunction, the file
// name normaliser handed to the Abseil flags library, and the retired flags.
#ifndef BASE_COMMANDLINEFLAGS_H_
#define BASE_COMMANDLINEFLAGS_H_

#include <string>

#include "absl/strings/string_view.h"

namespace base {

// Checks a flag's new value; false rejects it.
using FlagValidator = bool (*)(const char* flag_name, const std::string& value);

// Records the flag `name` whose value lives at `storage`; a validator can then
// be attached to it. A second record for the same storage is ignored.
void RegisterFlagRecord(const char* name, const void* storage);

// Attaches `validator` to the flag whose value lives at `storage`. False, with a
// warning, when no flag lives there or another validator is already attached.
bool RegisterValidateFunction(const void* storage, FlagValidator validator);

// The validator attached to the flag at `storage`, or null.
FlagValidator ValidateFunctionOf(const void* storage);

// A flag's source file as shown in usage texts: the part after the source-root
// marker "/orbanet3/" when present, without leading slashes.
std::string NormalizeFlagFilename(absl::string_view path);

// Gives the Abseil flags library a usage configuration with only the file name
// normaliser set.
void InstallFlagsUsageConfig();

// Registers the retired flags, which are then accepted and ignored.
void RegisterRetiredFlags();

}  // namespace base

#endif  // BASE_COMMANDLINEFLAGS_H_
