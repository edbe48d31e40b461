// Module initializers of command-line flag parsing. They require that flag
// parsing is under way or has ended, which only the program's own start-up
// (InitOrbanet) arranges; nothing in this library runs them.
#ifndef BASE_INIT_ORBANET_H_
#define BASE_INIT_ORBANET_H_

namespace base {

// Registers the "module" initializers "command_line_flags_parsing" and
// "command_line_flags_parsed".
void RegisterCommandLineFlagsInitializers();

}  // namespace base

#endif  // BASE_INIT_ORBANET_H_
