// Modem start-up: picks the modem kind and SIM count, then collects the
// modem's version, calibration and IMEI texts once per run.
#include <cutils/properties.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "modem/at_commands.h"
#include "modem/chnl_modem.h"
#include "modem/chnl_tok.h"

std::atomic<int> modem_type_w{0};
std::atomic<int> sim_count{0};
std::atomic<int> s_modem_conf{-1};
std::atomic<int> modem_init_done{0};
char modem_version[CHNL_MODEM_TEXT_SIZE];
char cali_info[CHNL_MODEM_TEXT_SIZE];
char cali_info1[CHNL_MODEM_TEXT_SIZE];
char cali_info2[CHNL_MODEM_TEXT_SIZE];
char imei1[CHNL_IMEI_SIZE];
char imei2[CHNL_IMEI_SIZE];
pthread_mutex_t modem_text_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t modem_lock = PTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr int kOpenRetryUs = 1000;
// Opens are retried every millisecond: log one try in a thousand (once a second).
constexpr int kOpenLogEvery = 1000;
// Twice the default of 5 seconds that a timeout of 0 selects.
constexpr int kSimPowerTimeout = 10;  // seconds
constexpr int kCapabilityReplySize = 512;
// The first two fields a capability reply must carry for its third field to be taken.
constexpr int kCapabilityKind = 51;
constexpr int kCapabilitySub = 0;
constexpr const char kCaliSuffix[] = "BIT";

// Blocks until the channel opens, so that the modem has its ports up.
void chnl_wait_channel(const char* path) {
  // There is no upper limit on the tries, so the caller stays here for as long as the port is
  // missing.
  for (int tries = 0;; tries++) {
    int fd = open(path, O_RDWR);
    if (fd >= 0 || tries % kOpenLogEvery == 0)
      FACTORY_LOGD_AS("initModemType", "%s: open %s = %d\n", path, fd);
    if (fd >= 0) {
      // The descriptor only proves that the port opens; sendATCmd is given a SIM index, not this
      // descriptor.
      close(fd);
      return;
    }
    usleep(kOpenRetryUs);
  }
}

// Replaces modem text `text` of `size` bytes with `reply` as one step.
void chnl_text_store(char* text, size_t size, const char* reply) {
  pthread_mutex_lock(&modem_text_lock);
  snprintf(text, size, "%s", reply);
  pthread_mutex_unlock(&modem_text_lock);
}

// Reads the reply to `cmd` on SIM `phone_id` into `reply`, of `size` bytes as
// modem text `text` is, appends `suffix` when the command succeeded (the reply
// is given room for it) and stores the reply as the text, whole. A failed
// command stores what the exchange had copied by then. The reply length or -1.
int chnl_read_text(int phone_id, const char* cmd, const char* suffix, char* reply, size_t size,
                   char* text) {
  reply[0] = '\0';
  int ret = sendATCmd(phone_id, cmd, reply, static_cast<unsigned>(size - strlen(suffix)), 0);
  if (ret >= 0) strcat(reply, suffix);
  chnl_text_store(text, size, reply);
  return ret;
}

// Reads a calibration text, "BIT" appended.
int chnl_read_cali(const char* cmd, char* text, const char* what) {
  char reply[CHNL_MODEM_TEXT_SIZE];
  int ret = chnl_read_text(0, cmd, kCaliSuffix, reply, sizeof(reply), text);
  if (ret < 0) return -1;
  FACTORY_LOGD_AS("modem_init_func", "%s: get %s[%d]: %s\n", what, ret, reply);
  return 0;
}

// Takes the modem configuration number from "...KQCAPABILITY: 51,0,<conf>".
int chnl_read_capability() {
  char reply[kCapabilityReplySize] = {0};
  if (sendATCmd(0, AT_CMD_CAPABILITY, reply, sizeof(reply), 0) < 0) return -1;
  char* cur = strstr(reply, AT_RSP_CAPABILITY);
  if (cur == nullptr || eng_tok_start(&cur) < 0) return 0;
  int kind = -1, sub = -1, conf = -1;
  if (eng_tok_nextint(&cur, &kind) < 0 || eng_tok_nextint(&cur, &sub) < 0 ||
      eng_tok_nextint(&cur, &conf) < 0)
    return 0;
  if (kind == kCapabilityKind && sub == kCapabilitySub) {
    s_modem_conf = conf;
    FACTORY_LOGD_AS("modem_init_func", "%s: s_modem_conf = %d\n", conf);
  }
  return 0;
}

// The start-up command sequence; any failed command ends it (-1).
int chnl_modem_sequence() {
  if (sendATCmd(0, AT_CMD_PING, nullptr, 0, 0) < 0) return -1;
  if (sim_count == 2 && sendATCmd(0, AT_CMD_SIM_SWAP_OFF, nullptr, 0, 0) < 0) return -1;

  char reply[CHNL_MODEM_TEXT_SIZE];
  int ret = chnl_read_text(0, AT_CMD_VERSION, "", reply, sizeof(modem_version), modem_version);
  if (ret < 0) return -1;
  FACTORY_LOGD_AS("modem_init_func", "%s: get modem version[%d]: %s\n", ret, reply);

  if (chnl_read_cali(AT_CMD_CALI_INFO0, cali_info, "cali info") < 0) return -1;
  if (chnl_read_cali(AT_CMD_CALI_INFO1, cali_info1, "cali info1") < 0) return -1;
  if (!modem_type_w && chnl_read_cali(AT_CMD_CALI_INFO2, cali_info2, "cali info2") < 0) return -1;

  ret = chnl_read_text(0, AT_CMD_IMEI, "", reply, sizeof(imei1), imei1);
  if (ret < 0) return -1;
  FACTORY_LOGD_AS("modem_init_func", "%s: get imei[%d]: %s\n", ret, reply);
  if (sim_count == 2 && chnl_read_text(1, AT_CMD_IMEI, "", reply, sizeof(imei2), imei2) < 0)
    return -1;

  if (modem_type_w) {
    for (int i = 0; i < sim_count; i++) {
      if (sendATCmd(i, AT_CMD_SIM_POWER_ON, nullptr, 0, kSimPowerTimeout) < 0)
        FACTORY_LOGD_AS("modem_init_func", "%s: AT+SFUN=2 open sim card %d failed\n", i);
    }
    return 0;
  }
  return chnl_read_capability();
}

}  // namespace

int initModemType() {
  char value[PROPERTY_VALUE_MAX] = {0};
  property_get("persist.modem.l.enable", value, "not_find");
  int type_w = strcmp(value, "1") == 0 ? 0 : 1;
  modem_type_w = type_w;
  const char* count_name = type_w ? "ro.modem.w.count" : "ro.modem.l.count";
  property_get(count_name, value, "");
  int count = atoi(value);
  sim_count = count;
  FACTORY_LOGD("%s: mmitest get %s = %d\n", count_name, count);
  if (count != 1 && count != 2) return -1;
  for (int i = 0; i < count; i++)
    chnl_wait_channel(type_w ? s_w_tel_at_channel[i] : s_lte_tel_at_channel[i]);
  return 0;
}

void* modem_init_func(void*) {
  if (initModemType() == -1) {
    FACTORY_LOGD("%s: init modem type fail!\n");
    return nullptr;
  }
  // Taken after the wait for the ports, so a port that never opens doesn't leave the lock held.
  pthread_mutex_lock(&modem_lock);
  if (chnl_modem_sequence() == 0) modem_init_done = 1;
  pthread_mutex_unlock(&modem_lock);
  return nullptr;
}

int test_modem_getlteconf() { return s_modem_conf; }

// Hands out the shared buffer itself, so the caller must not free it.
char* test_modem_get_ver() { return modem_version; }

void chnl_text_copy(const char* text, char* dst, size_t size) {
  if (size == 0) return;
  pthread_mutex_lock(&modem_text_lock);
  snprintf(dst, size, "%s", text);
  pthread_mutex_unlock(&modem_text_lock);
}
