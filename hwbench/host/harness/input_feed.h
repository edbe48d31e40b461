// Feeds input events into a simulated phone's /dev/input/eventN devices (the
// kernel's struct input_event, written into the device's feed FIFO).
#pragma once

#include <utility>
#include <vector>

#include "harness/phone_root.h"

namespace harness {

void SendInputEvent(const PhoneRoot& root, int device, int type, int code, int value);
// Press and release, each followed by a synchronisation report.
void PressInputKey(const PhoneRoot& root, int device, int code);
// One finger down at screen pixel (x, y) and up again, in the multi-touch protocol
// the device reports (with or without tracking ids), scaled to its ranges.
void TapInputDevice(const PhoneRoot& root, int device, int x, int y);
// One report of two fingers at screen pixels (ax, ay) and (bx, by), or of the
// first one alone when bx is negative, in the device's multi-touch protocol
// (slots, or one report per finger), scaled to its ranges. The fingers stay down.
void TouchTwoFingers(const PhoneRoot& root, int device, int ax, int ay, int bx, int by);
// One report of fingers at raw device positions (x, y), taken as they are (a
// faulty panel's values too), in the device's multi-touch protocol, slot or
// report i for finger i. The fingers stay down.
void TouchRawFingers(const PhoneRoot& root, int device,
                     const std::vector<std::pair<int, int>>& fingers);

}  // namespace harness
