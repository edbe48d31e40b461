// SIM and call tests over the modem's AT channels: the card state of each SIM
// slot (also the pre-test of the automatic sequences), and a call placed once
// the protocol stack is up in its test mode and the phone is registered.
#include <cutils/properties.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "modem/at_commands.h"
#include "modem/chnl_modem.h"
#include "modem/chnl_tok.h"
#include "results/result.h"
#include "ui/ui.h"

#define SIM_CASE_ID 15
#define TEL_CASE_ID 26
#define SIM_REPLY_SIZE 512
#define SIM_STATE_USABLE 0
#define SIM_STATE_UNKNOWN (-1)
#define SIM_FIRST_SLOT_ROW 6
#define SIM_RESULT_TITLE_ROW 4
#define SIM_OPENING_PAUSE_S 1
#define SIM_RESULT_PAUSE_S 1
#define SIM_END_PAUSE_US (500 * 1000)

#define TEL_STACK_PAUSE_S 3
#define TEL_STACK_ON_TIMEOUT 100  // seconds
#define TEL_REG_POLL_S 2
#define TEL_REG_WAIT_S 100
#define TEL_AUDIO_PAUSE_US (200 * 1000)
#define TEL_FAIL_PAUSE_S 1
#define TEL_REG_MODE 2
// Registration states that carry a call: home, roaming, emergency calls only.
#define TEL_REG_HOME 1
#define TEL_REG_ROAMING 5
#define TEL_REG_EMERGENCY 8
#define TEL_LTE_ONLY_MODE "3"

static const char* const sim_name[] = {"Test SIM1", "Test SIM2"};
#define SIM_NAMES (sizeof sim_name / sizeof sim_name[0])

// Slots that passed in the last pre-test.
int sim_ok_count;
static std::atomic<int> sim_running;

// The card state of slot `slot`: the first number after "EUICC...:", or -1 when
// the modem gives no such answer. `reply` (SIM_REPLY_SIZE + 1 bytes) keeps the
// answer for the caller's log.
static int sim_get_state(int slot, char* reply) {
  reply[0] = '\0';
  int len = sendATCmd(slot, AT_CMD_SIM_STATE, reply, SIM_REPLY_SIZE, 0);
  if (len < 0) return SIM_STATE_UNKNOWN;
  reply[len] = '\0';
  char* cur = strstr(reply, AT_RSP_SIM_STATE);
  int state = SIM_STATE_UNKNOWN;
  if (cur == nullptr || eng_tok_start(&cur) < 0 || eng_tok_nextint(&cur, &state) < 0)
    return SIM_STATE_UNKNOWN;
  return state;
}

// Checks the first `count` slots; the number that hold a usable card.
static int sim_check_all(int count, const char* caller, const char* line_fmt,
                         const char* state_fmt) {
  int ok = 0;
  for (int i = 0; i < count; i++) {
    char reply[SIM_REPLY_SIZE + 1];
    int state = sim_get_state(i, reply);
    FACTORY_LOGD_AS(caller, line_fmt, reply);
    FACTORY_LOGD_AS(caller, state_fmt, i, state);
    if (state == SIM_STATE_USABLE) ok++;
  }
  return ok;
}

void* sim_check_thread(void*) {
  // Read once: the modem start-up may still be setting it.
  int count = sim_count;
  int row = SIM_FIRST_SLOT_ROW;
  int ok = 0;
  for (int i = 0; i < count; i++) {
    if (!sim_running) return nullptr;
    char reply[SIM_REPLY_SIZE + 1];
    int state = sim_get_state(i, reply);
    FACTORY_LOGD("%s: sim_check_thread line =%s\n", reply);
    FACTORY_LOGD("%s: get sim%d, state=%d\n", i, state);
    if (!sim_running) return nullptr;
    // One empty row before each slot, then its label and its result.
    ui_set_color(CL_WHITE);
    row = ui_show_text(row + 1, 0, static_cast<size_t>(i) < SIM_NAMES ? sim_name[i] : "");
    if (state == SIM_STATE_USABLE) {
      ok++;
      ui_set_color(CL_GREEN);
      row = ui_show_text(row, 0, "PASS");
    } else {
      ui_set_color(CL_RED);
      row = ui_show_text(row, 0, "FAIL");
    }
  }
  bool passed = ok == count;
  FACTORY_LOGD("%s: %d of %d slots usable\n", ok, count);
  {
    // The verdict is drawn only if it decides the item's wait.
    gr_screen_hold hold;
    if (!ui_verdict_commit(passed ? BUTTON_PASS : BUTTON_FAIL)) return nullptr;
    ui_set_color(passed ? CL_GREEN : CL_RED);
    ui_show_text(row + 1, 0, passed ? "Test Pass!" : "Test Fail!");
    ui_clear_rows(SIM_RESULT_TITLE_ROW, 1);
    ui_set_color(CL_WHITE);
    ui_show_text(SIM_RESULT_TITLE_ROW, 0, "SIM Testing Result:");
    gr_flip();
  }
  sleep(SIM_RESULT_PAUSE_S);
  return nullptr;
}

int test_sim_start() {
  char lte[PROPERTY_VALUE_MAX] = {0};
  property_get("persist.modem.l.enable", lte, "not_find");
  ui_fill_locked();
  ui_show_title("> Test SIM Card");
  ui_set_color(CL_WHITE);

  int result = 0;
  if (strcmp(lte, "1") == 0 && !modem_init_done) {
    // The modem is still starting: nothing is decided, nothing recorded.
    ui_show_text(2, 0, "SIM is Opening, Please Wait!");
    gr_flip();
    sleep(SIM_OPENING_PAUSE_S);
  } else {
    ui_show_text(2, 0, "SIM is Testing...");
    gr_flip();
    sim_running = 1;
    ui_verdict_open();
    pthread_t worker;
    bool started = pthread_create(&worker, nullptr, sim_check_thread, nullptr) == 0;
    if (started) result = ui_handle_button(nullptr, nullptr, nullptr);
    sim_running = 0;
    if (started) pthread_join(worker, nullptr);
    // Keys pressed after the answer are not left for the next screen.
    ui_clear_key_queue();
  }
  save_result(SIM_CASE_ID, static_cast<char>(result));
  usleep(SIM_END_PAUSE_US);
  return result;
}

int test_sim_pretest() {
  int count = sim_count;
  sim_ok_count = sim_check_all(count, "test_sim_pretest", "%s: test_sim_pretest   line =%s\n",
                               "%s: mmitest get sim%d, state=%d\n");
  int result = sim_ok_count == count ? RESULT_PASS : RESULT_FAIL;
  save_result(SIM_CASE_ID, static_cast<char>(result));
  return result;
}

int isLteOnly() {
  char mode[PROPERTY_VALUE_MAX] = {0};
  property_get("persist.radio.ssda.testmode", mode, "0");
  FACTORY_LOGD("%s: isLteOnly: persist.radio.ssda.testmode=%s\n\n", mode);
  return strcmp(mode, TEL_LTE_ONLY_MODE) == 0;
}

static long tel_now_s() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

// Brings the stack up in its test mode, holding the modem lock (so that it runs
// after the modem's own start-up); whether "AT+SFUN=4" succeeded.
static bool tel_start_stack(bool lte_only) {
  pthread_mutex_lock(&modem_lock);
  telSendAt(0, AT_CMD_SIM_POWER_ON, nullptr, 0, 0);
  telSendAt(0, AT_CMD_STACK_TEST_MODE, nullptr, 0, 0);
  sleep(TEL_STACK_PAUSE_S);
  telSendAt(0, lte_only ? AT_CMD_TEST_MODE_LTE_ONLY : AT_CMD_TEST_MODE, nullptr, 0, 0);
  int ret = telSendAt(0, AT_CMD_STACK_ON, nullptr, 0, TEL_STACK_ON_TIMEOUT);
  pthread_mutex_unlock(&modem_lock);
  return ret >= 0;
}

// Whether the registration reply says registered: mode 2 and state 1, 5 or 8.
static bool tel_registered() {
  char reply[SIM_REPLY_SIZE + 1];
  reply[0] = '\0';
  int len = telSendAt(0, AT_CMD_REGISTRATION, reply, SIM_REPLY_SIZE, 0);
  if (len < 0) return false;
  reply[len] = '\0';
  FACTORY_LOGD_AS("test_tel_start", "%s: +CREG =%s\n", reply);
  char* cur = strstr(reply, AT_RSP_REGISTRATION);
  int mode = -1, state = -1;
  if (cur == nullptr || eng_tok_start(&cur) < 0 || eng_tok_nextint(&cur, &mode) < 0) return false;
  FACTORY_LOGD_AS("test_tel_start", "%s: get ps mode=%d\n", mode);
  if (eng_tok_nextint(&cur, &state) < 0) return false;
  FACTORY_LOGD_AS("test_tel_start", "%s: get ps state=%d\n", state);
  return mode == TEL_REG_MODE &&
         (state == TEL_REG_HOME || state == TEL_REG_ROAMING || state == TEL_REG_EMERGENCY);
}

// Places the call and waits for the operator; the button result, or 2 when
// the dial failed (there is no call to listen to).
static int tel_call(bool lte_only, int row) {
  int ret = telSendAt(0, lte_only ? AT_CMD_DIAL_LTE_ONLY : AT_CMD_DIAL_EMERGENCY, nullptr, 0, 0);
  FACTORY_LOGD_AS("test_tel_start", "%s: tel send at return: %d\n", ret);
  int result;
  if (ret < 0) {
    ui_set_color(CL_RED);
    ui_show_text(row, 0, "Test Fail!");
    gr_flip();
    result = RESULT_FAIL;
  } else {
    ui_show_text(row, 0, "Be Calling...");
    usleep(TEL_AUDIO_PAUSE_US);
    telSendAt(0, AT_CMD_CALL_AUDIO, nullptr, 0, 0);
    gr_flip();
    result = ui_handle_button("PASS", nullptr, "FAIL");
  }
  telSendAt(0, AT_CMD_HANG_UP, nullptr, 0, 0);
  telSendAt(0, AT_CMD_PING, nullptr, 0, 0);
  return result;
}

int test_tel_start() {
  bool lte_only = isLteOnly();
  ui_fill_locked();
  ui_show_title("> Test Tel");
  ui_set_color(CL_GREEN);
  int row = ui_show_text(2, 0, lte_only ? "Call in 10086..." : "Call in 112...");
  row = ui_show_text(row, 0, "Please Pay Attention to the Voice!");
  gr_flip();

  if (tel_start_stack(lte_only)) {
    long start = tel_now_s();
    while (tel_now_s() - start < TEL_REG_WAIT_S) {
      if (tel_registered()) {
        int result = tel_call(lte_only, row);
        save_result(TEL_CASE_ID, static_cast<char>(result));
        return result;
      }
      sleep(TEL_REG_POLL_S);
    }
    FACTORY_LOGE_AS("test_tel_start", "%s: mmitest tel test failed[%d][%s][%d]\n");
  }
  ui_set_color(CL_RED);
  ui_show_text(row, 0, "Open Stack Failed, Please Wait!");
  gr_flip();
  sleep(TEL_FAIL_PAUSE_S);
  save_result(TEL_CASE_ID, RESULT_FAIL);
  return RESULT_FAIL;
}
