// The simulated Bluetooth module ("bluetooth"): its interface runs the caller's
// callbacks on a thread of its own, as a stack does. Enabling arms a wake alarm
// through the caller's callouts; when it fires the adapter comes up. Discovery
// reports every device listed in <root>/.sim/bt_devices (one per line,
// "AA:BB:CC:DD:EE:FF<TAB>name", duplicates reported again; an address with fewer
// than six bytes is reported with that length) in one burst, then stops when it
// is cancelled, when the adapter goes off, or after bt.inquiry_ms.
// Knobs in phone.conf: hal.bluetooth.missing = 1, bt.enable_fails = 1,
// bt.adapter = never (enabling never brings the adapter up), bt.enable_ms (the
// delay before it comes up, default 200), bt.inquiry_ms (default 30000),
// bt.alarm_repeat_ms (each wake alarm sets the next one this long after it,
// from its callback, while the stack runs; default 0, none). Calls are logged
// to <root>/.sim/bluetooth.log, and so is a wake alarm that runs after the
// cleanup ("wake alarm after cleanup") or a cleanup that meets one ("cleanup
// while a wake alarm runs").
#pragma once

#include <hardware/hardware.h>

namespace host {

extern const hw_module_t kSimulatedBluetoothModule;

}  // namespace host
