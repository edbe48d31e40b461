// Reboot on the simulated phone: the request is recorded in <root>/.sim/reboot as
// "cmd=0x<hex> reason=<reason>" and the program ends, as the phone would go down.
#include <cutils/android_reboot.h>

#include <unistd.h>

#include <cstdio>

#include "root_path.h"
#include "sim_files.h"

extern "C" int android_reboot(unsigned cmd, int /*flags*/, const char* reason) {
  char line[160];
  std::snprintf(line, sizeof line, "cmd=0x%X reason=%s\n", cmd, reason ? reason : "");
  if (!host::AppendHostFile(host::SimPath("reboot"), line)) return -1;
  std::fflush(nullptr);
  _exit(0);
}
