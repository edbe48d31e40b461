// Storage tests: the built-in eMMC (present, its size), the SD card pre-test of
// the automatic sequences and the SD card test (open, mount, size, and a
// pattern written to a file on the card and read back).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "results/result.h"
#include "ui/ui.h"

#define CASE_SDCARD 14
#define CASE_EMMC 45

#define EMMC_NODE "/sys/block/mmcblk0"
#define EMMC_SIZE "/sys/block/mmcblk0/size"
#define SD_DEVICE "/dev/block/mmcblk1p1"
#define SD_SIZE "/sys/block/mmcblk1/size"
#define SD_MOUNT_POINT "/storage/sdcard0"
#define SD_PRETEST_MOUNT "mount -t vfat /dev/block/mmcblk1p1  /sdcard"

#define SIZE_TEXT_MAX 64      // bytes of a sysfs size file read
#define SD_PATTERN_SIZE 512
#define SD_PATH_SIZE 4096     // the test file's path, with its terminator
#define SD_MB_SHIFT 11        // 512-byte sectors to MB
#define RESULT_SHOW_S 1
#define RESULT_PAUSE_US (500 * 1000)
#define TEXT_SIZE 64

// A sector count from a sysfs size file; false when it cannot be opened or read.
static bool read_sectors(const char* path, unsigned long* sectors) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    FACTORY_LOGE("%s: open %s failed[%d][%s][%d]\n", path);
    return false;
  }
  char text[SIZE_TEXT_MAX + 1];  // one byte more for the terminator of a full read
  ssize_t len = read(fd, text, SIZE_TEXT_MAX);
  close(fd);
  if (len <= 0) {
    FACTORY_LOGE("%s: read %s failed[%d][%s][%d]\n", path);
    return false;
  }
  text[len] = '\0';
  *sectors = strtoul(text, nullptr, 0);
  return true;
}

int test_emmc_start() {
  ui_fill_locked();
  ui_show_title("> Test EMMC");
  gr_flip();
  int ret = RESULT_FAIL;
  int row = 2;
  char text[TEXT_SIZE];
  if (access(EMMC_NODE, F_OK) != 0) {
    ui_set_color(CL_RED);
    snprintf(text, sizeof text, "%s%s", "The State of EMMC:", "No EMMC on the Phone");
    row = ui_show_text(row, 0, text);
  } else {
    ui_set_color(CL_GREEN);
    snprintf(text, sizeof text, "%s%s", "The State of EMMC:", "EMMC on the Phone");
    row = ui_show_text(row, 0, text);
    unsigned long sectors;
    if (read_sectors(EMMC_SIZE, &sectors)) {
      double gb = sectors * 0.5 / 1024 / 1024;
      snprintf(text, sizeof text, "%s %4.2f GB", "The Capacity of EMMC:", gb);
      row = ui_show_text(row, 0, text);
      ret = RESULT_PASS;
    }
  }
  ui_set_color(ret == RESULT_PASS ? CL_GREEN : CL_RED);
  ui_show_text(row, 0, ret == RESULT_PASS ? "Test Pass!" : "Test Fail!");
  gr_flip();
  sleep(RESULT_SHOW_S);
  save_result(CASE_EMMC, static_cast<char>(ret));
  usleep(RESULT_PAUSE_US);
  return ret;
}

int test_sdcard_pretest() {
  system(SD_PRETEST_MOUNT);
  int ret = RESULT_FAIL;
  int fd = open(SD_DEVICE, O_RDWR);
  if (fd >= 0) {
    close(fd);
    ret = RESULT_PASS;
  } else {
    FACTORY_LOGE("%s: open %s failed[%d][%s][%d]\n", SD_DEVICE);
  }
  save_result(CASE_SDCARD, static_cast<char>(ret));
  return ret;
}

// The card's test file: SECONDARY_STORAGE is preferred to EXTERNAL_STORAGE.
static bool sd_test_path(char* path, size_t size) {
  const char* dir = getenv("SECONDARY_STORAGE");
  if (dir == nullptr) dir = getenv("EXTERNAL_STORAGE");
  if (dir == nullptr) {
    FACTORY_LOGE("%s: mmitest Can't find the external storage environment[%d][%s][%d]\n");
    return false;
  }
  int len = snprintf(path, size, "%s/test.txt", dir);
  if (len < 0 || static_cast<size_t>(len) >= size) {
    FACTORY_LOGD("%s: mmitest storage path too long: %.64s...\n", dir);
    return false;
  }
  return true;
}

// Writes the pattern to the test file and reads it back; false on any failure.
static bool sd_rw_check(int* fd_out) {
  char path[SD_PATH_SIZE];
  if (!sd_test_path(path, sizeof path)) return false;
  int fd = open(path, O_CREAT | O_RDWR, 0666);
  if (fd < 0) {
    FACTORY_LOGE("%s: open %s failed[%d][%s][%d]\n", path);
    return false;
  }
  *fd_out = fd;
  unsigned char pattern[SD_PATTERN_SIZE];
  unsigned char back[SD_PATTERN_SIZE];
  for (int i = 0; i < SD_PATTERN_SIZE; ++i) pattern[i] = static_cast<unsigned char>(i % 256);
  ssize_t written = write(fd, pattern, sizeof pattern);
  if (written != SD_PATTERN_SIZE) {
    FACTORY_LOGE("%s: write %s: %zd bytes[%d][%s][%d]\n", path, written);
    return false;
  }
  lseek(fd, 0, SEEK_SET);
  ssize_t got = read(fd, back, sizeof back);
  if (got != SD_PATTERN_SIZE || memcmp(pattern, back, sizeof back) != 0) {
    FACTORY_LOGD("%s: mmitest read back of %s differs (%zd bytes)\n", path, got);
    return false;
  }
  return true;
}

int test_sdcard_start() {
  ui_fill_locked();
  ui_show_title("> Test Sdcard");
  ui_set_color(CL_WHITE);
  int row = ui_show_text(2, 0, "Start Testing SD:");
  gr_flip();
  // Any failed step fails the test, whatever the later steps show.
  bool failed = false;
  int dev_fd = open(SD_DEVICE, O_RDWR);
  if (dev_fd < 0) {
    FACTORY_LOGE("%s: open %s failed[%d][%s][%d]\n", SD_DEVICE);
    ui_set_color(CL_RED);
    row = ui_show_text(row, 0, "SD Open Failed!");
    failed = true;
  } else {
    ui_set_color(CL_GREEN);
    row = ui_show_text(row, 0, "SD Open Success!");
    gr_flip();
    if (mount(SD_DEVICE, SD_MOUNT_POINT, "vfat", 0, nullptr) != 0) {
      FACTORY_LOGE("%s: mount %s failed[%d][%s][%d]\n", SD_DEVICE);
    }
  }
  unsigned long sectors;
  if (!read_sectors(SD_SIZE, &sectors)) {
    ui_set_color(CL_RED);
    row = ui_show_text(row, 0, "Failed to Get SD Capacity!");
    failed = true;
  } else {
    char text[TEXT_SIZE];
    snprintf(text, sizeof text, "%ld MB", static_cast<long>(sectors >> SD_MB_SHIFT));
    ui_set_color(CL_GREEN);
    row = ui_show_text(row, 0, "SD Capacity:");
    row = ui_show_text(row, 0, text);
    gr_flip();
  }
  int file_fd = -1;
  if (sd_rw_check(&file_fd)) {
    ui_set_color(CL_GREEN);
    row = ui_show_text(row, 0, "SD RW Testing Good!");
  } else {
    ui_set_color(CL_RED);
    row = ui_show_text(row, 0, "SD RW Failed!");
    failed = true;
  }
  int ret;
  if (failed) {
    ui_set_color(CL_RED);
    ui_show_text(row, 0, "Test Fail!");
    ret = RESULT_FAIL;
  } else {
    ui_show_text(row, 0, "Test Pass!");
    ret = RESULT_PASS;
  }
  gr_flip();
  sleep(RESULT_SHOW_S);
  if (file_fd >= 0) close(file_fd);
  if (dev_fd >= 0) close(dev_fd);
  save_result(CASE_SDCARD, static_cast<char>(ret));
  usleep(RESULT_PAUSE_US);
  return ret;
}
