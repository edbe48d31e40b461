#include "items/wifi_supplicant.h"

#include <android/log.h>
#include <cutils/properties.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/system_properties.h>
#include <unistd.h>
#include <wpa_ctrl.h>

// The layer logs under its own tag, with errno, its text and the source line.
#define WIFI_LOG_TAG "WifiHW"
// errno, its text and the line number follow the caller's arguments, so a format starts with %s
// for the function name and ends with the %d, %s, %d that take them.
#define WIFI_LOGE(fmt, ...)                                                           \
  __android_log_print(ANDROID_LOG_ERROR, WIFI_LOG_TAG, fmt, __func__, ##__VA_ARGS__, \
                      errno, strerror(errno), __LINE__)
#define WIFI_LOGD(fmt, ...) \
  __android_log_print(ANDROID_LOG_DEBUG, WIFI_LOG_TAG, fmt, __func__, ##__VA_ARGS__)

#define SUPPLICANT_NAME "wpa_supplicant"
#define P2P_SUPPLICANT_NAME "p2p_supplicant"
#define SUPP_PROP_NAME "init.svc.wpa_supplicant"
#define P2P_PROP_NAME "init.svc.p2p_supplicant"
#define CONTROL_IFACE_PATH "/data/system/wpa_supplicant"
#define IFACE_PROPERTY "wifi.interface"
#define IFACE_DEFAULT "sta"
#define WIFI_FILE_MODE 0660
#define AID_SYSTEM 1000
#define AID_WIFI 1010
#define COPY_BLOCK_SIZE 2048
#define START_POLLS 200       // 100 ms apart
#define STOP_POLLS 50         // 100 ms apart
#define POLL_INTERVAL_US (100 * 1000)
#define START_TIME_LIMIT_S 20
#define CONTROL_PATH_SIZE 256

static struct wpa_ctrl* ctrl_conn;
static struct wpa_ctrl* monitor_conn;
// [0] is written to wake a reader waiting on [1].
static int exit_sockets[2] = {-1, -1};

static pthread_mutex_t wifi_layer_lock;
static pthread_once_t wifi_layer_once = PTHREAD_ONCE_INIT;

// Recursive, because locked calls nest: wifi_connect_to_supplicant calls
// wifi_connect_on_socket_path, which calls wifi_close_sockets on failure, and each takes the lock.
// A plain mutex would block the thread on itself there.
static void wifi_make_lock() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&wifi_layer_lock, &attr);
  pthread_mutexattr_destroy(&attr);
}

// pthread_once creates the mutex for whichever thread locks first. Each wifi_lock needs one
// wifi_unlock from the same thread before another thread can enter.
void wifi_lock() {
  pthread_once(&wifi_layer_once, wifi_make_lock);
  pthread_mutex_lock(&wifi_layer_lock);
}

bool wifi_trylock() {
  pthread_once(&wifi_layer_once, wifi_make_lock);
  return pthread_mutex_trylock(&wifi_layer_lock) == 0;
}

void wifi_unlock() { pthread_mutex_unlock(&wifi_layer_lock); }

namespace {
// Holds the layer's lock for one call.
struct layer_guard {
  layer_guard() { wifi_lock(); }
  ~layer_guard() { wifi_unlock(); }
  layer_guard(const layer_guard&) = delete;
  layer_guard& operator=(const layer_guard&) = delete;
};
}  // namespace

// A fixed initial entropy block for the supplicant's random pool.
static const unsigned char kDummyKey[21] = {0x02, 0x11, 0xbe, 0x33, 0x43, 0x35, 0x68,
                                            0x47, 0x84, 0x99, 0xa9, 0x2b, 0x1c, 0xd3,
                                            0xee, 0xff, 0xf1, 0xe2, 0xf3, 0xf4, 0xf5};

static int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

static ssize_t read_retrying(int fd, void* buf, size_t count) {
  ssize_t n;
  do {
    n = read(fd, buf, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

// A write may take only part of the block: if 1500 of 2048 bytes go out, the next pass sends the
// remaining 548. A result of 0 counts as failure, so the loop cannot spin without progress.
static bool write_all(int fd, const void* buf, size_t count) {
  const char* p = static_cast<const char*>(buf);
  while (count > 0) {
    ssize_t n = write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Gives a new file the mode and owners the supplicant needs; false removes it.
static bool set_file_owners(const char* path) {
  // The mode passed to open is reduced by the umask, so chmod sets 0660 in full.
  if (chmod(path, WIFI_FILE_MODE) < 0) {
    WIFI_LOGE("%s: Error changing permissions of %s to 0660: %s[%d][%s][%d]\n", path,
              strerror(errno));
    return false;
  }
  if (chown(path, AID_SYSTEM, AID_WIFI) < 0) {
    WIFI_LOGE("%s: Error changing group ownership of %s to %d: %s[%d][%s][%d]\n", path, AID_WIFI,
              strerror(errno));
    return false;
  }
  return true;
}

// Only a missing file is filled from the template. One that exists keeps its contents, and at most
// its mode is changed, so settings saved in it survive.
int ensure_config_file_exists(const char* path) {
  if (access(path, R_OK | W_OK) == 0) return 0;
  if (errno == EACCES) {
    // Only the permission is wrong.
    if (chmod(path, WIFI_FILE_MODE) != 0) {
      WIFI_LOGE("%s: Cannot set RW to \"%s\": %s[%d][%s][%d]\n", path, strerror(errno));
      return -1;
    }
    return 0;
  }
  if (errno != ENOENT) {
    WIFI_LOGE("%s: Cannot access \"%s\": %s[%d][%s][%d]\n", path, strerror(errno));
    return -1;
  }

  int srcfd = open_retrying(WIFI_SUPP_CONFIG_TEMPLATE, O_RDONLY);
  if (srcfd < 0) {
    WIFI_LOGE("%s: Cannot open \"%s\": %s[%d][%s][%d]\n", WIFI_SUPP_CONFIG_TEMPLATE,
              strerror(errno));
    return -1;
  }
  int destfd = open_retrying(path, O_CREAT | O_RDWR, WIFI_FILE_MODE);
  if (destfd < 0) {
    close(srcfd);
    WIFI_LOGE("%s: Cannot create \"%s\": %s[%d][%s][%d]\n", path, strerror(errno));
    return -1;
  }
  char buf[COPY_BLOCK_SIZE];
  ssize_t nread;
  bool ok = true;
  while ((nread = read_retrying(srcfd, buf, sizeof buf)) != 0) {
    if (nread < 0) {
      WIFI_LOGE("%s: Error reading \"%s\": %s[%d][%s][%d]\n", WIFI_SUPP_CONFIG_TEMPLATE,
                strerror(errno));
      ok = false;
      break;
    }
    if (!write_all(destfd, buf, static_cast<size_t>(nread))) {
      WIFI_LOGE("%s: Error reading \"%s\": %s[%d][%s][%d]\n", path, strerror(errno));
      ok = false;
      break;
    }
  }
  close(destfd);
  close(srcfd);
  if (!ok || !set_file_owners(path)) {
    // A half-written file left here would pass the access check on the next call and be taken for
    // a finished one.
    unlink(path);
    return -1;
  }
  return 0;
}

// Takes the same steps as ensure_config_file_exists, but fills a missing file from kDummyKey.
int ensure_entropy_file_exists() {
  const char* path = WIFI_ENTROPY_FILE;
  if (access(path, R_OK | W_OK) == 0) return 0;
  if (errno == EACCES) {
    if (chmod(path, WIFI_FILE_MODE) != 0) {
      WIFI_LOGE("%s: Cannot set RW to \"%s\": %s[%d][%s][%d]\n", path, strerror(errno));
      return -1;
    }
    return 0;
  }
  if (errno != ENOENT) {
    WIFI_LOGE("%s: Cannot access \"%s\": %s[%d][%s][%d]\n", path, strerror(errno));
    return -1;
  }
  int destfd = open_retrying(path, O_CREAT | O_RDWR, WIFI_FILE_MODE);
  if (destfd < 0) {
    WIFI_LOGE("%s: Cannot create \"%s\": %s[%d][%s][%d]\n", path, strerror(errno));
    return -1;
  }
  bool ok = write_all(destfd, kDummyKey, sizeof kDummyKey);
  if (!ok) WIFI_LOGE("%s: Error writing \"%s\": %s[%d][%s][%d]\n", path, strerror(errno));
  close(destfd);
  if (!ok || !set_file_owners(path)) {
    unlink(path);
    return -1;
  }
  return 0;
}

// The state of the supplicant service ("running", "stopped", ...).
static bool supplicant_state_is(const char* prop_name, const char* state) {
  char value[PROPERTY_VALUE_MAX];
  // property_get returns the value's length, so an unset property gives 0 and matches no state,
  // not even "stopped".
  return property_get(prop_name, value, nullptr) > 0 && strcmp(value, state) == 0;
}

// Starts the service and waits until init reports the outcome. A service already running gives 0
// without a restart, but with p2p its config file must be usable even then.
int wifi_start_supplicant(int p2p) {
  layer_guard guard;
  const char* supplicant_name = p2p ? P2P_SUPPLICANT_NAME : SUPPLICANT_NAME;
  const char* prop_name = p2p ? P2P_PROP_NAME : SUPP_PROP_NAME;
  WIFI_LOGE("%s: wifi_start_supplicant0[%d][%s][%d]\n");
  WIFI_LOGE("%s: supplicant_name = %s[%d][%s][%d]\n", supplicant_name);
  if (p2p && ensure_config_file_exists(WIFI_P2P_CONFIG_FILE) < 0) {
    WIFI_LOGE("%s: Failed to create a p2p config file[%d][%s][%d]\n");
    return -1;
  }

  if (supplicant_state_is(prop_name, "running")) return 0;
  WIFI_LOGE("%s: wifi_start_supplicant1[%d][%s][%d]\n");

  if (ensure_config_file_exists(WIFI_SUPP_CONFIG_FILE) < 0) {
    WIFI_LOGE("%s: Wi-Fi will not be enabled[%d][%s][%d]\n");
    return -1;
  }
  // A failure here is only logged and the start goes on, unlike one with the config file.
  if (ensure_entropy_file_exists() < 0) {
    WIFI_LOGE("%s: Wi-Fi entropy file was not created[%d][%s][%d]\n");
  }
  WIFI_LOGE("%s: wifi_start_supplicant2[%d][%s][%d]\n");
  wpa_ctrl_cleanup();

  exit_sockets[0] = exit_sockets[1] = -1;
  // The state counts as changed only once its serial moves past this one.
  const prop_info* pi = __system_property_find(prop_name);
  // Read before ctl.start: the property may still say "stopped" from an earlier run, and without
  // the serial the loop would take that for a failed start. A property that does not exist yet
  // counts from 0 and is looked up again on each pass.
  uint32_t serial = pi != nullptr ? __system_property_serial(pi) : 0;
  WIFI_LOGE("%s: wifi_start_supplicant3[%d][%s][%d]\n");

  char iface[PROPERTY_VALUE_MAX];
  property_get(IFACE_PROPERTY, iface, IFACE_DEFAULT);
  property_set("ctl.start", supplicant_name);
  sched_yield();
  WIFI_LOGE("%s: wifi_start_supplicant4[%d][%s][%d]\n");

  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int count = START_POLLS; count > 0; --count) {
    if (pi == nullptr) pi = __system_property_find(prop_name);
    if (pi != nullptr && __system_property_serial(pi) != serial) {
      char value[PROP_VALUE_MAX];
      __system_property_read(pi, nullptr, value);
      if (strcmp(value, "running") == 0) {
        WIFI_LOGE("%s: wifi_start_supplicant5[%d][%s][%d]\n");
        return 0;
      }
      // The serial has changed, so this "stopped" is new and ends the wait early; states other
      // than these two keep the loop polling.
      if (strcmp(value, "stopped") == 0) {
        WIFI_LOGE("%s: wifi_start_supplicant6[%d][%s][%d]\n");
        return -1;
      }
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The clock bounds the wait when passes take longer than their 100 ms sleep. Only whole
    // seconds are compared, so a wait begun at 5.9 s can end at 25.0 s, after 19.1 s.
    if (now.tv_sec - start.tv_sec >= START_TIME_LIMIT_S) break;
    usleep(POLL_INTERVAL_US);
  }
  WIFI_LOGE("%s: wifi_start_supplicant7[%d][%s][%d]\n");
  return -1;
}

// Asks init to stop the service and polls for about 5 s (50 passes of 100 ms). Open connections
// are not touched; wifi_close_sockets releases those.
int wifi_stop_supplicant(int p2p) {
  layer_guard guard;
  const char* supplicant_name = p2p ? P2P_SUPPLICANT_NAME : SUPPLICANT_NAME;
  const char* prop_name = p2p ? P2P_PROP_NAME : SUPP_PROP_NAME;
  if (supplicant_state_is(prop_name, "stopped")) return 0;
  property_set("ctl.stop", supplicant_name);
  sched_yield();
  for (int count = STOP_POLLS; count > 0; --count) {
    if (supplicant_state_is(prop_name, "stopped")) return 0;
    usleep(POLL_INTERVAL_US);
  }
  WIFI_LOGE("%s: Failed to stop supplicant[%d][%s][%d]\n");
  return -1;
}

void wifi_close_sockets() {
  layer_guard guard;
  // The null and -1 checks let this run after a partly failed connect, and the resets make a
  // second call do nothing.
  if (ctrl_conn != nullptr) {
    wpa_ctrl_close(ctrl_conn);
    ctrl_conn = nullptr;
  }
  if (monitor_conn != nullptr) {
    wpa_ctrl_close(monitor_conn);
    monitor_conn = nullptr;
  }
  for (int& fd : exit_sockets) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// Opens ctrl_conn for commands, attaches monitor_conn for events, then makes the wake-up pair. The
// pointers are overwritten, so an earlier connection has to be closed first.
int wifi_connect_on_socket_path(const char* path) {
  layer_guard guard;
  if (!supplicant_state_is(SUPP_PROP_NAME, "running")) {
    WIFI_LOGE("%s: Supplicant not running, cannot connect[%d][%s][%d]\n");
    return -1;
  }
  ctrl_conn = wpa_ctrl_open(path);
  if (ctrl_conn == nullptr) {
    WIFI_LOGE("%s: Unable to open connection to supplicant on \"%s\": %s[%d][%s][%d]\n", path,
              strerror(errno));
    return -1;
  }
  monitor_conn = wpa_ctrl_open(path);
  if (monitor_conn == nullptr || wpa_ctrl_attach(monitor_conn) != 0 ||
      socketpair(AF_UNIX, SOCK_STREAM, 0, exit_sockets) == -1) {
    // The pair is created last, so no failure that leads here leaves one. Without the reset to -1,
    // wifi_close_sockets could close unrelated descriptors.
    exit_sockets[0] = exit_sockets[1] = -1;
    wifi_close_sockets();
    return -1;
  }
  return 0;
}

int wifi_connect_to_supplicant() {
  layer_guard guard;
  char iface[PROPERTY_VALUE_MAX];
  property_get(IFACE_PROPERTY, iface, IFACE_DEFAULT);
  char path[CONTROL_PATH_SIZE];
  // With the default interface the path is /data/system/wpa_supplicant/sta when the directory
  // exists, and @android:wpa_sta when it does not.
  if (access(CONTROL_IFACE_PATH, F_OK) == 0) {
    snprintf(path, sizeof path, "%s/%s", CONTROL_IFACE_PATH, iface);
  } else {
    snprintf(path, sizeof path, "@android:wpa_%s", iface);
  }
  WIFI_LOGD("%s: control path %s\n", path);
  return wifi_connect_on_socket_path(path);
}

int wifi_send_command(const char* cmd, char* reply, size_t* len) {
  layer_guard guard;
  if (ctrl_conn == nullptr) {
    WIFI_LOGD("%s: Not connected to wpa_supplicant - \"%s\" command dropped.\n", cmd);
    return -1;
  }
  int ret = wpa_ctrl_request(ctrl_conn, cmd, strlen(cmd), reply, len, nullptr);
  if (ret == WIFI_COMMAND_TIMEOUT) {
    __android_log_print(ANDROID_LOG_DEBUG, WIFI_LOG_TAG, "'%s' command timed out.\n", cmd);
    // Wakes a reader waiting for events: the supplicant may be gone.
    if (exit_sockets[0] >= 0) {
      ssize_t n;
      do {
        n = write(exit_sockets[0], "T", 1);
      } while (n < 0 && errno == EINTR);
    }
    return WIFI_COMMAND_TIMEOUT;
  }
  // The reply is not terminated at this point, so its length is checked before four bytes are
  // compared.
  if (ret < 0 || (*len >= 4 && strncmp(reply, "FAIL", 4) == 0)) return -1;
  // Writes just behind the reply, at index 5 for a 5-byte answer, which is why *len has to come in
  // one below the buffer size.
  if (strncmp(cmd, "PING", 4) == 0) reply[*len] = '\0';
  return 0;
}

int wifi_command(const char* cmd, char* reply, size_t* len) {
  return wifi_send_command(cmd, reply, len);
}

void wifi_close_supplicant_connection() {
  layer_guard guard;
  wifi_close_sockets();
  for (int count = STOP_POLLS; count > 0; --count) {
    if (supplicant_state_is(SUPP_PROP_NAME, "stopped")) return;
    usleep(POLL_INTERVAL_US);
  }
}
