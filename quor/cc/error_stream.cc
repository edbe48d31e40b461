/*
 * Copies an error's message and position, and formats them together with the streamed text.
 */
#include "quor/cc/error_stream.h"

namespace vantra::quor {

error_stream& error_stream::operator=(const error_stream& other) {
  if (this != &other) {
    // The stringstream base has no copy assignment, so only these members are taken over.
    message_ = other.message_;
    file_ = other.file_;
    line_ = other.line_;
    column_ = other.column_;
  }
  return *this;
}

std::string error_stream::FullMessage() const {
  std::string text = message_;
  text += str();
  text += " [";
  text += file_;
  text += ":";
  text += std::to_string(line_);
  if (column_ >= 1) {
    text += ":";
    text += std::to_string(column_);
  }
  text += "]";
  return text;
}

}  // namespace vantra::quor
