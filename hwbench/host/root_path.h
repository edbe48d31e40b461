// The simulated phone's file system: every absolute path the program uses lives
// under one root folder, taken from HWBENCH_ROOT (unset or "/": the host's own "/").
// MapPath turns a program path into the host path; SimPath names the simulator's
// own files (configuration, log, screen output) in <root>/.sim/.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The root folder without a trailing slash; empty when the root is "/".
const std::string& Root();

// Replaces the root (in-process tests do this before the program runs).
void SetRoot(std::string_view root);

// Registers a function that SetRoot runs before it replaces the root: a simulated
// service ends there every thread of its own that works in the root.
void AtRootChange(void (*before_change)());

// "/dev/x" -> "<root>/dev/x". Relative paths and paths already under the root stay.
std::string MapPath(std::string_view path);

// A program path again for a host path under the root ("<root>/a" -> "/a").
std::string UnmapPath(std::string_view host_path);

// "<root>/.sim/<name>".
std::string SimPath(std::string_view name);

}  // namespace host
