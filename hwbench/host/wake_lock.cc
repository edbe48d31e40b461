// Wake locks of the simulated phone: each acquire and release is appended to
// <root>/.sim/wake_locks.log ("acquire NAME", "release NAME") for the tests.
#include <hardware_legacy/power.h>

#include <string>

#include "root_path.h"
#include "sim_files.h"

extern "C" int acquire_wake_lock(int /*lock*/, const char* id) {
  if (id == nullptr) return -1;
  return host::AppendHostFile(host::SimPath("wake_locks.log"), std::string("acquire ") + id + "\n")
             ? 0
             : -1;
}

extern "C" int release_wake_lock(const char* id) {
  if (id == nullptr) return -1;
  return host::AppendHostFile(host::SimPath("wake_locks.log"), std::string("release ") + id + "\n")
             ? 0
             : -1;
}
