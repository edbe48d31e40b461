// NFC test: first a direct exchange with the controller's device (bootloader
// information, then an NCI reset and initialise), then a worker that brings the
// controller up through its NCI hardware module, starts RF discovery and waits
// for a tag.
#include <fcntl.h>
#include <hardware/hardware.h>
#include <hardware/nfc.h>
#include <linux/sec_nfc.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <atomic>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "items/nfc_frames.h"
#include "results/result.h"
#include "ui/ui.h"

#define NFC_CASE_ID 27
#define NFC_DEVICE "/dev/sec-nfc"

// Pauses of the direct exchange (ms).
#define NFC_MODE_SETTLE_MS 100
#define NFC_WAKE_PAUSE_MS 1
#define NFC_REPLY_PAUSE_MS 10
// The controller answers within milliseconds; a silent one must not hang the
// test, so each read waits at most this long.
#define NFC_READ_TIMEOUT_MS 1000

// Waits of the worker: step (ms) and number of steps.
#define NFC_OPEN_STEP_MS 100
#define NFC_OPEN_STEPS 150
#define NFC_RSP_STEP_MS 10
#define NFC_RSP_STEPS 500
#define NFC_POST_INIT_STEP_MS 100
#define NFC_POST_INIT_STEPS 150
#define NFC_POLL_RSP_STEPS 100
#define NFC_TAG_STEP_MS 100
#define NFC_TAG_STEPS 300
#define NFC_RESULT_PAUSE_S 1

#define NFC_RESULT_FAIL (-1)

// Worker state. The module's callbacks write the last event and packet; the
// counters tell the worker that something new arrived.
static pthread_mutex_t nfc_state_lock = PTHREAD_MUTEX_INITIALIZER;
static nfc_event_t nfc_event = HAL_NFC_ERROR_EVT;
static nfc_status_t nfc_event_status = HAL_NFC_STATUS_FAILED;
static unsigned nfc_event_count;
static uint16_t nfc_data_len;
static uint8_t nfc_data[NFC_DATA_SIZE];
static unsigned nfc_data_count;
static char nfc_tag_text[NFC_TAG_TEXT_SIZE];
static int nfc_result = NFC_RESULT_FAIL;
static std::atomic<int> nfc_running;

void OSI_delay(unsigned ms) {
  struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void hal_context_callback(nfc_event_t event, nfc_status_t status) {
  FACTORY_LOGD("%s: nfc context callback event=%u, status=%u\n", event, status);
  pthread_mutex_lock(&nfc_state_lock);
  nfc_event = event;
  nfc_event_status = status;
  nfc_event_count++;
  pthread_mutex_unlock(&nfc_state_lock);
}

void hal_context_data_callback(uint16_t length, uint8_t* data) {
  FACTORY_LOGD("%s: nfc data callback len=%d\n", length);
  pthread_mutex_lock(&nfc_state_lock);
  // The buffer keeps the first NFC_DATA_SIZE bytes of a longer packet.
  nfc_data_len = static_cast<uint16_t>(nfc_keep_packet(nfc_data, data, length));
  nfc_data_count++;
  pthread_mutex_unlock(&nfc_state_lock);
}

// ---- Direct exchange with the device ----

// Sends one frame; false on a failed or short write.
static bool nfc_send(int fd, const uint8_t* frame, size_t len) {
  return write(fd, frame, len) == static_cast<ssize_t>(len);
}

// Reads a reply of `len` bytes into `buf` (room for `len`); the bytes read, or -1
// when nothing came within NFC_READ_TIMEOUT_MS (errno ETIMEDOUT) or the read failed.
static int nfc_read_reply(int fd, uint8_t* buf, size_t len) {
  struct pollfd readable = {fd, POLLIN, 0};
  int ready = poll(&readable, 1, NFC_READ_TIMEOUT_MS);
  if (ready == 0) errno = ETIMEDOUT;
  if (ready <= 0) return -1;
  return static_cast<int>(read(fd, buf, len));
}

// Reads and checks one reply; logs `read_fmt` or `check_fmt` on failure.
static bool nfc_expect_reply(int fd, nfc_reply kind, uint8_t* buf, const char* read_fmt,
                             const char* check_fmt) {
  size_t len = nfc_reply_len(kind);
  int ret = nfc_read_reply(fd, buf, len);
  if (ret != static_cast<int>(len)) {
    FACTORY_LOGD_AS("check_nfc", read_fmt, ret, errno);
    return false;
  }
  int error = nfc_check_reply(kind, buf, len);
  if (error != 0) {
    FACTORY_LOGD_AS("check_nfc", check_fmt, error, errno);
    return false;
  }
  return true;
}

// Sets the device mode; 0 or the (negative) driver result.
static int nfc_set_mode(int fd, unsigned mode) {
  int ret = ioctl(fd, SEC_NFC_SET_MODE, mode);
  if (ret < 0) {
    FACTORY_LOGD_AS("check_nfc", "%s: failed, error=%d\n", ret);
    return ret;
  }
  return 0;
}

// The steps on the open device; 0, -1 or a negative driver result.
static int nfc_check_device(int fd) {
  uint8_t reply[NFC_INIT_RSP_LEN];

  FACTORY_LOGD_AS("check_nfc", "%s: setting device to bootloader mode...");
  int ret = nfc_set_mode(fd, SEC_NFC_MODE_BOOTLOADER);
  if (ret < 0) return ret;
  OSI_delay(NFC_MODE_SETTLE_MS);
  if (!nfc_send(fd, nfc_cmd_get_bootloader_info, sizeof nfc_cmd_get_bootloader_info)) {
    FACTORY_LOGD_AS("check_nfc", "%s: failed to send get bootloader command.\n");
    return -1;
  }
  OSI_delay(NFC_REPLY_PAUSE_MS);
  if (!nfc_expect_reply(fd, NFC_REPLY_BOOTLOADER_INFO, reply,
                        "%s: Read bootloader info error ret = %d, errno = %d\n",
                        "%s: bootloader info validation error = %d, errno = %d\n"))
    return -1;

  ret = nfc_set_mode(fd, SEC_NFC_MODE_NCI);
  if (ret < 0) return ret;
  OSI_delay(NFC_MODE_SETTLE_MS);
  static const unsigned long kWakeRequests[] = {SEC_NFC_SLEEP, SEC_NFC_WAKEUP};
  for (unsigned long request : kWakeRequests) {
    ret = ioctl(fd, request, 0);
    if (ret < 0) {
      FACTORY_LOGD_AS("check_nfc", "%s: failed, error=%d\n", ret);
      return ret;
    }
    OSI_delay(NFC_WAKE_PAUSE_MS);
  }
  ret = static_cast<int>(write(fd, nfc_cmd_core_reset, sizeof nfc_cmd_core_reset));
  if (ret != static_cast<int>(sizeof nfc_cmd_core_reset)) {
    FACTORY_LOGD_AS("check_nfc", "%s: failed to send reset command.ret=%d\n", ret);
    return -1;
  }
  OSI_delay(NFC_REPLY_PAUSE_MS);
  if (!nfc_expect_reply(fd, NFC_REPLY_RESET, reply,
                        "%s: Read reset response error ret = %d, errno = %d\n",
                        "%s: reset command validation error = %d, errno = %d\n"))
    return -1;

  FACTORY_LOGD_AS("check_nfc", "%s: Try initialize command...\n");
  OSI_delay(NFC_REPLY_PAUSE_MS);
  ret = static_cast<int>(write(fd, nfc_cmd_core_init, sizeof nfc_cmd_core_init));
  if (ret != static_cast<int>(sizeof nfc_cmd_core_init)) {
    FACTORY_LOGD_AS("check_nfc", "%s: failed to send initialize command.ret=%d\n", ret);
    return -1;
  }
  OSI_delay(NFC_REPLY_PAUSE_MS);
  if (!nfc_expect_reply(fd, NFC_REPLY_INIT, reply,
                        "%s: Read initialize response error ret = %d, errno = %d\n",
                        "%s: Initialze command validation error = %d, errno = %d\n"))
    return -1;
  nfc_fw_version v = nfc_firmware_version(reply);
  FACTORY_LOGD_AS("check_nfc", "%s: OK\nF/W version: %d.%d.%d\n", v.major, v.minor, v.build);
  return 0;
}

int check_nfc() {
  int fd = open(NFC_DEVICE, O_RDWR | O_NOCTTY);
  if (fd < 0) {
    FACTORY_LOGD("%s: Failed to open device driver: %s\n", strerror(errno));
    return -1;
  }
  int ret = nfc_check_device(fd);
  if (ret == 0) FACTORY_LOGD("%s: done! close device.\n");
  close(fd);
  return ret;
}

// ---- Worker over the hardware module ----

// Waits for a packet newer than `seen` (`steps` of `step_ms`, while the run flag
// stays set); true with the packet copied into `buf` (NFC_DATA_SIZE bytes) and
// its length in `len`.
static bool nfc_wait_data(unsigned* seen, unsigned step_ms, int steps, uint8_t* buf,
                          uint16_t* len) {
  for (int i = 0; i < steps && nfc_running; i++) {
    pthread_mutex_lock(&nfc_state_lock);
    bool fresh = nfc_data_count != *seen;
    if (fresh) {
      *seen = nfc_data_count;
      *len = nfc_data_len;
      memcpy(buf, nfc_data, nfc_data_len);
    }
    pthread_mutex_unlock(&nfc_state_lock);
    if (fresh) return true;
    OSI_delay(step_ms);
  }
  return false;
}

// Sends `cmd` through the module and waits for its reply of `kind`.
static bool nfc_hal_exchange(nfc_nci_device_t* dev, const uint8_t* cmd, uint16_t cmd_len,
                             nfc_reply kind, int steps, uint8_t* reply) {
  pthread_mutex_lock(&nfc_state_lock);
  unsigned seen = nfc_data_count;
  pthread_mutex_unlock(&nfc_state_lock);
  dev->write(dev, cmd_len, cmd);
  uint16_t len = 0;
  if (!nfc_wait_data(&seen, NFC_RSP_STEP_MS, steps, reply, &len)) return false;
  return nfc_check_reply(kind, reply, len) == 0;
}

// Waits for the outcome of open: 0 open completed, 1 the controller sent its
// reset notification (no reset needed), -1 failure.
static int nfc_wait_open() {
  for (int i = 0; i < NFC_OPEN_STEPS; i++) {
    pthread_mutex_lock(&nfc_state_lock);
    unsigned events = nfc_event_count;
    nfc_event_t event = nfc_event;
    nfc_status_t status = nfc_event_status;
    bool reset_ntf = nfc_data_count > 0 && nfc_data_len == NFC_RESET_RSP_LEN;
    bool reset_ok = reset_ntf && nfc_check_reply(NFC_REPLY_RESET, nfc_data, nfc_data_len) == 0;
    pthread_mutex_unlock(&nfc_state_lock);
    if (events > 0 && status != HAL_NFC_STATUS_OK) {
      FACTORY_LOGD_AS("check_nfc_hal", "%s: open device failed\n");
      return -1;
    }
    if (events > 0 && event == HAL_NFC_OPEN_CPLT_EVT) {
      FACTORY_LOGD_AS("check_nfc_hal", "%s: HAL reported open completed event!\n");
      return 0;
    }
    if (reset_ntf && !reset_ok) {
      FACTORY_LOGD_AS("check_nfc_hal", "%s: HAL reported error reset response!\n");
      return -1;
    }
    if (reset_ok) {
      FACTORY_LOGD_AS("check_nfc_hal", "%s: HAL reset nfc device during open.\n");
      return 1;
    }
    OSI_delay(NFC_OPEN_STEP_MS);
  }
  FACTORY_LOGD_AS("check_nfc_hal", "%s: open device timeout!\n");
  return -1;
}

// Waits for the post-initialisation event after the core-initialised notice.
static bool nfc_wait_post_init(unsigned events_before) {
  for (int i = 0; i < NFC_POST_INIT_STEPS; i++) {
    pthread_mutex_lock(&nfc_state_lock);
    bool fresh = nfc_event_count != events_before;
    nfc_event_t event = nfc_event;
    nfc_status_t status = nfc_event_status;
    pthread_mutex_unlock(&nfc_state_lock);
    if (fresh && event == HAL_NFC_POST_INIT_CPLT_EVT) {
      if (status == HAL_NFC_STATUS_OK) return true;
      FACTORY_LOGD_AS("check_nfc_hal", "%s: failed\n");
      return false;
    }
    OSI_delay(NFC_POST_INIT_STEP_MS);
  }
  FACTORY_LOGD_AS("check_nfc_hal", "%s: notify device timeout\n");
  return false;
}

// Waits for a tag activation; other packets are not a tag and are passed over.
static int nfc_wait_tag(unsigned seen) {
  FACTORY_LOGD_AS("check_nfc_hal",
                  "%s: nfc is polling, please put a type 1/2/4 tag to the antenna...\n");
  uint8_t packet[NFC_DATA_SIZE];
  for (int i = 0; i < NFC_TAG_STEPS && nfc_running; i++) {
    uint16_t len = 0;
    if (nfc_wait_data(&seen, NFC_TAG_STEP_MS, 1, packet, &len)) {
      int tag = nfc_classify_tag(packet, len, nfc_tag_text);
      if (tag != NFC_TAG_NONE) return tag;
      FACTORY_LOGD_AS("check_nfc_hal", "%s: not a tag activation (len=%d), still polling\n",
                      len);
    }
  }
  snprintf(nfc_tag_text, sizeof nfc_tag_text, "%s", nfc_running ? "timeout" : "manual exist");
  return NFC_RESULT_FAIL;
}

// Brings the controller up and discovers a tag; the tag result or -1.
static int nfc_hal_run(nfc_nci_device_t* dev) {
  uint8_t reply[NFC_DATA_SIZE];
  dev->open(dev, hal_context_callback, hal_context_data_callback);
  int opened = nfc_wait_open();
  if (opened < 0) return NFC_RESULT_FAIL;
  if (opened == 0 && !nfc_hal_exchange(dev, nfc_cmd_core_reset, sizeof nfc_cmd_core_reset,
                                       NFC_REPLY_RESET, NFC_RSP_STEPS, reply)) {
    FACTORY_LOGD_AS("check_nfc_hal", "%s: failed to reset nfc device.\n");
    return NFC_RESULT_FAIL;
  }
  if (!nfc_hal_exchange(dev, nfc_cmd_core_init, sizeof nfc_cmd_core_init, NFC_REPLY_INIT,
                        NFC_RSP_STEPS, reply)) {
    FACTORY_LOGD_AS("check_nfc_hal", "%s: failed to initialze nfc device.\n");
    return NFC_RESULT_FAIL;
  }
  nfc_fw_version v = nfc_firmware_version(reply);
  FACTORY_LOGD_AS("check_nfc_hal", "%s: F/W version: %d.%d.%d\n", v.major, v.minor, v.build);

  FACTORY_LOGD_AS("check_nfc_hal", "%s: notifiy nfc device initialized...\n");
  pthread_mutex_lock(&nfc_state_lock);
  unsigned events = nfc_event_count;
  pthread_mutex_unlock(&nfc_state_lock);
  dev->core_initialized(dev, reply);
  if (!nfc_wait_post_init(events)) return NFC_RESULT_FAIL;

  if (!nfc_hal_exchange(dev, nfc_cmd_discover_map, sizeof nfc_cmd_discover_map,
                        NFC_REPLY_DISCOVER_MAP, NFC_RSP_STEPS, reply)) {
    FACTORY_LOGD_AS("check_nfc_hal", "%s: discover map failed.\n");
    return NFC_RESULT_FAIL;
  }
  if (!nfc_hal_exchange(dev, nfc_cmd_discover, sizeof nfc_cmd_discover, NFC_REPLY_DISCOVER,
                        NFC_POLL_RSP_STEPS, reply)) {
    FACTORY_LOGD_AS("check_nfc_hal", "%s: failed to set nfc to poll.\n");
    return NFC_RESULT_FAIL;
  }
  pthread_mutex_lock(&nfc_state_lock);
  unsigned seen = nfc_data_count;
  pthread_mutex_unlock(&nfc_state_lock);
  return nfc_wait_tag(seen);
}

// Starts from "nothing arrived yet".
static void nfc_reset_state() {
  pthread_mutex_lock(&nfc_state_lock);
  nfc_event = HAL_NFC_ERROR_EVT;
  nfc_event_status = HAL_NFC_STATUS_FAILED;
  nfc_event_count = 0;
  nfc_data_len = 0;
  nfc_data_count = 0;
  pthread_mutex_unlock(&nfc_state_lock);
  nfc_tag_text[0] = '\0';
}

void* check_nfc_hal(void*) {
  nfc_reset_state();
  const hw_module_t* module = nullptr;
  nfc_nci_device_t* dev = nullptr;
  int result = NFC_RESULT_FAIL;
  if (hw_get_module(NFC_NCI_HARDWARE_MODULE_ID, &module) != 0 || nfc_nci_open(module, &dev) != 0 ||
      dev == nullptr) {
    FACTORY_LOGD("%s: fail.\n");
  } else {
    result = nfc_hal_run(dev);
    FACTORY_LOGD("%s: Close device\n\n");
    dev->close(dev);
    nfc_nci_close(dev);
  }
  nfc_result = result;
  // Ends the wait; the item shows and records nfc_result itself.
  ui_verdict_commit(result == NFC_RESULT_FAIL ? RESULT_FAIL : RESULT_PASS);
  return nullptr;
}

int test_nfc_start() {
  int result = RESULT_FAIL;
  nfc_result = NFC_RESULT_FAIL;
  ui_fill_locked();
  ui_show_title("> Test NFC");
  ui_set_color(CL_WHITE);
  int row = ui_show_text(2, 0, "Checking NFC driver...");
  gr_flip();

  // Any negative result of the driver is a failure, not only -1.
  int checked = check_nfc();
  if (checked < 0) {
    ui_set_color(CL_RED);
    ui_show_text(row, 0, "FAIL");
    gr_flip();
    FACTORY_LOGE("%s: nfc driver check error[%d][%s][%d]\n");
  } else {
    ui_set_color(CL_GREEN);
    row = ui_show_text(row, 0, "PASS");
    ui_set_color(CL_WHITE);
    row = ui_show_text(row + 1, 0, "Please keep TAG close to the antenna in 30s");
    row = ui_show_text(row, 0, "TAG scaning...");
    gr_flip();

    nfc_running = 1;
    ui_verdict_open();
    pthread_t worker;
    bool started = pthread_create(&worker, nullptr, check_nfc_hal, nullptr) == 0;
    if (started) ui_handle_button(nullptr, nullptr, "FAIL");
    nfc_running = 0;
    if (started) pthread_join(worker, nullptr);
    // Keys pressed after the answer are not left for the next screen.
    ui_clear_key_queue();

    ui_set_color(CL_WHITE);
    row = ui_show_text(row, 0, nfc_tag_text);
    if (nfc_result == NFC_RESULT_FAIL) {
      ui_set_color(CL_RED);
      ui_show_text(row, 0, "Test Fail!");
    } else {
      ui_set_color(CL_GREEN);
      ui_show_text(row, 0, "Test Pass!");
      result = RESULT_PASS;
    }
    gr_flip();
  }
  save_result(NFC_CASE_ID, static_cast<char>(result));
  sleep(NFC_RESULT_PAUSE_S);
  return result;
}
