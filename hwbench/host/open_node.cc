/*
 * Fails an ioctl with ENOTTY unless a node overrides the method.
 */
#include "open_node.h"

#include <cerrno>

namespace host {

int OpenNode::Ioctl(int, unsigned long, void*) {
  errno = ENOTTY;
  return -1;
}

}  // namespace host
