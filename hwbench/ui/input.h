// The input thread of hwbench: events of every input device become key codes in
// the key queue (key_queue.h). Keys and the trackball queue directly; a touch
// screen's release becomes the key of the virtual key it ended on (menu rows,
// buttons and the board's own virtual keys).
#pragma once

#include <linux/input.h>
#include <stdbool.h>

#include "display/ev_state.h"

// One key a touch can end on: a rectangle around its centre.
#define VIRTUAL_KEY_MAX 32
struct virtual_key {
  int code;
  int centre_x;
  int centre_y;
  int width;
  int height;
};

// What the input thread knows of one input device.
struct touch_device {
  int fd;
  bool probed;        // ranges read (at its first event)
  bool touch_screen;  // both multi-touch position ranges are not empty
  int x_min, x_max, y_min, y_max;
  int x, y;              // current position in screen pixels
  int start_x, start_y;  // where the touch began
  bool x_seen, y_seen;   // a position came in this frame
  int slot;
  int first_slot;  // the slot of the touch's first contact; -1 while no touch goes on
  int tracking_id;
  int contacts;
  bool tracking;   // reports tracking ids
  bool released;   // the first slot reported tracking id -1
  bool touching;
  bool started;
  bool framed;     // reports contacts framed by SYN_MT_REPORT
  virtual_key keys[VIRTUAL_KEY_MAX];
  int key_count;
};

// One record per device the poller opened.
extern touch_device touch_devices[EV_MAX_DEVICES];
extern int touch_device_count;
// The last value of every key code.
extern int key_state[KEY_CNT];

void input_thread_start(void);
// Turns a touch release of device `fd` into a key event in place; other events
// stay as they are.
void touch_handle_input(int fd, struct input_event* ev);
