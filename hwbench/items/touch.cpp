// Touch panel tests. The single-touch test draws a frame of rectangles along
// the screen edges and passes once the finger has crossed every one it can
// count; the multi-touch test follows two fingers and passes when they are
// pinched together far enough. Both read the raw events of the touch device
// named in the configuration and scale them to the screen themselves.
#include <fcntl.h>
#include <linux/input.h>
#include <math.h>
#include <pthread.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>
#include <atomic>
#include <cstdint>

#include "common/factory_log.h"
#include "config/parse_config.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "items/sensor_client.h"
#include "results/result.h"
#include "ui/ui.h"

#define CASE_TP 1
#define CASE_MULTI_TP 2

#define GRID_COLUMNS 5
#define GRID_ROWS 11
#define GRID_RECTS_COUNTED 28  // the two columns and the three middle ones of each row
#define TP_END_US (800 * 1000)
#define MT_END_US (500 * 1000)
#define EVENT_WAIT_S 1

#define DRIVER_TYPE_A 4
#define DRIVER_TYPE_B 5
#define DRIVER_ERROR 6
#define POINT_VALID 3

namespace {

struct _area_info {
  int left, top, right, bottom;
  unsigned char drawed;
};

// The grid of the single-touch test.
_area_info rect_r1[GRID_ROWS];     // left column
_area_info rect_r2[GRID_ROWS];     // right column
_area_info rect_c1[GRID_COLUMNS];  // top row
_area_info rect_c2[GRID_COLUMNS];  // bottom row
int rect_w, rect_h, rect_cnt;
int screen_w, screen_h;

std::atomic<int> tp_run;
// Set while the item still waits for its answer. A worker's verdict decides
// unless the operator's key came first; the single-touch item waits again after
// a key that does not end it, so the worker tries again until the item stops
// asking. The item empties the queue of what is left once the worker has ended.
std::atomic<int> tp_asking;
const useconds_t kVerdictRetryMicros = 100 * 1000;

void push_result(int index) {
  while (tp_asking && !ui_verdict_commit(index)) usleep(kVerdictRetryMicros);
}

void draw_rectangle(_area_info a) {
  ui_set_color(a.drawed ? CL_GREEN : CL_RED);
  ui_draw_line_mid(a.left, a.top, a.right, a.top);
  ui_draw_line_mid(a.right, a.top, a.right, a.bottom);
  ui_draw_line_mid(a.right, a.bottom, a.left, a.bottom);
  ui_draw_line_mid(a.left, a.bottom, a.left, a.top);
}

void area_rectangle_init() {
  int ox = (screen_w % GRID_COLUMNS) / 2;
  int oy = (screen_h % GRID_ROWS) / 2;
  for (int i = 0; i < GRID_ROWS; ++i) {
    int top = i == 0 ? 0 : oy + i * rect_h;
    int bottom = i == GRID_ROWS - 1 ? screen_h - 1 : oy + (i + 1) * rect_h;
    rect_r1[i] = {0, top, ox + rect_w, bottom, 0};
    rect_r2[i] = {ox + 4 * rect_w, top, screen_w - 1, bottom, 0};
  }
  for (int j = 0; j < GRID_COLUMNS; ++j) {
    int left = j == 0 ? 0 : ox + j * rect_w;
    int right = j == GRID_COLUMNS - 1 ? screen_w - 1 : ox + (j + 1) * rect_w;
    rect_c1[j] = {left, 0, right, oy + rect_h, 0};
    rect_c2[j] = {left, oy + 10 * rect_h, right, screen_h - 1, 0};
  }
  FACTORY_LOGD("%s: mmitest rect_w=%d, rect_h=%d, ox=%d, oy=%d\n", rect_w, rect_h, ox, oy);
  for (const _area_info& a : rect_r1) draw_rectangle(a);
  for (const _area_info& a : rect_r2) draw_rectangle(a);
  for (const _area_info& a : rect_c1) draw_rectangle(a);
  for (const _area_info& a : rect_c2) draw_rectangle(a);
  rect_cnt = 0;
}

// The rectangle of a row or column of `count` rectangles of `size` pixels
// that position `v` falls in; -1 when it lies in none (or the screen is too
// small for the grid), so that no index leaves the set.
int grid_index(int v, int size, int count) {
  if (size <= 0 || v < 0 || v / size >= count) return -1;
  return v / size;
}

void mark_rectangle(_area_info* set, int index, const char* name) {
  if (index < 0) return;
  _area_info* a = &set[index];
  if (a->drawed) return;
  a->drawed = 1;
  draw_rectangle(*a);
  ++rect_cnt;
  FACTORY_LOGD("%s: %s drawed, rect_cnt=%d\n", name, rect_cnt);
}

// Rectangles are found without the offsets.
void area_rectangle_check(int x, int y) {
  if (x >= 0 && x <= rect_w) {
    mark_rectangle(rect_r1, grid_index(y, rect_h, GRID_ROWS), "rect_r1");
  } else if (x >= screen_w - rect_w && x < screen_w) {
    mark_rectangle(rect_r2, grid_index(y, rect_h, GRID_ROWS), "rect_r2");
  } else if (y >= 0 && y <= rect_h) {
    mark_rectangle(rect_c1, grid_index(x, rect_w, GRID_COLUMNS), "rect_c1");
  } else if (y >= 10 * rect_h && y <= 11 * rect_h) {
    mark_rectangle(rect_c2, grid_index(x, rect_w, GRID_COLUMNS), "rect_c2");
  }
  if (rect_cnt >= GRID_RECTS_COUNTED && tp_run) {
    tp_run = 0;
    push_result(1);
  }
}

// The range of one position axis, as the device reports it.
struct touch_axis {
  int min, max;
};

// Whether a raw value is a position on a screen of `pixels` pixels: within the
// axis range, and no further below 0 than the maximum lies above it, since
// 0..max spans the screen (so positions lie within a screen of it, and lines
// and distances between them stay small). Without a screen nothing is.
bool touch_position_valid(int value, const touch_axis& axis, int pixels) {
  return pixels > 0 && value >= axis.min && value <= axis.max && value >= -axis.max;
}

// The touch device of the configuration, with the ranges of its position
// axes; -1 when it is missing or its ranges cannot be used.
int open_touch(const char* caller, touch_axis* x, touch_axis* y) {
  const char* name = sensor_names[SENSOR_TS];
  if (name[0] == '\0') {
    FACTORY_LOGD_AS(caller, "%s: mmitest no touch device configured\n");
    return -1;
  }
  int fd = get_sensor_name(name);
  if (fd < 0) {
    FACTORY_LOGD_AS(caller, "%s: mmitest touch device %s not found\n", name);
    return -1;
  }
  struct input_absinfo ax, ay;
  if (ioctl(fd, EVIOCGABS(ABS_MT_POSITION_X), &ax) < 0 ||
      ioctl(fd, EVIOCGABS(ABS_MT_POSITION_Y), &ay) < 0) {
    FACTORY_LOGD_AS(caller, "%s: mmitest can not get absinfo\n");
    close(fd);
    return -1;
  }
  // Positions are divided by the maxima.
  if (ax.maximum <= 0 || ay.maximum <= 0) {
    FACTORY_LOGD_AS(caller, "%s: mmitest touch axis range is empty (%d, %d)\n", ax.maximum,
                    ay.maximum);
    close(fd);
    return -1;
  }
  *x = {ax.minimum, ax.maximum};
  *y = {ay.minimum, ay.maximum};
  return fd;
}

// One event within a second: 1, 0 on a time-out or a short read.
int read_event(const char* caller, int fd, struct input_event* ev) {
  fd_set fds;
  FD_ZERO(&fds);
  FD_SET(fd, &fds);
  struct timeval timeout = {EVENT_WAIT_S, 0};
  int ready = select(fd + 1, &fds, nullptr, nullptr, &timeout);
  if (ready <= 0) {
    FACTORY_LOGD_AS(caller, "%s: mmitest wait event timeout\n");
    return 0;
  }
  ssize_t len = read(fd, ev, sizeof *ev);
  if (len != static_cast<ssize_t>(sizeof *ev)) {
    FACTORY_LOGD_AS(caller, "%s: mmitest short event read %zd\n", len);
    return 0;
  }
  return 1;
}

void* tp_thread(void*) {
  touch_axis ax = {0, 0}, ay = {0, 0};
  int fd = open_touch(__func__, &ax, &ay);
  int cur_x = 0, cur_y = 0, last_x = 0, last_y = 0;
  while (fd >= 0 && tp_run) {
    struct input_event ev;
    if (!read_event(__func__, fd, &ev) || ev.type != EV_ABS) continue;
    bool is_x = ev.code == ABS_MT_POSITION_X;
    if (!is_x && ev.code != ABS_MT_POSITION_Y) continue;
    const touch_axis& axis = is_x ? ax : ay;
    int pixels = is_x ? screen_w : screen_h;
    // A value that is no position leaves the point where it was.
    if (!touch_position_valid(ev.value, axis, pixels)) continue;
    // In 64 bits: value * pixels does not fit an int for a large axis.
    (is_x ? cur_x : cur_y) = static_cast<int>(int64_t{ev.value} * pixels / axis.max);
    if (last_x != 0 && last_y != 0 && (cur_x != last_x || cur_y != last_y)) {
      FACTORY_LOGD("%s: current loction:(%d,%d)\n", cur_x, cur_y);
      ui_set_color(CL_WHITE);
      ui_draw_line_mid(last_x, last_y, cur_x, cur_y);
      area_rectangle_check(cur_x, cur_y);
      gr_flip();
    }
    last_x = cur_x;
    last_y = cur_y;
  }
  push_result(2);  // decides only when nothing ended the wait before
  if (fd >= 0) close(fd);
  return nullptr;
}

}  // namespace

int test_tp_start() {
  screen_w = gr_fb_width();
  screen_h = gr_fb_height();
  rect_w = screen_w / GRID_COLUMNS;
  rect_h = screen_h / GRID_ROWS;
  gr_tp_flag(1);
  ui_fill_locked();
  area_rectangle_init();
  gr_flip();
  tp_run = 1;
  tp_asking = 1;
  ui_verdict_open();
  pthread_t worker;
  bool started = pthread_create(&worker, nullptr, tp_thread, nullptr) == 0;
  if (!started) FACTORY_LOGE("%s: create tp thread failed[%d][%s][%d]\n");
  int key;
  for (;;) {
    key = ui_wait_button(nullptr, nullptr, nullptr);
    if (key == KEY_VOLUMEDOWN || key == KEY_VOLUMEUP || key == KEY_POWER) break;
    // Not an answer: the worker may still decide.
    ui_verdict_open();
  }
  tp_asking = 0;
  tp_run = 0;
  if (started) pthread_join(worker, nullptr);
  ui_clear_key_queue();
  if (key == KEY_POWER) save_result(CASE_TP, RESULT_FAIL);
  if (key == KEY_VOLUMEDOWN) save_result(CASE_TP, RESULT_PASS);
  gr_tp_flag(0);
  usleep(TP_END_US);
  return key;
}

// Multi-touch.

namespace {

struct mt_point {
  int x, y, state, id;
};

mt_point point_a, point_b, last_a, last_b, pending;
int mt_slot;     // 0 none yet, 1 A, 2 B
int mt_frame;    // points reported in this frame (type A)
int mt_max;      // the largest distance seen
int mt_shrink;   // how far the fingers must come together at least
int mt_r;        // half-size of a box
int mt_pass;
int mt_top;      // boxes stay below the title and one text row
int mt_faulty;   // a value of this frame was no position
float ratio_x = 1.0f, ratio_y = 1.0f;
touch_axis mt_axis_x, mt_axis_y;

const mt_point kNoPoint = {-1, -1, -1, -1};

void fill_box(int cx, int cy) {
  if (cx < 1 || cy < 1) return;
  int x1 = cx - mt_r < 0 ? 0 : cx - mt_r;
  int y1 = cy - mt_r < mt_top ? mt_top : cy - mt_r;
  int x2 = cx + mt_r > screen_w ? screen_w : cx + mt_r;
  int y2 = cy + mt_r > screen_h ? screen_h : cy + mt_r;
  if (x1 < x2 && y1 < y2) gr_fill(x1, y1, x2, y2);
}

// A point with one coordinate only keeps the other from before.
void complete_point(mt_point* p, const mt_point* last) {
  if (p->x >= 1 && p->y < 0) p->y = last->y;
  if (p->x < 0 && p->y >= 1) p->x = last->x;
}

void show_box() {
  complete_point(&point_a, &last_a);
  complete_point(&point_b, &last_b);
  ui_set_color(CL_SCREEN_BG);
  fill_box(last_a.x, last_a.y);
  fill_box(last_b.x, last_b.y);
  if (mt_pass) {
    ui_set_color(CL_GREEN);
    ui_show_text(3, 0, "PASS");
  } else {
    ui_set_color(CL_YELLOW);
  }
  fill_box(point_a.x, point_a.y);
  fill_box(point_b.x, point_b.y);
  gr_flip();
}

void show_tips() {
  ui_fill_locked();
  ui_show_title("> Test Multi TP");
  ui_set_color(CL_GREEN);
  ui_show_text(2, 0, "Narrow the Colors, Please!");
  last_a = {screen_w - screen_h / 8, screen_h / 4, -1, -1};
  last_b = {screen_h / 8, screen_h - screen_h / 8, -1, -1};
  ui_set_color(CL_YELLOW);
  fill_box(last_a.x, last_a.y);
  fill_box(last_b.x, last_b.y);
  gr_flip();
}

int distance() {
  double dx = static_cast<double>(point_a.x) - point_b.x;
  double dy = static_cast<double>(point_a.y) - point_b.y;
  return static_cast<int>(sqrt(dx * dx + dy * dy));
}

// Whether the fingers came together far enough: by at least max / part and
// the shrink threshold.
bool pinched(int d, int part) {
  FACTORY_LOGD("%s: mmitest distance %d, max %d\n", d, mt_max);
  if (d > mt_max) {
    mt_max = d;
    return false;
  }
  // Without a screen the shrink threshold is 0, and fingers that have no
  // position are 0 apart: held still, they are no pinch.
  return mt_shrink > 0 && mt_max - d >= mt_max / part && mt_max - d >= mt_shrink;
}

// The screen pixel of a position event, scaled by the ratio of its axis;
// false, and the frame marked, when its value is no position.
bool mt_position(const struct input_event* ev, int* pixel) {
  bool is_x = ev->code == ABS_MT_POSITION_X;
  if (!touch_position_valid(ev->value, is_x ? mt_axis_x : mt_axis_y,
                            is_x ? screen_w : screen_h)) {
    mt_faulty = 1;
    return false;
  }
  *pixel = static_cast<int>((is_x ? ratio_x : ratio_y) * ev->value);
  return true;
}

void pinch_passed() {
  mt_pass = 1;
  tp_run = 0;
  FACTORY_LOGD("%s: multi_touch successfull\n");
}

void multitouch_handle_event_typeA(const struct input_event* ev) {
  if (ev->type == EV_ABS && (ev->code == ABS_MT_POSITION_X || ev->code == ABS_MT_POSITION_Y)) {
    int pixel;
    if (!mt_position(ev, &pixel)) return;
    (ev->code == ABS_MT_POSITION_X ? pending.x : pending.y) = pixel;
    pending.state = POINT_VALID;
  } else if (ev->type == EV_SYN && ev->code == SYN_MT_REPORT) {
    if (mt_frame == 0) {
      point_a = pending;
    } else if (mt_frame == 1) {
      point_b = pending;
    } else {
      FACTORY_LOGD("%s: data error !\n");
    }
    ++mt_frame;
    pending = kNoPoint;
  } else if (ev->type == EV_SYN && ev->code == SYN_REPORT) {
    if (mt_frame != 2) {
      point_a = kNoPoint;
      point_b = kNoPoint;
      mt_max = 0;
    } else {
      if (!mt_faulty && point_a.state == POINT_VALID && point_b.state == POINT_VALID &&
          pinched(distance(), 2)) {
        pinch_passed();
      }
      show_box();
      last_a = point_a;
      last_b = point_b;
    }
    mt_frame = 0;
    mt_faulty = 0;
  }
}

mt_point* selected_point() { return mt_slot == 2 ? &point_b : &point_a; }

void multitouch_handle_event_typeB(const struct input_event* ev) {
  if (ev->type == EV_ABS) {
    switch (ev->code) {
      case ABS_MT_SLOT:
        if (ev->value == 1) {
          mt_slot = 2;
          point_b.id = 1;
        } else if (ev->value == 0) {
          mt_slot = 1;
          point_a.id = 0;
        }
        break;
      case ABS_MT_POSITION_X:
      case ABS_MT_POSITION_Y: {
        int pixel;
        if (!mt_position(ev, &pixel)) break;
        if (mt_slot == 0) point_a.id = 0;
        mt_point* p = selected_point();
        (ev->code == ABS_MT_POSITION_X ? p->x : p->y) = pixel;
        break;
      }
      case ABS_MT_TRACKING_ID:
        if (ev->value < 0) {
          if (mt_slot == 0) FACTORY_LOGD("%s: first point regard as POINT_A\n");
          *selected_point() = kNoPoint;
        }
        break;
      default:
        break;
    }
    return;
  }
  if (ev->type != EV_SYN) return;
  // A frame with a value that is no position measures no distance.
  bool faulty = mt_faulty;
  mt_faulty = 0;
  if (point_a.id < 0 && point_b.id < 0) {
    mt_max = 0;
    mt_slot = 0;
  } else if (point_a.id >= 0 && point_b.id >= 0) {
    if (!faulty && pinched(distance(), 3)) {
      pinch_passed();
      mt_slot = 0;
    }
    show_box();
    last_a = point_a;
    last_b = point_b;
  } else if (point_a.id == 0 && point_b.id == -1) {
    mt_max = 0;
  }
}

int check_driver_type(int fd) {
  unsigned char bits[8] = {0};
  if (ioctl(fd, EVIOCGBIT(EV_ABS, sizeof bits), bits) < 0) return DRIVER_ERROR;
  auto has = [&](int code) { return (bits[code / 8] >> (code % 8)) & 1; };
  if (!has(ABS_MT_POSITION_X) || !has(ABS_MT_POSITION_Y)) return DRIVER_ERROR;
  if (has(ABS_MT_TRACKING_ID) || has(ABS_MT_SLOT)) return DRIVER_TYPE_B;
  return DRIVER_TYPE_A;
}

void* multitouch_thread(void*) {
  int fd = open_touch(__func__, &mt_axis_x, &mt_axis_y);
  if (fd >= 0) {
    point_a = point_b = pending = kNoPoint;
    ratio_x = static_cast<float>(screen_w) / static_cast<float>(mt_axis_x.max);
    ratio_y = static_cast<float>(screen_h) / static_cast<float>(mt_axis_y.max);
    int kind = check_driver_type(fd);
    FACTORY_LOGD("%s: mmitest touch driver type %d\n", kind);
    while (tp_run) {
      struct input_event ev;
      if (!read_event(__func__, fd, &ev)) continue;
      if (kind == DRIVER_TYPE_B) {
        multitouch_handle_event_typeB(&ev);
      } else if (kind == DRIVER_TYPE_A) {
        multitouch_handle_event_typeA(&ev);
      } else {
        kind = check_driver_type(fd);
      }
    }
    close(fd);
  }
  push_result(mt_pass ? 1 : 2);
  return nullptr;
}

}  // namespace

int test_multi_touch_start() {
  mt_pass = 0;
  mt_max = 0;
  mt_slot = 0;
  mt_frame = 0;
  mt_faulty = 0;
  screen_w = gr_fb_width();
  screen_h = gr_fb_height();
  mt_r = screen_h / 20;
  mt_shrink = 2 * mt_r;
  mt_top = title_height + row_height;
  gr_tp_flag(1);
  show_tips();
  tp_run = 1;
  tp_asking = 1;
  ui_verdict_open();
  pthread_t worker;
  bool started = pthread_create(&worker, nullptr, multitouch_thread, nullptr) == 0;
  if (!started) FACTORY_LOGE("%s: create multitouch thread failed[%d][%s][%d]\n");
  int ret = ui_handle_button(nullptr, nullptr, nullptr);
  tp_asking = 0;
  tp_run = 0;
  gr_tp_flag(0);
  if (started) pthread_join(worker, nullptr);
  ui_clear_key_queue();
  save_result(CASE_MULTI_TP, static_cast<char>(ret));
  usleep(MT_END_US);
  return ret;
}
