// Test module for the accelerometer calibration: one record, registered with
// register_this_module.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fxtest_log.h"
#include "modem/at_commands.h"
#include "modem/eng_modules.h"

// The calibration's reply comes from ROOT/.sim/fxtest_sensorcali, taken whole
// (an empty file: an empty reply); without the file the module answers "OK".
// A reply that reports an error returns -1, as a failing module would.
static int fxtest_sensor_cali(const char* req, char* rsp) {
  fxtest_log("fxtest_sensor", req);
  const char* root = getenv("HWBENCH_ROOT");
  char path[4096];
  snprintf(path, sizeof(path), "%s/.sim/fxtest_sensorcali", root != nullptr ? root : "");
  FILE* f = fopen(path, "r");
  if (f == nullptr) {
    snprintf(rsp, MODULE_RSP_SIZE, "OK");
    return 0;
  }
  size_t n = fread(rsp, 1, MODULE_RSP_SIZE - 1, f);
  fclose(f);
  rsp[n] = '\0';
  return strstr(rsp, AT_RSP_ERROR) != nullptr ? -1 : 0;
}

extern "C" __attribute__((visibility("default"))) void register_this_module(eng_callback* rec) {
  rec->data_cmd = 7;
  rec->type = 1;
  rec->subtype = 0;
  snprintf(rec->at_cmd, sizeof(rec->at_cmd), "%s", MODULE_CMD_SENSOR_CALI_SUPPORT);
  rec->eng_linuxcmd_func = fxtest_sensor_cali;
}

// Also claims the overlapping prefix; it loses to a module loaded before it.
extern "C" __attribute__((visibility("default"))) void register_this_module_ext(eng_callback* recs,
                                                                                int* count) {
  recs[0].type = 1;
  snprintf(recs[0].at_cmd, sizeof(recs[0].at_cmd), "AT+ROUTE");
  recs[0].eng_linuxcmd_func = [](const char* req, char* rsp) {
    fxtest_log("fxtest_sensor", req);
    snprintf(rsp, MODULE_RSP_SIZE, "fxtest_sensor:AT+ROUTE");
    return 0;
  };
  *count = 1;
}
