// Log messages, check texts and the raw-logging hooks of the base library.
#include "base/logging.h"

#include <android/log.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "absl/time/clock.h"
#include "base/absl_internal.h"

namespace base_logging {
namespace {

// Source position of the message that carries an Abseil internal message until
// Abseil's own position replaces it.
constexpr char kInternalLogFile[] = "base/logging";
constexpr int kInternalLogLine = 1957;

constexpr char kTerminatingText[] = "terminating.\n";

// Returns a pointer into path, not a copy, so the result is valid only as long as path is. For
// "a/b\c.cc" it gives "b\c.cc", or "c.cc" with backslash_too; a path ending in a separator gives
// an empty string.
const char* BasenameOf(const char* path, bool backslash_too) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || (backslash_too && *p == '\\')) base = p + 1;
  }
  return base;
}

}  // namespace

const char* SeverityName(int32_t severity) {
  switch (severity) {
    case INFO: return "INFO";
    case WARNING: return "WARNING";
    case ERROR: return "ERROR";
    case FATAL: return "FATAL";
    default: return "UNKNOWN";
  }
}

int32_t ClampSeverity(int32_t severity) {
  if (severity < INFO) return INFO;
  // Too high a value becomes ERROR and not FATAL, so an out-of-range severity can't make the
  // destructor abort.
  if (severity > FATAL) return ERROR;
  return severity;
}

int AndroidLogPriority(int32_t severity, int32_t verbosity) {
  switch (severity) {
    case WARNING: return ANDROID_LOG_WARN;
    case ERROR: return ANDROID_LOG_ERROR;
    case FATAL: return ANDROID_LOG_FATAL;
    default:
      // Verbosity counts only for severities not handled above; 0 and negative values fall through
      // to the info priority.
      if (verbosity == 1) return ANDROID_LOG_DEBUG;
      if (verbosity > 1) return ANDROID_LOG_VERBOSE;
      return ANDROID_LOG_INFO;
  }
}

std::streamsize LogMessage::MessageStreamBuffer::xsputn(const char* text,
                                                        std::streamsize count) {
  message_->append(text, static_cast<size_t>(count));
  return count;
}

// The buffer never sets up a put area, so single characters arrive here one at a time. Any result
// other than eof means success, hence 1 even when c itself is eof.
LogMessage::MessageStreamBuffer::int_type LogMessage::MessageStreamBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    message_->push_back(traits_type::to_char_type(c));
  }
  return 1;
}

// Members are initialised in declaration order: errno is saved before the allocation can change
// it, and message_ exists before buffer_ and stream_, which write into it.
LogMessage::LogMessage(const char* file, int line, int32_t severity)
    : saved_errno_(errno),
      data_(new LogMessageData{}),
      buffer_(&message_),
      stream_(&buffer_) {
  stream_.setf(std::ios_base::showbase);
  data_->file = file;
  data_->basename = BasenameOf(file, /*backslash_too=*/false);
  data_->line = line;
  data_->severity = ClampSeverity(severity);
  data_->timestamp = absl::Now();
  time_t seconds = absl::ToTimeT(data_->timestamp);
  localtime_r(&seconds, &data_->local_time);
  // With -1 neither verbosity case of AndroidLogPriority applies, so an INFO message gets the info
  // priority.
  data_->verbosity = -1;
}

LogMessage::LogMessage(const char* file, int line, const std::string& condition)
    : LogMessage(file, line, FATAL) {
  stream_ << "Check failed: " << condition << " ";
}

// The text has to be flushed before the abort or it would be lost. errno is restored last because
// writing the log can change it.
LogMessage::~LogMessage() {
  Flush();
  if (data_->severity == FATAL) abort();
  errno = saved_errno_;
}

LogMessage& LogMessage::operator<<(const char* text) {
  // Streaming a null char pointer is undefined behaviour, so a placeholder is written in its
  // place.
  stream_ << (text == nullptr ? "(null)" : text);
  return *this;
}

// The abort comes before the destructor can run, so the message is written only once.
void LogMessage::FlushAndAbort() {
  Flush();
  abort();
}

// data_ keeps the pointer and a basename inside it, so file must stay valid until the message is
// flushed.
void LogMessage::SetSourcePosition(const char* file, int line) {
  data_->file = file;
  data_->basename = BasenameOf(file, /*backslash_too=*/false);
  data_->line = line;
}

void LogMessage::Flush() {
  // The view is taken only now because appending to message_ may reallocate its storage.
  data_->message = message_;
  std::string line = std::string(data_->basename) + ":" + std::to_string(data_->line) + " " +
                     std::string(data_->message) + "\n";
  __android_log_write(AndroidLogPriority(data_->severity, data_->verbosity), kAndroidLogTag,
                      line.c_str());
  fprintf(stderr, "%s : %s", kAndroidLogTag, line.c_str());
  if (data_->severity == FATAL) {
    __android_log_write(ANDROID_LOG_FATAL, kAndroidLogTag, kTerminatingText);
  }
}

void InternalLogToLogMessage(absl::LogSeverity severity, const char* file, int line,
                             const std::string& message) {
  // The cast works because Abseil numbers its severities 0 to 3 in the same order. The message is
  // written when log goes out of scope, after the position and text are set; a fatal one aborts
  // there.
  LogMessage log(kInternalLogFile, kInternalLogLine, static_cast<int32_t>(severity));
  log.SetSourcePosition(file, line);
  log << message;
}

bool RawLogPrefix(absl::LogSeverity severity, const char* file, int line, char** buffer,
                  int* size) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  // Raw messages are written without a time zone: the month, day, hour and minute
  // fields stay zero and the seconds field carries the seconds since 1970.
  struct tm fields {};
  const long long seconds = static_cast<long long>(now.tv_sec);
  int written = snprintf(*buffer, static_cast<size_t>(*size),
                         "%c%02d%02d %02d:%02d:%02lld.%06ld %7u %s:%d] RAW: ",
                         SeverityName(static_cast<int32_t>(severity))[0], fields.tm_mon,
                         fields.tm_mday, fields.tm_hour, fields.tm_min, seconds,
                         static_cast<long>(now.tv_usec), static_cast<unsigned>(gettid()),
                         BasenameOf(file, /*backslash_too=*/true), line);
  // snprintf returns the length the whole prefix needs, so the position moves only if it fitted
  // with its terminator. With 100 bytes left and 60 written, 40 remain and the buffer starts 60
  // further on; on truncation or error both stay unchanged.
  if (written >= 0 && written < *size) {
    *size -= written;
    *buffer += written;
  }
  // True tells Abseil to go on and log the message, so this hook filters nothing out.
  return true;
}

void RawLogAbort(const char*, int, const char*, const char*, const char*) {
  base::WriteStackTraceToStderr();
  abort();
}

void InstallLogHooks() {
  base::InstallInternalLogFunction(&InternalLogToLogMessage);
  base::InstallRawLogHooks(&RawLogPrefix, &RawLogAbort);
}

}  // namespace base_logging
