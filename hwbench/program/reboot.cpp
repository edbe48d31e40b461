#include "program/reboot.h"

#include <cutils/android_reboot.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "common/factory_log.h"

#define RECOVERY_DIR_MODE 0777
#define RECOVERY_FILE_MODE 0777
#define RESET_REBOOT_DELAY_US (200 * 1000)

// The two records of the command file, each written with its terminating zero.
static const char kWipeRecord[] = "--wipe_data\n--locale=en_US";
static const char kReasonRecord[] = "--reason=wipe_data_via_recovery\n";

int phone_reboot() {
  FACTORY_LOGD("%s: ==== phone_reboot enter ====\n\n");
  sync();
  android_reboot(ANDROID_RB_RESTART2, 0, "normal");
  return 0;
}

static bool write_record(int fd, const char* record, size_t size) {
  return write(fd, record, size) == static_cast<ssize_t>(size);
}

int phone_shutdown() {
  time_t start = time(nullptr);
  if (mkdir(RECOVERY_DIR, RECOVERY_DIR_MODE) != 0 && errno != EEXIST) {
    FACTORY_LOGE("%s: mkdir %s failed.[%d][%s][%d]\n", RECOVERY_DIR);
  }
  // Truncated, so that no tail of a longer earlier command survives.
  int fd = open(RECOVERY_COMMAND_FILE, O_WRONLY | O_CREAT | O_TRUNC, RECOVERY_FILE_MODE);
  if (fd < 0) {
    FACTORY_LOGE("%s: open %s failed.[%d][%s][%d]\n", RECOVERY_COMMAND_FILE);
    return -1;
  }
  // A command that did not reach the file would reboot into recovery without
  // the wipe: report it and stay.
  if (!write_record(fd, kWipeRecord, sizeof kWipeRecord) ||
      !write_record(fd, kReasonRecord, sizeof kReasonRecord)) {
    FACTORY_LOGE("%s: write %s failed.[%d][%s][%d]\n", RECOVERY_COMMAND_FILE);
    close(fd);
    return -1;
  }
  sync();
  close(fd);
  FACTORY_LOGD("%s: mmitest select menu = %s consume time = %d\n", "< Factory Reset",
            static_cast<int>(time(nullptr) - start));
  usleep(RESET_REBOOT_DELAY_US);
  android_reboot(ANDROID_RB_RESTART2, 0, "recovery");
  return 0;
}
