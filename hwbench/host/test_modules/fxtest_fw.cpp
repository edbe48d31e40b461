// Test module with only a callback: asks for the modem sender under the
// description "send at command" and checks it by sending "AT".
#include <stdio.h>

#include "fxtest_log.h"
#include "modem/at_commands.h"
#include "modem/eng_modules.h"

static const char kName[] = "fxtest_fw";

extern "C" __attribute__((visibility("default"))) int register_fw_function(eng_fw_record* rec) {
  eng_at_sender sender = nullptr;
  int ret = rec->callback("send at command", &sender);
  char line[64];
  if (sender == nullptr) {
    snprintf(line, sizeof(line), "callback=%d sender=none", ret);
  } else {
    snprintf(line, sizeof(line), "callback=%d AT=%d", ret, sender(0, AT_CMD_PING, nullptr, 0, 0));
  }
  fxtest_log(kName, line);
  return ret;
}
