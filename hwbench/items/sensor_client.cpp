// Sensor service client helpers shared by the items.
#include "items/sensor_client.h"

#include <ctype.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/factory_log.h"

namespace {

// Input event devices searched, and the size of a device name read.
const int kInputDevices = 16;
const int kDeviceNameSize = 64;

}  // namespace

const char* stristr(const char* text, const char* part) {
  if (text == nullptr || part == nullptr || *part == '\0') return nullptr;
  size_t part_len = strlen(part);
  for (const char* p = text; *p != '\0'; ++p) {
    if (strncasecmp(p, part, part_len) == 0) return p;
  }
  return nullptr;
}

int get_sensor_name(const char* text) {
  for (int n = 0; n < kInputDevices; ++n) {
    char path[32];
    snprintf(path, sizeof path, "/dev/input/event%d", n);
    FACTORY_LOGD("%s: input evt name = %s\n", path);
    struct stat st;
    if (stat(path, &st) != 0) {
      FACTORY_LOGE("%s: stat '%s' error![%d][%s][%d]\n", path);
      return -1;
    }
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
      FACTORY_LOGE("%s: Failed to open %s[%d][%s][%d]\n", path);
      continue;
    }
    // One byte is kept back so the name is always terminated.
    char name[kDeviceNameSize] = {0};
    ioctl(fd, EVIOCGNAME(sizeof name - 1), name);
    if (strstr(name, text) != nullptr) {
      FACTORY_LOGD("%s: open '%s' OK, dev fd = %d\n", path, fd);
      int flags = fcntl(fd, F_GETFL);
      if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        FACTORY_LOGE("%s: fcntl: set to nonblock error![%d][%s][%d]\n");
      }
      return fd;
    }
    FACTORY_LOGD("%s: input evt name = %s, dev name = %s\n", path, name);
    close(fd);
  }
  return -1;
}
