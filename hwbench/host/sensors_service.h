// The simulated sensors service's own controls (the program reaches the service
// through sensors/ISensors.h only).
#pragma once

namespace host {

// Forgets the loaded script, the sensors' states and the look-up count, so the
// next getService reads the root again (in-process tests of the layer).
void ResetSensorsService();

}  // namespace host
