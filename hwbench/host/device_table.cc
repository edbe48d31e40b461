#include "device_table.h"

#include <unistd.h>

#include <cerrno>

#include "adf_device.h"
#include "fm_device.h"
#include "framebuffer_device.h"
#include "input_device.h"
#include "real_libc.h"
#include "root_path.h"
#include "scripted_node.h"

namespace host {
namespace {

const SimulatedDevice kDevices[] = {
    {"/dev/input/event", OpenInputDevice},
    {"/dev/graphics/fb0", OpenFramebufferDevice},
    {"/dev/adf", OpenAdfNode},
    {"/dev/fm", OpenFmDevice},
};

}  // namespace

const SimulatedDevice* FindSimulatedDevice(std::string_view program_path) {
  for (const SimulatedDevice& device : kDevices) {
    if (program_path.substr(0, std::string_view(device.path_prefix).size()) ==
        device.path_prefix) {
      return &device;
    }
  }
  return nullptr;
}

bool IsSimulatedPath(const char* program_path) {
  return FindSimulatedDevice(program_path) != nullptr || IsScriptedNode(program_path);
}

int OpenProgramPath(const char* program_path, int flags, mode_t mode) {
  std::string host_path = MapPath(program_path);
  if (const SimulatedDevice* device = FindSimulatedDevice(program_path)) {
    if (__real_access(host_path.c_str(), F_OK) != 0) {
      errno = ENOENT;
      return -1;
    }
    return device->open(program_path, host_path, flags, mode);
  }
  if (IsScriptedNode(program_path)) return OpenScriptedNode(program_path, host_path, flags, mode);
  return __real_open(host_path.c_str(), flags, mode);
}

}  // namespace host
