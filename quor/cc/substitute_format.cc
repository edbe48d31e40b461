/*
 * Expands a format in one pass from left to right, turning each '$' escape into its text as it is
 * met. The result is built in a local string and handed over only after the whole format has been
 * read, so a fault leaves the caller's string as it was. Inserted text is not scanned again: an
 * argument "$1" stays "$1".
 */
#include "quor/cc/substitute_format.h"

namespace vantra::quor {
namespace {

// Source lines named by the format errors.
constexpr int kDollarAtEndLine = 387;
constexpr int kMissingArgumentLine = 395;
constexpr int kBadEscapeLine = 407;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

MaybeFault ExpandSubstitute(std::string_view format, const std::vector<std::string>& arguments,
                            std::string* result) {
  const std::string whole(format);
  std::string expanded;
  expanded.reserve(format.size());
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '$') {
      expanded.push_back(format[i]);
      continue;
    }
    // Must come before the ++i below, which would otherwise read past the end of the view.
    if (i + 1 == format.size()) {
      return EngineFault{kDollarAtEndLine, "Invalid string substitute format string: " + whole};
    }
    const char next = format[++i];
    if (next == '$') {
      expanded.push_back('$');
    } else if (IsDigit(next)) {
      const size_t index = next - '0';
      // With two arguments the valid indexes are 0 and 1, so "$2" fails.
      if (index >= arguments.size()) {
        return EngineFault{kMissingArgumentLine,
                           "Invalid strings substitute format string: asked for " +
                               std::to_string(index) + ", but only " +
                               std::to_string(arguments.size()) +
                               " were given. Full format string was: " + whole};
      }
      expanded += arguments[index];
    } else {
      return EngineFault{kBadEscapeLine, "Invalid strings substitute format string: " + whole};
    }
  }
  *result = std::move(expanded);
  return std::nullopt;
}

}  // namespace vantra::quor
