/*
 * Plays the touch panel and keys of a simulated phone by writing input_event records into the
 * device's FIFO under the root. The key and touch helpers all end in SendInputEvent, one call per
 * event, and close each frame with SYN_REPORT. Touches follow one of two multitouch protocols,
 * chosen by the device's touch_tracking_ids: numbered slots, or contacts each ended by
 * SYN_MT_REPORT.
 */
#include "harness/input_feed.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <stdexcept>

namespace harness {

void SendInputEvent(const PhoneRoot& root, int device, int type, int code, int value) {
  std::string fifo = root.SimPath("input/event" + std::to_string(device));
  // Read-write, so the open does not wait for the program's feeder to listen.
  int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("no input feed " + fifo);
  input_event event{};
  event.type = static_cast<__u16>(type);
  event.code = static_cast<__u16>(code);
  event.value = value;
  // One record is far below PIPE_BUF, so the write is atomic and events of several writers do not
  // mix. The result is kept so that the descriptor is closed before a failure throws.
  bool ok = write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
  close(fd);
  if (!ok) throw std::runtime_error("input feed write failed");
}

void PressInputKey(const PhoneRoot& root, int device, int code) {
  SendInputEvent(root, device, EV_KEY, code, 1);
  SendInputEvent(root, device, EV_SYN, SYN_REPORT, 0);
  SendInputEvent(root, device, EV_KEY, code, 0);
  SendInputEvent(root, device, EV_SYN, SYN_REPORT, 0);
}

// Takes display pixels and scales them to the panel's own range, multiplying first to keep
// precision: x 360 on a 720 wide display with a touch_x_max of 1440 gives 720. A device index
// outside the description throws.
void TapInputDevice(const PhoneRoot& root, int device, int x, int y) {
  const PhoneDescription& phone = root.description();
  const InputDeviceSpec& spec = phone.inputs.at(static_cast<size_t>(device));
  int device_x = x * spec.touch_x_max / phone.width;
  int device_y = y * spec.touch_y_max / phone.height;
  if (spec.touch_tracking_ids) {
    SendInputEvent(root, device, EV_ABS, ABS_MT_SLOT, 0);
    SendInputEvent(root, device, EV_ABS, ABS_MT_TRACKING_ID, 1);
  }
  SendInputEvent(root, device, EV_ABS, ABS_MT_POSITION_X, device_x);
  SendInputEvent(root, device, EV_ABS, ABS_MT_POSITION_Y, device_y);
  if (!spec.touch_tracking_ids) SendInputEvent(root, device, EV_SYN, SYN_MT_REPORT, 0);
  SendInputEvent(root, device, EV_KEY, BTN_TOUCH, 1);
  SendInputEvent(root, device, EV_SYN, SYN_REPORT, 0);
  if (spec.touch_tracking_ids) {
    // Tracking id -1 lifts the contact in the slot selected above.
    SendInputEvent(root, device, EV_ABS, ABS_MT_TRACKING_ID, -1);
  } else {
    // An SYN_MT_REPORT with no position before it says that no contact is left.
    SendInputEvent(root, device, EV_SYN, SYN_MT_REPORT, 0);
  }
  SendInputEvent(root, device, EV_KEY, BTN_TOUCH, 0);
  SendInputEvent(root, device, EV_SYN, SYN_REPORT, 0);
}

void TouchTwoFingers(const PhoneRoot& root, int device, int ax, int ay, int bx, int by) {
  const PhoneDescription& phone = root.description();
  const InputDeviceSpec& spec = phone.inputs.at(static_cast<size_t>(device));
  auto raw = [&](int x, int y) {
    return std::make_pair(x * spec.touch_x_max / phone.width, y * spec.touch_y_max / phone.height);
  };
  std::vector<std::pair<int, int>> fingers = {raw(ax, ay)};
  // A negative bx means one finger only.
  if (bx >= 0) fingers.push_back(raw(bx, by));
  TouchRawFingers(root, device, fingers);
}

void TouchRawFingers(const PhoneRoot& root, int device,
                     const std::vector<std::pair<int, int>>& fingers) {
  const InputDeviceSpec& spec = root.description().inputs.at(static_cast<size_t>(device));
  bool slots = spec.touch_tracking_ids;
  // A finger's place in the list is its slot number, so callers that keep the order move the same
  // contacts from frame to frame. All fingers share the one SYN_REPORT after the loop and so count
  // as simultaneous.
  for (size_t slot = 0; slot < fingers.size(); ++slot) {
    if (slots) SendInputEvent(root, device, EV_ABS, ABS_MT_SLOT, static_cast<int>(slot));
    SendInputEvent(root, device, EV_ABS, ABS_MT_POSITION_X, fingers[slot].first);
    SendInputEvent(root, device, EV_ABS, ABS_MT_POSITION_Y, fingers[slot].second);
    if (!slots) SendInputEvent(root, device, EV_SYN, SYN_MT_REPORT, 0);
  }
  SendInputEvent(root, device, EV_SYN, SYN_REPORT, 0);
}

}  // namespace harness
