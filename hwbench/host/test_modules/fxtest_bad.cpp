// Test module that breaks the registration rules: claims more records than
// fit, fills every command field without a terminator, leaves one command
// empty, and registers a callback with an empty description.
#include <string.h>

#include "fxtest_log.h"
#include "modem/at_commands.h"
#include "modem/eng_modules.h"

static int fxtest_bad_cmd(const char* req, char* rsp) {
  fxtest_log("fxtest_bad", req);
  strcpy(rsp, "bad");
  return 0;
}

extern "C" __attribute__((visibility("default"))) void register_this_module_ext(eng_callback* recs,
                                                                                int* count) {
  for (int i = 0; i < ENG_MAX_EXT_RECORDS; i++) {
    memset(recs[i].at_cmd, 'B', sizeof(recs[i].at_cmd));
    memcpy(recs[i].at_cmd, "AT+", 3);
    recs[i].eng_linuxcmd_func = fxtest_bad_cmd;
  }
  recs[1].at_cmd[0] = '\0';
  *count = ENG_MAX_EXT_RECORDS + 8;
}

extern "C" __attribute__((visibility("default"))) int register_fw_function(eng_fw_record* rec) {
  return rec->callback("", nullptr);
}
