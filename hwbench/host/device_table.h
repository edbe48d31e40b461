// The simulated character devices, chosen by the program path that is opened. A
// device exists on a simulated phone when its node is present in the root (the
// harness creates it); opening it gives a descriptor whose calls its OpenNode
// answers. Adding a device: write its open function and add one row in
// device_table.cc.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

struct SimulatedDevice {
  // Program paths that start with this text belong to the device ("/dev/input/event").
  const char* path_prefix;
  // Opens the device at `host_path` and registers the descriptor in the node table;
  // returns the descriptor, or -1 with errno set.
  int (*open)(std::string_view program_path, const std::string& host_path, int flags,
              mode_t mode);
  // Whether opening may create the path (files of a device's file system);
  // otherwise the device exists only when its node is in the root.
  bool may_create = false;
};

// The device whose prefix the path starts with, or null.
const SimulatedDevice* FindSimulatedDevice(std::string_view program_path);

// open() of a program path: a simulated device, a scripted node or a plain file
// under the root.
int OpenProgramPath(const char* program_path, int flags, mode_t mode);

// Whether open() of this path gives a descriptor that the layer answers.
bool IsSimulatedPath(const char* program_path);

}  // namespace host
