// Log messages of the base library: a LogMessage collects text through a stream
// and, when destroyed, writes "basename:line text" to the Android log (tag
// "native") and a copy to standard error; FATAL then aborts the process.
//
//   base_logging::LogMessage(kFile, kLine, base_logging::WARNING) << "text " << value;
#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <cstdint>
#include <ctime>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "absl/base/log_severity.h"
#include "absl/time/time.h"

namespace base_logging {

enum LogSeverity : int32_t { INFO = 0, WARNING = 1, ERROR = 2, FATAL = 3 };

// "INFO", "WARNING", "ERROR", "FATAL", or "UNKNOWN" for any other value.
const char* SeverityName(int32_t severity);

// Below INFO gives INFO, above FATAL gives ERROR.
int32_t ClampSeverity(int32_t severity);

// The Android log priority of a message: WARNING 5, ERROR 6, FATAL 7; anything
// else 4, or 3 for verbosity 1 and 2 for higher verbosities.
int AndroidLogPriority(int32_t severity, int32_t verbosity);

inline constexpr char kAndroidLogTag[] = "native";

// Metadata of one message.
struct LogMessageData {
  const char* file;
  const char* basename;
  int32_t line;
  int32_t severity;
  absl::Time timestamp;
  struct tm local_time;
  std::string_view message;
  int32_t verbosity;
};

class LogMessage {
 public:
  LogMessage(const char* file, int line, int32_t severity);
  // A FATAL message reading "Check failed: <condition> ...".
  LogMessage(const char* file, int line, const std::string& condition);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  // Flushes; aborts for FATAL; restores the caller's errno.
  ~LogMessage();

  std::ostream& stream() { return stream_; }

  template <typename T>
  LogMessage& operator<<(const T& value) {
    stream_ << value;
    return *this;
  }
  LogMessage& operator<<(const char* text);
  LogMessage& operator<<(char* text) { return *this << static_cast<const char*>(text); }

  // Flushes and aborts whatever the severity.
  [[noreturn]] void FlushAndAbort();

 private:
  // Appends everything written to the stream to the owner's text.
  class MessageStreamBuffer : public std::streambuf {
   public:
    explicit MessageStreamBuffer(std::string* message) : message_(message) {}

   protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type overflow(int_type c) override;

   private:
    std::string* message_;
  };

  friend void InternalLogToLogMessage(absl::LogSeverity severity, const char* file, int line,
                                      const std::string& message);
  void SetSourcePosition(const char* file, int line);
  void Flush();

  int saved_errno_;
  std::unique_ptr<LogMessageData> data_;
  std::string message_;
  MessageStreamBuffer buffer_;
  std::ostream stream_;
};

// "<expression> (<a> vs. <b>)", values written by a fresh string stream.
template <typename A, typename B>
std::unique_ptr<std::string> MakeCheckOpString(const A& a, const B& b, const char* expression) {
  std::ostringstream text;
  text << expression << " (" << a << " vs. " << b << ")";
  return std::make_unique<std::string>(text.str());
}

// Null when a equals b, else the text of MakeCheckOpString.
template <typename A, typename B>
std::unique_ptr<std::string> CheckEqImpl(const A& a, const B& b, const char* expression) {
  if (a == b) return nullptr;
  return MakeCheckOpString(a, b, expression);
}

// Abseil's internal log function: the message shows Abseil's source position.
void InternalLogToLogMessage(absl::LogSeverity severity, const char* file, int line,
                             const std::string& message);

// Abseil's raw-log prefix hook: appends
// "<S><month><day> <hh>:<mm>:<ss>.<usec> <tid> <basename>:<line>] RAW: ".
bool RawLogPrefix(absl::LogSeverity severity, const char* file, int line, char** buffer,
                  int* size);

// Abseil's raw-log abort hook: dumps the stack to standard error and aborts.
[[noreturn]] void RawLogAbort(const char* file, int line, const char* buffer_start,
                              const char* prefix_end, const char* buffer_end);

// Installs the three hooks above into Abseil's raw-logging layer.
void InstallLogHooks();

}  // namespace base_logging

#endif  // BASE_LOGGING_H_
