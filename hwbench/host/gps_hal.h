// The simulated GPS module ("gps"): its device hands out a GPS interface whose
// thread (made through the program's create-thread callback) streams satellite
// reports while the search runs, from the script <root>/.sim/gps.script:
//   AT_MS CN0 CN0 ...   from AT_MS program milliseconds after start, each report
//                       lists these satellites (C/N0 in dB-Hz)
//   AT_MS n=COUNT CN0.. the same, with COUNT as the report's satellite count
// The last line whose time has come is reported once a program second. Knobs in
// phone.conf: gps.interface = missing, gps.init_fails = 1, gps.start_fails = 1.
// Calls are logged to <root>/.sim/gps.log.
#pragma once

#include <hardware/hardware.h>

namespace host {

extern const hw_module_t kSimulatedGpsModule;

}  // namespace host
