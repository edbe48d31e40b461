// The one place that reaches into Abseil's internal headers: raw logging and its
// hooks, spin locks, the low-level allocator, stack dumps and the time library's
// zone-info source interface. The rest of base/ uses only the names below.
#ifndef BASE_ABSL_INTERNAL_H_
#define BASE_ABSL_INTERNAL_H_

#include <functional>
#include <memory>
#include <string>

#include "absl/base/internal/errno_saver.h"
#include "absl/base/internal/low_level_alloc.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "absl/base/log_severity.h"
#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"

// Writes a raw message (Abseil's raw log: standard error only) for the given
// source position, checking the printf-style format at compile time.
#define BASE_RAW_LOG(severity, file, line, ...) \
  ::absl::raw_logging_internal::RawLog(severity, file, line, __VA_ARGS__)

namespace base {

using SpinLock = absl::base_internal::SpinLock;
using SpinLockHolder = absl::base_internal::SpinLockHolder;
using LowLevelAlloc = absl::base_internal::LowLevelAlloc;
using ErrnoSaver = absl::base_internal::ErrnoSaver;

// A spin lock usable as a global: constant-initialised, so it works before and
// during static initialisation.
#define BASE_GLOBAL_SPIN_LOCK(name) \
  ::base::SpinLock name(::absl::kConstInit, ::absl::base_internal::SCHEDULE_KERNEL_ONLY)

// The time library's zone-info source and its fallback factory.
using ZoneInfoSource = absl::time_internal::cctz::ZoneInfoSource;
using ZoneInfoFactory =
    std::function<std::unique_ptr<ZoneInfoSource>(const std::string& name)>;

// The three raw-logging hooks.
using InternalLogFunction = absl::raw_logging_internal::InternalLogFunction;
using RawLogPrefixHook = absl::raw_logging_internal::LogFilterAndPrefixHook;
using RawLogAbortHook = absl::raw_logging_internal::AbortHook;

void InstallInternalLogFunction(InternalLogFunction function);
void InstallRawLogHooks(RawLogPrefixHook prefix_hook, RawLogAbortHook abort_hook);

// Writes the current stack, one symbolized frame per line, to standard error
// (errno is left unchanged).
void WriteStackTraceToStderr();

}  // namespace base

#endif  // BASE_ABSL_INTERNAL_H_
