// The hook behind the program's hold points: a thread that reaches point NAME
// while <root>/.sim/hold/NAME exists records "held NAME" in .sim/holds.log and
// waits (in real time) until the test removes the file, then records
// "released NAME".
#include <unistd.h>

#include <string>

#include "common/hold_point.h"
#include "real_libc.h"
#include "root_path.h"
#include "sim_files.h"

namespace {

constexpr useconds_t kReleasePollMicros = 1000;

void Record(const std::string& line) {
  host::AppendHostFile(host::SimPath("holds.log"), line + "\n");
}

}  // namespace

extern "C" void hwbench_hold_point(const char* name) {
  if (host::Root().empty()) return;
  const std::string hold = host::SimPath(std::string("hold/") + name);
  if (!host::HostFileExists(hold)) return;
  Record(std::string("held ") + name);
  while (host::HostFileExists(hold)) __real_usleep(kReleasePollMicros);
  Record(std::string("released ") + name);
}
