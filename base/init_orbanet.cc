// The flag-parsing module initializers and their REQUIRE_MODULE_INITIALIZED checks.
#include "base/init_orbanet.h"

#include <string>

#include "base/logging.h"
#include "base/orbanetinit.h"

namespace base {
namespace {

// Registers two initializers whose functions do no set-up: each only checks that flag parsing has
// reached a given state, and ends the process with a fatal log message if it hasn't. Both state
// variables start false, so a function that runs before its variable is set aborts.
constexpr char kLogFile[] = "base/init_orbanet";
constexpr int kParsingCheckLine = 692;
constexpr int kParsedCheckLine = 703;

// Set by the program's start-up around flag parsing; this library never does.
bool doing_command_line_flags_parsing = false;
bool after_command_line_flags_parsing = false;

void RequireState(bool state, const char* condition, int line, const char* module) {
  if (state) return;
  // The std::string argument selects the constructor that makes the message FATAL and starts it
  // with "Check failed: ".
  base_logging::LogMessage failure(kLogFile, line, std::string(condition));
  failure << "Can't call REQUIRE_MODULE_INITIALIZED(" << module
          << "): InitOrbanet does it for you.";
  failure.FlushAndAbort();
}

void RequireFlagsParsing() {
  RequireState(doing_command_line_flags_parsing, "doing_command_line_flags_parsing",
               kParsingCheckLine, "command_line_flags_parsing");
}

void RequireFlagsParsed() {
  RequireState(after_command_line_flags_parsing, "after_command_line_flags_parsing",
               kParsedCheckLine, "command_line_flags_parsed");
}

}  // namespace

void RegisterCommandLineFlagsInitializers() {
  // Being function-local statics, both objects register on the first call only and stay at the
  // addresses the registry stores.
  static const OrbanetInitializer parsing("module", "command_line_flags_parsing",
                                          &RequireFlagsParsing);
  static const OrbanetInitializer parsed("module", "command_line_flags_parsed",
                                         &RequireFlagsParsed);
}

}  // namespace base
