/*
 * Chooses a log folder by the encryption state, moves the previous log aside and leaves logcat
 * writing a new one in the background. The order matters: the folder must exist before the files
 * are rotated, and the old log must be renamed before the new file is created under the same name.
 * A failure in any step before the launch is logged and ends the thread without a capture; main
 * starts the thread detached, so the program goes on regardless.
 */
#include "program/log_capture.h"

#include <cutils/properties.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/factory_log.h"

#define LOG_PATH_SIZE 128
#define LOG_COMMAND_SIZE 256
#define LOG_DIR_MODE 0777
#define LOG_FILE_MODE 0777

// Creates `dir` and any missing folder above it; an existing one is fine.
static bool make_log_dir(const char* dir) {
  char path[LOG_PATH_SIZE];
  snprintf(path, sizeof path, "%s", dir);
  // Cuts the path at each slash after the leading one: "/data/trelog/hwbench_log" makes /data,
  // then /data/trelog; the full path is left to the mkdir after the loop.
  for (char* slash = strchr(path + 1, '/'); slash != nullptr; slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    if (mkdir(path, LOG_DIR_MODE) != 0 && errno != EEXIST) return false;
    *slash = '/';
  }
  return mkdir(path, LOG_DIR_MODE) == 0 || errno == EEXIST;
}

void* test_printlog_thread(void*) {
  FACTORY_LOGD("%s: test_printlog_thread start\n");

  // Encrypted data is not readable before the user unlocks it: log to /cache.
  char crypto[PROPERTY_VALUE_MAX];
  property_get("ro.crypto.state", crypto, "NONE");
  const char* dir = strcmp(crypto, "encrypted") == 0 ? LOG_DIR_ENCRYPTED : LOG_DIR_DATA;
  FACTORY_LOGD("%s: in %s: ro.crypto.state=%s\n\n", __func__, crypto);

  if (!make_log_dir(dir)) {
    FACTORY_LOGE("%s: mkdir %s failed.[%d][%s][%d]\n", dir);
    return nullptr;
  }
  // mkdir and open have their mode reduced by the umask, for example 0777 to 0755 under 022; chmod
  // sets the full mode here and on the log file.
  if (chmod(dir, LOG_DIR_MODE) != 0) {
    FACTORY_LOGE("%s: chmod %s failed.[%d][%s][%d]\n", dir);
    return nullptr;
  }

  // Keep one earlier run.
  char log_path[LOG_PATH_SIZE];
  char last_path[LOG_PATH_SIZE];
  snprintf(log_path, sizeof log_path, "%s/%s", dir, LOG_FILE_NAME);
  snprintf(last_path, sizeof last_path, "%s/%s", dir, LAST_LOG_FILE_NAME);
  if (access(last_path, F_OK) == 0 && remove(last_path) != 0) {
    FACTORY_LOGE("%s: remove failed.[%d][%s][%d]\n");
    return nullptr;
  }
  if (access(log_path, F_OK) == 0 && rename(log_path, last_path) != 0) {
    FACTORY_LOGE("%s: rename failed.[%d][%s][%d]\n");
    return nullptr;
  }

  int fd = open(log_path, O_RDWR | O_CREAT, LOG_FILE_MODE);
  if (fd < 0) {
    FACTORY_LOGE("%s: creat %s failed.[%d][%s][%d]\n", log_path);
    return nullptr;
  }
  close(fd);
  if (chmod(log_path, LOG_FILE_MODE) != 0) {
    FACTORY_LOGE("%s: chmod %s failed.[%d][%s][%d]\n", log_path);
    return nullptr;
  }

  char command[LOG_COMMAND_SIZE];
  snprintf(command, sizeof command, "logcat -v threadtime -f %s & ", log_path);
  FACTORY_LOGD("%s: logcat cmdline = %s\n", command);
  // The trailing & lets the shell return at once, so a status of 0 says that logcat was launched,
  // not that it keeps running.
  int status = system(command);
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    system("sync");
  } else {
    FACTORY_LOGE("%s: system failed.[%d][%s][%d]\n");
  }
  return nullptr;
}
