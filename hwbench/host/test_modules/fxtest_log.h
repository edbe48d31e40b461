// Shared by the in-tree test plug-in modules: each line a module receives is
// appended to ROOT/.sim/fxdevice.log as "module<TAB>what", so tests can read it.
#pragma once

#include <stdio.h>
#include <stdlib.h>

static inline void fxtest_log(const char* module, const char* what) {
  const char* root = getenv("HWBENCH_ROOT");
  char path[4096];
  snprintf(path, sizeof(path), "%s/.sim/fxdevice.log", root != nullptr ? root : "");
  FILE* log = fopen(path, "a");
  if (log == nullptr) return;
  fprintf(log, "%s\t%s\n", module, what);
  fclose(log);
}
