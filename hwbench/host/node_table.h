// Which descriptors belong to simulated nodes: descriptor -> OpenNode. The fd
// wrappers look every call up here; a descriptor not in the table is the host's own.
#pragma once

#include <memory>

#include "open_node.h"

namespace host {

void RegisterNode(int fd, std::shared_ptr<OpenNode> node);
// The node of `fd`, or null.
std::shared_ptr<OpenNode> FindNode(int fd);
// Removes and returns the node of `fd` (before the descriptor is closed).
std::shared_ptr<OpenNode> ReleaseNode(int fd);

}  // namespace host
