// The Android log of the simulated phone: each message becomes one line
// "<priority letter> <tag>: <text>" appended to <root>/.sim/log.txt.
#include <android/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "root_path.h"
#include "sim_files.h"

namespace {

// The priority is the index into the letters, so ANDROID_LOG_DEBUG (3) gives 'D'. The range check
// keeps other values from reading outside the array.
char PriorityLetter(int prio) {
  static const char kLetters[] = "??VDIWEFS";
  return prio >= 0 && prio <= ANDROID_LOG_SILENT ? kLetters[prio] : '?';
}

// Formats twice, first to measure and then to write. The measuring pass uses a copy because
// vsnprintf consumes its va_list. If measuring fails, the raw format string is returned.
std::string FormatMessage(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return fmt;
  // One extra byte holds the terminator that vsnprintf writes; the resize below drops it again.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, ap);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

// The other log functions end here. Trailing newlines are stripped before one is added, so
// "hi\n\n" still makes a single line.
extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  std::string line;
  line += PriorityLetter(prio);
  line += ' ';
  line += tag ? tag : "";
  line += ": ";
  line += text ? text : "";
  while (!line.empty() && line.back() == '\n') line.pop_back();
  line += '\n';
  return host::AppendHostFile(host::SimPath("log.txt"), line) ? 1 : -1;
}

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  return __android_log_write(prio, tag, FormatMessage(fmt ? fmt : "", ap).c_str());
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int result = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return result;
}

// Never returns. The condition text is used just when there is no format, and the message is
// written before the abort.
extern "C" void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...) {
  std::string text;
  if (fmt != nullptr) {
    va_list ap;
    va_start(ap, fmt);
    text = FormatMessage(fmt, ap);
    va_end(ap);
  } else {
    text = std::string("Assertion failed: ") + (cond ? cond : "");
  }
  __android_log_write(ANDROID_LOG_FATAL, tag, text.c_str());
  std::abort();
}
