// Scripted nodes: files with behaviour, such as sysfs values that change from one
// read to the next. A node is scripted when <root>/.sim/nodes<path> exists; that
// script holds tab-separated lines:
//   value<TAB>text                       the next value a read returns; values are
//                                        used in order and the last one stays
//   on-write<TAB>text<TAB>path<TAB>value when `text` (or "*": anything) is written,
//                                        `path` reads `value` from then on
//   write-fails                          every write fails (EIO) and is not logged
// A read at offset 0 puts the next value (with a newline) into the node's file in
// the root and reads it from there; every write is logged to <root>/.sim/writes.log
// as "path<TAB>text". The harness may append to a script at any time (under
// HostFileLock of the script).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

bool IsScriptedNode(std::string_view program_path);
int OpenScriptedNode(std::string_view program_path, const std::string& host_path, int flags,
                     mode_t mode);
// The script file of a program path.
std::string ScriptPath(std::string_view program_path);
// Makes `program_path` read `value` from its next read on (the on-write reaction).
void SetNodeValue(std::string_view program_path, std::string_view value);

}  // namespace host
