// The input thread: keys, trackball and touches into the key queue.
#include "ui/input.h"

#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>

#include "common/factory_log.h"
#include "config/parse_config.h"
#include "display/events.h"
#include "display/graphics.h"
#include "ui/key_queue.h"
#include "ui/ui.h"

// Turns raw input events into key codes, one event at a time on a single detached thread. Each
// event goes first through touch_handle_input, which may rewrite the report that ends a touch into
// a key event, and then through dispatch_event, which updates key_state and queues keys. A device
// is probed once, at its first event, and a touch screen gets its key rectangles then, so the
// screen size and menu layout must be settled by that time.
touch_device touch_devices[EV_MAX_DEVICES];
int touch_device_count;
int key_state[KEY_CNT];

namespace {

// Trackball motion beyond this many steps queues up or down.
const int kTrackballSteps = 3;
const int kDeviceNameSize = 256;
const char kVirtualKeysPrefix[] = "/sys/board_properties/virtualkeys.";
const int kVirtualKeyFileLines = 32;
const int kVirtualKeyLineSize = 1280;
// Each key is six tokens: "0x01", code, centre x, centre y, width, height.
const char kVirtualKeyMark[] = "0x01";
const int kVirtualKeyTokens = 6;

int trackball_sum;

// Records are never removed. With the table full this returns null and the caller leaves the event
// as it is, so plain keys of such a device still queue.
touch_device* device_of(int fd) {
  for (int i = 0; i < touch_device_count; i++) {
    if (touch_devices[i].fd == fd) return &touch_devices[i];
  }
  if (touch_device_count >= EV_MAX_DEVICES) return nullptr;
  touch_device* dev = &touch_devices[touch_device_count++];
  memset(dev, 0, sizeof(*dev));
  dev->fd = fd;
  dev->first_slot = -1;
  return dev;
}

// Adds the keys of one line of six-token groups; groups not marked "0x01" are
// skipped.
void add_virtual_keys(touch_device* dev, char* line) {
  char* save = nullptr;
  char* token = strtok_r(line, ":", &save);
  while (token != nullptr && dev->key_count < VIRTUAL_KEY_MAX) {
    char* group[kVirtualKeyTokens];
    int n = 0;
    for (; n < kVirtualKeyTokens && token != nullptr; n++) {
      group[n] = token;
      token = strtok_r(nullptr, ":", &save);
    }
    if (n < kVirtualKeyTokens) return;
    // All six tokens are consumed by now, so 0x02:1:2:3:4:5:0x01:139:300:50:200:100 skips the
    // first group and adds code 139 centred on 300,50.
    if (strcmp(group[0], kVirtualKeyMark) != 0) continue;
    virtual_key* key = &dev->keys[dev->key_count++];
    key->code = atoi(group[1]);
    key->centre_x = atoi(group[2]);
    key->centre_y = atoi(group[3]);
    key->width = atoi(group[4]);
    key->height = atoi(group[5]);
  }
}

// The board's own virtual keys, from the file named after the device.
void add_board_virtual_keys(touch_device* dev) {
  char name[kDeviceNameSize] = "unknown";
  if (ioctl(dev->fd, EVIOCGNAME(sizeof(name) - 1), name) < 1) {
    FACTORY_LOGE("%s: [Touch] Could not find virtual keys device name[%d][%s][%d]\n");
    return;
  }
  name[sizeof(name) - 1] = '\0';
  // The name becomes part of a path: it must stay one file name.
  if (strchr(name, '/') != nullptr) {
    FACTORY_LOGD("%s: [Touch] virtual keys device name refused: %s\n", name);
    return;
  }
  char path[sizeof(kVirtualKeysPrefix) + kDeviceNameSize];
  snprintf(path, sizeof(path), "%s%s", kVirtualKeysPrefix, name);
  FILE* fp = fopen(path, "r");
  if (fp == nullptr) {
    FACTORY_LOGE("%s: [Touch] Could not open virtual keys file[%d][%s][%d]\n");
    return;
  }
  char line[kVirtualKeyLineSize];
  for (int lines = 0; lines < kVirtualKeyFileLines && fgets(line, sizeof(line), fp) != nullptr;
       lines++) {
    if (line[0] == '#') continue;
    line[strcspn(line, "\n")] = '\0';
    add_virtual_keys(dev, line);
  }
  fclose(fp);
}

// The buttons, then the menu rows of a page, as one line of key groups.
void add_screen_virtual_keys(touch_device* dev) {
  // On a 720 x 1440 screen with 144-pixel buttons, button_y is 1440 - 72 = 1368. With a 118-pixel
  // title and 79-pixel rows, k = 3 is centred on 118 + 237 + 39 = 394 and sends code 4.
  int width = gr_fb_width();
  int height = gr_fb_height();
  int button_y = height - button_height / 2;
  char line[kVirtualKeyLineSize];
  int len = snprintf(line, sizeof(line),
                     "0x01:%d:%d:%d:%d:%d:0x01:%d:%d:%d:%d:%d:0x01:%d:%d:%d:%d:%d", VIR_PASS,
                     button_width / 2, button_y, button_width, button_height, VIR_FAIL,
                     width - button_width / 2, button_y, button_width, button_height,
                     VIR_NEXT_PAGE, width / 2, button_y, button_width, button_height);
  // snprintf returns the length it wanted, so len can pass the buffer size; this test stops before
  // the remaining size would wrap around.
  for (int k = 0; k < max_items && len < static_cast<int>(sizeof(line)); k++) {
    len += snprintf(line + len, sizeof(line) - len, ":0x01:%d:%d:%d:%d:%d", k + 1, width / 2,
                    title_height + k * item_height + item_height / 2, width, item_height);
  }
  add_virtual_keys(dev, line);
}

void probe_device(touch_device* dev) {
  dev->probed = true;
  input_absinfo info;
  // If the query fails, the zeroed limits stay equal and the device does not count as a touch
  // screen.
  if (ioctl(dev->fd, EVIOCGABS(ABS_MT_POSITION_X), &info) == 0) {
    dev->x_min = info.minimum;
    dev->x_max = info.maximum;
  }
  if (ioctl(dev->fd, EVIOCGABS(ABS_MT_POSITION_Y), &info) == 0) {
    dev->y_min = info.minimum;
    dev->y_max = info.maximum;
  }
  dev->touch_screen = dev->x_max != dev->x_min && dev->y_max != dev->y_min;
  if (!dev->touch_screen) return;
  // The board's keys come first: they win where rectangles overlap.
  if (config_has_menu_key()) add_board_virtual_keys(dev);
  add_screen_virtual_keys(dev);
}

const virtual_key* key_at(const touch_device* dev, int x, int y) {
  // Distances in 64 bits: a position far off the screen must not wrap onto a key.
  for (int i = 0; i < dev->key_count; i++) {
    const virtual_key* key = &dev->keys[i];
    if (llabs(int64_t{x} - key->centre_x) < key->width / 2 &&
        llabs(int64_t{y} - key->centre_y) < key->height / 2) {
      return key;
    }
  }
  return nullptr;
}

// An axis value in screen pixels. In 64 bits, so that a value beyond the axis
// lands beyond the screen instead of wrapping onto it; not held at the edge,
// where the buttons are. What does not fit an int stays as far out as an int goes.
int touch_scale(int value, int pixels, int axis_min, int axis_max) {
  int64_t scaled = int64_t{value} * pixels / (int64_t{axis_max} - axis_min);
  if (scaled > INT_MAX) return INT_MAX;
  if (scaled < INT_MIN) return INT_MIN;
  return static_cast<int>(scaled);
}

void touch_position(touch_device* dev, const input_event* ev) {
  // With tracking ids only the first finger of a touch moves the position (and
  // no finger while no touch goes on); without them only the first contact of
  // each frame.
  bool is_x = ev->code == ABS_MT_POSITION_X;
  if (dev->tracking) {
    if (dev->first_slot < 0 || dev->slot != dev->first_slot) return;
  } else if (is_x ? dev->x_seen : dev->y_seen) {
    return;
  }
  if (is_x) {
    dev->x = touch_scale(ev->value, gr_fb_width(), dev->x_min, dev->x_max);
    dev->x_seen = true;
  } else {
    dev->y = touch_scale(ev->value, gr_fb_height(), dev->y_min, dev->y_max);
    dev->y_seen = true;
  }
  dev->touching = true;
}

void touch_report(touch_device* dev, input_event* ev) {
  if (dev->touching && !dev->started) {
    dev->started = true;
    dev->start_x = dev->x;
    dev->start_y = dev->y;
  }
  bool ended = dev->framed ? dev->touching && !dev->x_seen && !dev->y_seen : dev->released;
  dev->x_seen = dev->y_seen = false;
  if (!ended) return;
  dev->touching = dev->started = dev->released = false;
  dev->contacts = 0;
  // The next touch chooses its own first slot.
  dev->first_slot = -1;
  const virtual_key* key = key_at(dev, dev->x, dev->y);
  if (key != nullptr) {
    ev->type = EV_KEY;
    ev->code = static_cast<__u16>(key->code);
    ev->value = 2;
  }
  // Whatever the touch queued on its way (BTN_TOUCH) goes: only its key stays.
  ui_clear_key_queue();
}

// Queues the keys of one event.
void dispatch_event(const input_event* ev) {
  if (ev->type == EV_KEY && ev->code < KEY_CNT) {
    key_state[ev->code] = ev->value;
    if (ev->value > 0) key_queue_push(ev->code);
  } else if (ev->type == EV_REL && ev->code == REL_Y) {
    // Added in 64 bits: no motion a device reports overflows the sum, which
    // stays within the steps between events.
    int64_t sum = int64_t{trackball_sum} + ev->value;
    if (sum > kTrackballSteps) {
      key_queue_push(KEY_DOWN);
      trackball_sum = 0;
    } else if (sum < -kTrackballSteps) {
      key_queue_push(KEY_UP);
      trackball_sum = 0;
    } else {
      trackball_sum = static_cast<int>(sum);
    }
  }
  if (ev->type != EV_SYN && ev->type != EV_REL) trackball_sum = 0;
}

void* input_thread(void*) {
  for (;;) {
    input_event ev;
    int fd = ev_get(&ev, 0);
    touch_handle_input(fd, &ev);
    dispatch_event(&ev);
  }
  return nullptr;
}

}  // namespace

void touch_handle_input(int fd, struct input_event* ev) {
  touch_device* dev = device_of(fd);
  if (dev == nullptr) return;
  if (!dev->probed) probe_device(dev);
  if (!dev->touch_screen) return;
  if (ev->type == EV_ABS) {
    switch (ev->code) {
      case ABS_MT_TRACKING_ID:
        dev->tracking = true;
        dev->contacts += ev->value >= 0 ? 1 : -1;
        dev->tracking_id = ev->value;
        // The first contact of a touch chooses its first slot: the slot it came
        // in, which a slot event names before it unless the slot is the current
        // one. A finger still down from a touch that ended is no new contact:
        // its moves and its lifting belong to no touch.
        if (ev->value >= 0 && dev->first_slot < 0) dev->first_slot = dev->slot;
        if (dev->first_slot < 0) break;
        dev->touching = true;
        if (ev->value < 0 && dev->slot == dev->first_slot) dev->released = true;
        break;
      case ABS_MT_SLOT:
        dev->slot = ev->value;
        break;
      case ABS_MT_POSITION_X:
      case ABS_MT_POSITION_Y:
        touch_position(dev, ev);
        break;
    }
  } else if (ev->type == EV_SYN && ev->code == SYN_MT_REPORT) {
    dev->framed = true;
  } else if (ev->type == EV_SYN && ev->code == SYN_REPORT) {
    touch_report(dev, ev);
  }
}

void input_thread_start(void) {
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins the thread. If it cannot start, that is only logged and the caller is not told.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (pthread_create(&thread, &attr, input_thread, nullptr) != 0) {
    FACTORY_LOGE("%s: mmitest input thread start failed[%d][%s][%d]\n");
  }
  pthread_attr_destroy(&attr);
}
