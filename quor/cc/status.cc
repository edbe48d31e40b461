/*
 * Builds a failed Status, moving the caller's text into it.
 */
#include "quor/cc/status.h"

#include <utility>

namespace vantra::quor {

Status::Status(int32_t code, std::string message) : code_(code), message_(std::move(message)) {}

}  // namespace vantra::quor
