// error_stream: builds an error text together with the source position of the
// raising site. Stream the text in with <<, then take FullMessage(), which
// reads "<message><streamed text> [<file>:<line>]".
#ifndef QUOR_CC_ERROR_STREAM_H_
#define QUOR_CC_ERROR_STREAM_H_

#include <cstdint>
#include <sstream>
#include <string>

namespace vantra::quor {

class error_stream : public std::stringstream {
 public:
  // A site that streams all of its text; `line` is a fixed number at the site.
  error_stream(const char* file, int line) : file_(file), line_(line) {}
  // A site with a fixed message, to which more text may be streamed.
  error_stream(const std::string& message, const std::string& file, int line)
      : message_(message), file_(file), line_(line) {}

  // Takes the message and position of `other`; the text already streamed into
  // this stream stays as it is.
  error_stream& operator=(const error_stream& other);

  // The message, the streamed text, then " [file:line]" (":column" before the
  // closing bracket when a column is set).
  std::string FullMessage() const;

 protected:
  std::string message_;
  std::string file_;
  int32_t line_ = 0;
  // 0 means no column.
  int32_t column_ = 0;
};

}  // namespace vantra::quor

#endif  // QUOR_CC_ERROR_STREAM_H_
