// Test module for the audio items: registers the headset, loopback and
// playback commands, and asks for the modem sender to drive loopbacks.
#include <stdio.h>
#include <string.h>

#include "fxtest_log.h"
#include "modem/at_commands.h"
#include "modem/eng_modules.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

static const char kName[] = "fxtest_audio";
static eng_at_sender s_sender;

// The headset type comes from ROOT/.sim/fxtest_headset (default 1, with
// microphone). The file may hold several types: each question takes the next,
// and the last one stays, so a headset can be plugged in while the test runs.
static int fxtest_headset_type() {
  const char* root = getenv("HWBENCH_ROOT");
  char path[4096];
  snprintf(path, sizeof(path), "%s/.sim/fxtest_headset", root != nullptr ? root : "");
  int types[64];
  int count = 0;
  FILE* f = fopen(path, "r");
  if (f == nullptr) return MODULE_HEADSET_WITH_MIC;
  while (count < 64 && fscanf(f, "%d", &types[count]) == 1) count++;
  fclose(f);
  if (count == 0) return MODULE_HEADSET_WITH_MIC;
  if (count > 1) {
    f = fopen(path, "w");
    if (f != nullptr) {
      for (int i = 1; i < count; i++) fprintf(f, "%d\n", types[i]);
      fclose(f);
    }
  }
  return types[0];
}

static int fxtest_headset(const char* req, char* rsp) {
  fxtest_log(kName, req);
  snprintf(rsp, MODULE_RSP_SIZE, "%d", fxtest_headset_type());
  return 0;
}

// Loopbacks are switched on the modem through the sender hwbench handed out.
static int fxtest_loop(const char* req, char* rsp) {
  fxtest_log(kName, req);
  int on = strncmp(req, "AT+AUDIONPILOOP=1", 17) == 0;
  if (s_sender == nullptr) {
    snprintf(rsp, MODULE_RSP_SIZE, "no sender");
    return -1;
  }
  char cmd[64];
  snprintf(cmd, sizeof(cmd), AT_CMD_AUDIO_LOOP_FMT, on, 1, 8, 2, 3, 0);
  int ret = s_sender(0, cmd, nullptr, 0, 0);
  snprintf(rsp, MODULE_RSP_SIZE, "%s", ret < 0 ? "ERROR" : "OK");
  return 0;
}

static int fxtest_play(const char* req, char* rsp) {
  fxtest_log(kName, req);
  snprintf(rsp, MODULE_RSP_SIZE, "OK");
  return 0;
}

// The first of two overlapping prefixes: routing picks the first registered.
static int fxtest_route(const char* req, char* rsp) {
  fxtest_log(kName, req);
  snprintf(rsp, MODULE_RSP_SIZE, "%s:AT+ROUTE", kName);
  return 0;
}

static int fxtest_route_long(const char* req, char* rsp) {
  fxtest_log(kName, req);
  snprintf(rsp, MODULE_RSP_SIZE, "%s:AT+ROUTEX", kName);
  return 0;
}

static void fxtest_fill(eng_callback* rec, unsigned data_cmd, const char* at_cmd,
                        eng_linuxcmd_fn fn) {
  rec->data_cmd = data_cmd;
  rec->type = 1;
  rec->subtype = static_cast<unsigned char>(data_cmd);
  snprintf(rec->at_cmd, sizeof(rec->at_cmd), "%s", at_cmd);
  rec->eng_linuxcmd_func = fn;
}

EXPORT void register_this_module_ext(eng_callback* recs, int* count) {
  fxtest_fill(&recs[0], 1, "AT+HEADSETTYPE", fxtest_headset);
  fxtest_fill(&recs[1], 2, "AT+AUDIONPILOOP", fxtest_loop);
  fxtest_fill(&recs[2], 3, "AT+AUDIOPLAY", fxtest_play);
  fxtest_fill(&recs[3], 4, "AT+ROUTE", fxtest_route);
  fxtest_fill(&recs[4], 5, "AT+ROUTEX", fxtest_route_long);
  *count = 5;
}

static int fxtest_give_sender(eng_fw_record* rec) {
  fxtest_log(kName, "register_fw_function");
  return rec->callback(CHNL_DESC_SEND_AT, &s_sender);
}

EXPORT int register_fw_function(eng_fw_record* rec) { return fxtest_give_sender(rec); }
