// The real-time clock test: the clock's date and time are shown while three of
// its seconds go by, and the time the program measured over them decides.
#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "results/result.h"
#include "ui/ui.h"

#define CASE_RTC 24
#define RTC_DEVICE "/dev/rtc0"
#define RTC_SECOND_CHANGES 3
// Three second changes after the start take more than two and less than three seconds.
#define RTC_PASS_MIN_US 2000001LL
#define RTC_PASS_MAX_US 2999998LL
#define RTC_POLL_US 1000
// A clock whose second has not changed for this long has stopped.
#define RTC_STALL_US (5 * 1000000LL)
#define RTC_TIME_TEXT 64
#define RESULT_SHOW_S 1

namespace {

long long now_us() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<long long>(tv.tv_sec) * 1000000LL + tv.tv_usec;
}

// The clock's time as a local date; false when it cannot be read.
bool rtc_read(int fd, struct tm* local) {
  struct rtc_time rt;
  if (ioctl(fd, RTC_RD_TIME, &rt) < 0) {
    FACTORY_LOGE("%s: read %s failed[%d][%s][%d]\n", RTC_DEVICE);
    return false;
  }
  struct tm utc = {};
  utc.tm_sec = rt.tm_sec;
  utc.tm_min = rt.tm_min;
  utc.tm_hour = rt.tm_hour;
  utc.tm_mday = rt.tm_mday;
  utc.tm_mon = rt.tm_mon;
  utc.tm_year = rt.tm_year;
  time_t seconds = timegm(&utc);
  localtime_r(&seconds, local);
  return true;
}

void rtc_draw(const struct tm* local) {
  char date[RTC_TIME_TEXT];
  char clock[RTC_TIME_TEXT];
  strftime(date, sizeof date, "Data:%Y/%m/%d", local);
  strftime(clock, sizeof clock, "Time:%I:%M:%S", local);
  ui_clear_rows(2, 3);
  ui_set_color(CL_GREEN);
  int row = ui_show_text(2, 0, date);
  ui_show_text(row, 0, clock);
}

// Waits for the third second change; the row below the time, or -1 when the
// clock cannot be read or stops.
int rtc_watch(int fd) {
  struct tm local;
  if (!rtc_read(fd, &local)) return -1;
  int second = local.tm_sec;
  int changes = 0;
  long long last_change = now_us();
  for (;;) {
    if (!rtc_read(fd, &local)) return -1;
    bool changed = local.tm_sec != second;
    if (changed) {
      second = local.tm_sec;
      last_change = now_us();
      if (++changes == RTC_SECOND_CHANGES) break;
    } else if (now_us() - last_change > RTC_STALL_US) {
      FACTORY_LOGD("%s: mmitest rtc does not advance\n");
      return -1;
    }
    rtc_draw(&local);
    // Until the first change every drawing is shown, later only a new second.
    if (changes == 0 || changed) gr_flip();
    usleep(RTC_POLL_US);
  }
  return 4;  // the row below the date and time
}

}  // namespace

int test_rtc_start() {
  ui_fill_locked();
  ui_show_title("> Test RTC");
  gr_flip();
  int ret = RESULT_FAIL;
  int row = 4;
  int fd = open(RTC_DEVICE, O_RDONLY);
  if (fd < 0) {
    FACTORY_LOGE("%s: open %s failed[%d][%s][%d]\n", RTC_DEVICE);
  } else {
    long long start = now_us();
    int end_row = rtc_watch(fd);
    long long elapsed = now_us() - start;
    close(fd);
    FACTORY_LOGD("%s: mmitest rtc time = %lld us\n", elapsed);
    if (end_row > 0) {
      row = end_row;
      if (elapsed >= RTC_PASS_MIN_US && elapsed <= RTC_PASS_MAX_US) ret = RESULT_PASS;
    }
  }
  if (ret == RESULT_PASS) {
    ui_set_color(CL_GREEN);
    ui_show_text(row, 0, "Test Pass!");
  } else {
    ui_set_color(CL_RED);
    ui_show_text(row, 0, "Test Fail!");
  }
  gr_flip();
  sleep(RESULT_SHOW_S);
  save_result(CASE_RTC, static_cast<char>(ret));
  return ret;
}
