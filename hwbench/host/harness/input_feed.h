// Feeds input events into a simulated phone's /dev/input/eventN devices (the
// kernel's struct input_event, written into the device's feed FIFO).
#pragma once

#include "harness/phone_root.h"

namespace harness {

void SendInputEvent(const PhoneRoot& root, int device, int type, int code, int value);
// Press and release, each followed by a synchronisation report.
void PressInputKey(const PhoneRoot& root, int device, int code);
// One finger down at screen pixel (x, y) and up again, in the multi-touch protocol
// the device reports (with or without tracking ids), scaled to its ranges.
void TapInputDevice(const PhoneRoot& root, int device, int x, int y);

}  // namespace harness
