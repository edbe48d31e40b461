// Legacy hardware modules of the simulated phone. Each simulated HAL is one row of
// kModules (its id and its hw_module_t); a root can hide a module with the
// phone.conf line "hal.<id>.missing = 1".
#include <hardware/hardware.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bluetooth_hal.h"
#include "gps_hal.h"
#include "phone_config.h"

extern const hw_module_t kSimulatedNfcModule;  // nfc_nci_module.cc

namespace {

struct HalModule {
  const char* id;
  const hw_module_t* module;
};

// Simulated HALs are added here as the tests that use them arrive.
const HalModule kModules[] = {
    {"", nullptr},
    {"nfc_nci", &kSimulatedNfcModule},
    {"gps", &host::kSimulatedGpsModule},
    {"bluetooth", &host::kSimulatedBluetoothModule},
};

}  // namespace

extern "C" int hw_get_module(const char* id, const hw_module_t** module) {
  if (id == nullptr || module == nullptr) return -EINVAL;
  host::PhoneConfig config = host::PhoneConfig::Load();
  if (config.GetInt(std::string("hal.") + id + ".missing", 0) != 0) return -ENOENT;
  for (const HalModule& row : kModules) {
    if (row.module != nullptr && std::strcmp(row.id, id) == 0) {
      *module = row.module;
      return 0;
    }
  }
  return -ENOENT;
}
