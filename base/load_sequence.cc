// Load-time set-up of the base library, run by one static initialiser.
#include "base/load_sequence.h"

#include "base/commandlineflags.h"
#include "base/init_orbanet.h"
#include "base/logging.h"
#include "base/orbanetinit.h"
#include "base/per_thread.h"
#include "base/vlog_is_on.h"

namespace base {
namespace {

void ParseVModuleFlag() { ParseVModule("vmodule", VModuleFlagValue()); }

void SetUpOnce() {
  // 1. The flags library names source files through our normaliser.
  InstallFlagsUsageConfig();
  // 2 and 3. Abseil's internal messages become log messages; raw messages get
  // our prefix and a stack dump before a fatal abort.
  base_logging::InstallLogHooks();
  // 4. The verbose-module flag. It has no flag record, so attaching its
  // validator logs the one load-time warning and attaches nothing.
  RegisterValidateFunction(&VModuleFlagValue(), &ParseVModule);
  static const OrbanetInitializer logging("module", "logging", &ParseVModuleFlag);
  // 5.
  RegisterCommandLineFlagsInitializers();
  // 6.
  CreatePerThreadKey();
  // 7.
  RegisterRetiredFlags();
}

}  // namespace

void RunLoadSequence() {
  static const bool done = (SetUpOnce(), true);
  (void)done;
}

namespace {
[[maybe_unused]] const bool load_sequence_ran = (RunLoadSequence(), true);
}  // namespace

}  // namespace base
