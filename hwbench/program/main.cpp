// Start of hwbench: brings the program up in a fixed order, then runs the root
// menu for ever. The program leaves only by rebooting the phone.
#include <cutils/properties.h>
#include <cutils/sockets.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "config/parse_config.h"
#include "modem/chnl_modem.h"
#include "modem/eng_modules.h"
#include "program/log_capture.h"
#include "program/menu.h"
#include "results/result.h"
#include "ui/ui.h"

#define CMDLINE_PATH "/proc/cmdline"
#define CMDLINE_SIZE 4096
#define CMDLINE_MODEM_KEY "modem="
#define MODEM_WAIT_VALUE "shutdown"
#define MODEM_CONTROL_SOCKET "control_modem"
#define MODEM_ALIVE_TEXT "Modem Alive"
#define MODEM_STATE_SIZE 128
#define MODEM_RETRY_US (10 * 1000)
#define FEEDBACK_PORTS 2
#define FEEDBACK_BUF_SIZE 2048
#define FEEDBACK_RETRY_S 1

// The modem feedback ports, drained so the modem never blocks on them.
static const char* const kLteFeedbackPorts[FEEDBACK_PORTS] = {"/dev/stty_lte0", "/dev/stty_lte3"};
static const char* const kWFeedbackPorts[FEEDBACK_PORTS] = {"/dev/stty_w0", "/dev/stty_w3"};
// Each slot is set before its drain starts and never again: the drain's start
// orders it.
static int tel_autofeedback_fd[FEEDBACK_PORTS] = {-1, -1};

// Whether the boot command line says the modem starts shut down, so that the
// program must wait for it ("modem=shutdown").
static bool cmdline_modem_shutdown() {
  const char* name = "factrory_parse_cmdline";
  int fd = open(CMDLINE_PATH, O_RDONLY);
  if (fd < 0) {
    FACTORY_LOGD_AS(name, "%s: /proc/cmdline open error\n");
    return false;
  }
  char cmdline[CMDLINE_SIZE] = {};
  ssize_t len = read(fd, cmdline, sizeof cmdline - 1);
  close(fd);
  if (len <= 0) {
    FACTORY_LOGD_AS(name, "%s: cmdline modem=NULL\n");
    return false;
  }
  const char* key = strstr(cmdline, CMDLINE_MODEM_KEY);
  if (key == nullptr) {
    FACTORY_LOGD_AS(name, "%s: cmdline 'modem=' is not exist\n");
    return false;
  }
  // The value ends at a blank, at the newline that ends the file, or at the end.
  const char* value = key + strlen(CMDLINE_MODEM_KEY);
  size_t value_len = strcspn(value, " \t\n");
  return value_len == strlen(MODEM_WAIT_VALUE) &&
         strncmp(value, MODEM_WAIT_VALUE, value_len) == 0;
}

// Blocks until the modem control service reports "Modem Alive", reconnecting
// (10 ms apart, without limit) whenever the connection fails or closes.
static void detect_modem_control() {
  for (;;) {
    FACTORY_LOGD("%s: try to connect socket %s...\n", MODEM_CONTROL_SOCKET);
    int fd;
    do {
      usleep(MODEM_RETRY_US);
      fd = socket_local_client(MODEM_CONTROL_SOCKET, ANDROID_SOCKET_NAMESPACE_ABSTRACT,
                               SOCK_STREAM);
      FACTORY_LOGD("%s: connect socket %s control_fd=%d\n", MODEM_CONTROL_SOCKET, fd);
    } while (fd < 0);
    FACTORY_LOGD("%s: connect socket %s success\n", MODEM_CONTROL_SOCKET);
    for (;;) {
      // One byte stays zero, so the message is always a terminated text.
      char buf[MODEM_STATE_SIZE] = {};
      FACTORY_LOGD("%s: Monioring modem state on socket %s...\n", MODEM_CONTROL_SOCKET);
      ssize_t n = read(fd, buf, sizeof buf - 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (strstr(buf, MODEM_ALIVE_TEXT) != nullptr) {
        close(fd);
        return;
      }
      FACTORY_LOGD("%s: read numRead=%d, buf=%s\n", static_cast<int>(n), buf);
    }
    close(fd);
  }
}

// Drains one modem feedback port for ever; the data is not used.
static void* test_channel_init(void* arg) {
  int fd = *static_cast<int*>(arg);
  char buf[FEEDBACK_BUF_SIZE];
  for (;;) {
    memset(buf, 0, sizeof buf);
    if (read(fd, buf, sizeof buf) <= 0) {
      FACTORY_LOGE("%s: mmitest [fp:%d] read stty_lte0 length error[%d][%s][%d]\n", fd);
      sleep(FEEDBACK_RETRY_S);
    }
  }
  return nullptr;
}

// Opens both feedback ports of the modem kind and starts their drains.
static void test_tel_init() {
  char lte[PROPERTY_VALUE_MAX];
  property_get("persist.modem.l.enable", lte, "not_find");
  const char* const* ports = strcmp(lte, "1") == 0 ? kLteFeedbackPorts : kWFeedbackPorts;
  for (int i = 0; i < FEEDBACK_PORTS; ++i) {
    FACTORY_LOGD("%s: n=%d tel_autofeedback_port[%d] =%s\n", FEEDBACK_PORTS, i, ports[i]);
    tel_autofeedback_fd[i] = open(ports[i], O_RDWR);
    if (tel_autofeedback_fd[i] < 0) {
      FACTORY_LOGE("%s: open readback channel %d faild[%d][%s][%d]\n", i);
    }
    int err = eng_start_detached(test_channel_init, &tel_autofeedback_fd[i]);
    if (err != 0) {
      errno = err;
      FACTORY_LOGE("%s: mmitest read %s thread start failed.[%d][%s][%d]\n", ports[i]);
    }
  }
}

// The root menu, for ever. Back and home do nothing here.
static void show_root_menu() {
  for (;;) {
    draw_menu(cur_menu);
    int key = ui_wait_key();
    FACTORY_LOGD("%s: the pressed key = %d\n", key);
    int row = menu_change(cur_menu, device_handle_key(key));
    if (row < 0) continue;
    draw_menu(cur_menu);
    // Highlighted again when the root menu comes back.
    cur_menu->root_item = static_cast<uint8_t>(row);
    if (cur_menu->rows[row].func != nullptr) cur_menu->rows[row].func();
    ui_clear_key_queue();
  }
}

int main() {
  FACTORY_LOGD("%s: ==== factory test start ====\n");

  // 1. Log capture: keep the last run's log, start logcat.
  int err = eng_start_detached(test_printlog_thread, nullptr);
  if (err != 0) {
    errno = err;
    FACTORY_LOGE("%s: mmitest test_printlog_thread start failed.[%d][%s][%d]\n");
  }

  // 2. A modem that boots shut down must report alive before anything talks to it.
  if (cmdline_modem_shutdown()) detect_modem_control();

  // 3. Modem set-up sequence.
  err = eng_start_detached(modem_init_func, nullptr);
  if (err != 0) {
    errno = err;
    FACTORY_LOGE("%s: mmitest create modem_init_func thread failed.[%d][%s][%d]\n");
  }

  // 4. Plug-in channels, then the screen and the input thread.
  FACTORY_LOGD("%s: mmitest start ui_init!!\n");
  chnl_init();
  ui_init();

  // 5. Modem feedback ports.
  test_tel_init();

  // 6. Configuration; a missing file leaves every item unsupported.
  parse_config();

  // 7. Result files, then the images and the lists built from them.
  test_result_mkdir();
  read_bin();
  config_supported_item();

  // 8. The root menu.
  cur_menu = static_cast<menu*>(calloc(1, sizeof(menu)));
  cur_menu->root_item = 0;
  cur_menu->menu_id = 0;
  set_menu(cur_menu, MENU_ROOT);
  FACTORY_LOGD("%s: native mmi: show root menu\n");
  show_root_menu();
}
