/*
 * Parses a small configuration text and checks the lookups: spaces around keys and values are
 * dropped, comments and lines without an equals sign are ignored, and missing keys give the
 * fallback or an empty list.
 */
#include "phone_config.h"

#include <gtest/gtest.h>

namespace {

TEST(PhoneConfigTest, ParsesKeysValuesAndLists) {
  host::PhoneConfig config = host::PhoneConfig::Parse(
      "# a comment\n"
      "display.width = 720\n"
      "  input.1.abs.53=0,719 \n"
      "no equals sign\n"
      "display.width = 1080\n"
      "hex = 0x10\n");
  EXPECT_EQ(config.GetInt("display.width", 0), 1080);  // the last line of a key wins
  EXPECT_EQ(config.GetInts("input.1.abs.53"), (std::vector<long>{0, 719}));
  EXPECT_EQ(config.GetInt("hex", 0), 16);
  EXPECT_EQ(config.GetInt("missing", -5), -5);
  EXPECT_EQ(config.Get("missing", "fallback"), "fallback");
  EXPECT_FALSE(config.Has("no equals sign"));
  EXPECT_TRUE(config.GetInts("missing").empty());
}

}  // namespace
