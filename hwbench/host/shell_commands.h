// The system shell of the simulated phone. Every command the program runs is
// appended to <root>/.sim/shell.log; the few whose effect a test looks at are
// carried out on the root (rm, echo > file, chmod); the others succeed without
// doing anything. A line of <root>/.sim/shell.fail makes each command starting
// with that text fail with exit status 1.
#pragma once

namespace host {

// Returns a wait status as system() does.
int RunShellCommand(const char* command);

}  // namespace host
