/*
 * Routes an opened program path to its simulation. The path is mapped into the root, then looked
 * up by prefix in the device table, then among the scripted nodes, and what is left is opened as a
 * plain file. IsSimulatedPath asks the same two lookups without opening anything.
 */
#include "device_table.h"

#include <unistd.h>

#include <cerrno>

#include "adf_device.h"
#include "audio_pipe.h"
#include "fm_device.h"
#include "framebuffer_device.h"
#include "input_device.h"
#include "real_libc.h"
#include "rt5512_device.h"
#include "root_path.h"
#include "rtc_device.h"
#include "scripted_node.h"
#include "sec_nfc_device.h"
#include "storage_device.h"

namespace host {
namespace {

// The first matching row wins, so a longer prefix must stand before a shorter one that it starts
// with.
const SimulatedDevice kDevices[] = {
    {"/dev/input/event", OpenInputDevice},
    {"/dev/graphics/fb0", OpenFramebufferDevice},
    {"/dev/adf", OpenAdfNode},
    {"/dev/sec-nfc", OpenSecNfcDevice},
    {"/dev/rtc", OpenRtcDevice},
    {"/storage/", OpenStorageFile, true},
    {"/dev/pipe/mmi.audio.ctrl", OpenAudioPipe},
    {"/data/local/media/mmi.audio.ctrl", OpenAudioPipe},
    {"/dev/rt5512", OpenRt5512},
    {"/dev/fm", OpenFmDevice},
};

}  // namespace

const SimulatedDevice* FindSimulatedDevice(std::string_view program_path) {
  for (const SimulatedDevice& device : kDevices) {
    // substr stops at the end of a short path, which then simply compares unequal.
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
    // A missing node gives ENOENT even when the flags ask for creation, unless the row allows it.
    if (!device->may_create && __real_access(host_path.c_str(), F_OK) != 0) {
      errno = ENOENT;
      return -1;
    }
    return device->open(program_path, host_path, flags, mode);
  }
  if (IsScriptedNode(program_path)) return OpenScriptedNode(program_path, host_path, flags, mode);
  return __real_open(host_path.c_str(), flags, mode);
}

}  // namespace host
