// Substitute format expansion: arguments, "$$", single-digit references and
// the three format errors with their texts.
#include "quor/cc/substitute_format.h"

#include <gtest/gtest.h>

namespace vantra::quor {
namespace {

// A reference takes one digit, so "$12" is argument 1 followed by a literal 2. In "$$$0" the first
// two signs yield one dollar sign and "$0" then yields 5. Unused arguments are no error.
TEST(SubstituteFormatTest, Expands) {
  const struct {
    std::string format;
    std::vector<std::string> arguments;
    std::string expected;
  } kCases[] = {
      {"$0-$1", {"x", "7"}, "x-7"},
      {"cost: $$$0", {"5"}, "cost: $5"},
      {"$12", {"a", "b"}, "b2"},
      {"$0$0", {"ab"}, "abab"},
      {"", {}, ""},
      {"no references", {"unused"}, "no references"},
      {"$9", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
  };
  for (const auto& c : kCases) {
    // The old content proves that the result is replaced, not appended to, even when the expansion
    // is empty.
    std::string result = "stale";
    EXPECT_FALSE(ExpandSubstitute(c.format, c.arguments, &result)) << c.format;
    EXPECT_EQ(result, c.expected);
  }
}

// With two arguments the valid references are 0 and 1, so "$2" is the first one out of range. The
// expected line tells which check reported the fault.
TEST(SubstituteFormatTest, FormatErrors) {
  const struct {
    std::string format;
    size_t argument_count;
    int line;
    std::string text;
  } kCases[] = {
      {"ends in $", 1, 387, "Invalid string substitute format string: ends in $"},
      {"$2", 2, 395,
       "Invalid strings substitute format string: asked for 2, but only 2 were given. "
       "Full format string was: $2"},
      {"$0", 0, 395,
       "Invalid strings substitute format string: asked for 0, but only 0 were given. "
       "Full format string was: $0"},
      {"$a", 1, 407, "Invalid strings substitute format string: $a"},
      {"$-", 1, 407, "Invalid strings substitute format string: $-"},
  };
  for (const auto& c : kCases) {
    // A fault must leave the caller's string as it was.
    std::string result = "kept";
    MaybeFault fault =
        ExpandSubstitute(c.format, std::vector<std::string>(c.argument_count, "x"), &result);
    // Asserted, not expected, because the next lines dereference the fault.
    ASSERT_TRUE(fault) << c.format;
    EXPECT_EQ(fault->line, c.line);
    EXPECT_EQ(fault->text, c.text);
    EXPECT_EQ(result, "kept");
  }
}

}  // namespace
}  // namespace vantra::quor
