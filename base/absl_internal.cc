// Adapter over Abseil internals (see absl_internal.h).
#include "base/absl_internal.h"

#include <unistd.h>
#include <unwind.h>

#include <cstring>

#include "absl/debugging/internal/examine_stack.h"
#include "absl/debugging/stacktrace.h"
#include "base/time/zone_info_source.h"

namespace base {

void InstallInternalLogFunction(InternalLogFunction function) {
  absl::raw_logging_internal::RegisterInternalLogFunction(function);
}

void InstallRawLogHooks(RawLogPrefixHook prefix_hook, RawLogAbortHook abort_hook) {
  absl::raw_logging_internal::RegisterLogFilterAndPrefixHook(prefix_hook);
  absl::raw_logging_internal::RegisterAbortHook(abort_hook);
}

namespace {

constexpr int kMaxStackFrames = 64;
// Leave out WriteStackTraceToStderr itself.
constexpr int kDroppedFrames = 1;

void WriteToStderrKeepingErrno(const char* text, void*) {
  ErrnoSaver errno_saver;
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

// Abseil's own x86 unwinder follows frame pointers, which this build omits, and
// finds no frames; the compiler's unwind tables describe every frame.
struct UnwindState {
  void** pcs;
  int max_depth;
  int skip_count;
  int depth;
};

_Unwind_Reason_Code CollectFrame(struct _Unwind_Context* context, void* arg) {
  auto* state = static_cast<UnwindState*>(arg);
  if (state->skip_count > 0) {
    --state->skip_count;
    return _URC_NO_REASON;
  }
  if (state->depth >= state->max_depth) return _URC_END_OF_STACK;
  void* pc = reinterpret_cast<void*>(_Unwind_GetIP(context));
  if (pc == nullptr) return _URC_END_OF_STACK;
  state->pcs[state->depth++] = pc;
  return _URC_NO_REASON;
}

int UnwindWithUnwindTables(void** pcs, int* sizes, int max_depth, int skip_count,
                           const void* /*ucontext*/, int* min_dropped_frames) {
  // Skip this function's own frame as well.
  UnwindState state{pcs, max_depth, skip_count + 1, 0};
  _Unwind_Backtrace(&CollectFrame, &state);
  if (sizes != nullptr) {
    for (int i = 0; i < state.depth; ++i) sizes[i] = 0;
  }
  if (min_dropped_frames != nullptr) *min_dropped_frames = 0;
  return state.depth;
}

}  // namespace

void WriteStackTraceToStderr() {
  absl::SetStackUnwinder(&UnwindWithUnwindTables);
  absl::debugging_internal::DumpStackTrace(kDroppedFrames, kMaxStackFrames,
                                           /*symbolize_stacktrace=*/true,
                                           &WriteToStderrKeepingErrno, nullptr);
}

}  // namespace base

// From load on, the time library asks our source chain for zone data.
namespace absl {
ABSL_NAMESPACE_BEGIN
namespace time_internal {
namespace cctz_extension {
ZoneInfoSourceFactory zone_info_source_factory = &::base::ZoneInfoSourceFactory;
}  // namespace cctz_extension
}  // namespace time_internal
ABSL_NAMESPACE_END
}  // namespace absl
