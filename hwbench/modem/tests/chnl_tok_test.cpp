// Reply tokenizer over the reply shapes the modem items read.
#include "modem/chnl_tok.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Reads integers after the first ':' until one fails; returns what was read.
std::vector<int> ReadInts(std::string text) {
  std::vector<int> out;
  char* cur = text.data();
  if (eng_tok_start(&cur) < 0) return {-999};
  int value = 0;
  while (eng_tok_nextint(&cur, &value) == 0) out.push_back(value);
  return out;
}

TEST(ChnlTok, ReadsIntegersAfterTheColon) {
  struct Case {
    const char* reply;
    std::vector<int> ints;
  } cases[] = {
      {"+CREG: 2,1", {2, 1}}, {"+KQCAPABILITY: 51,0,2", {51, 0, 2}},
      {"+EUICC: 0", {0}},     {"+CREG:  2 , 5", {2, 5}},
      {"+CREG: 2,x,1", {2}},  // a token without digits stops the reading
      {"+CREG:", {}},         {"no colon 1,2", {-999}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadInts(c.reply), c.ints) << c.reply;
}

TEST(ChnlTok, QuotedTokenKeepsItsCommas) {
  std::string text = "+COPS: \"a,b\",7";
  char* cur = text.data();
  ASSERT_EQ(eng_tok_start(&cur), 0);
  int value = 0;
  EXPECT_EQ(eng_tok_nextint(&cur, &value), -1);  // "a,b" is one token, not a number
  ASSERT_EQ(eng_tok_nextint(&cur, &value), 0);
  EXPECT_EQ(value, 7);
}

TEST(ChnlTok, OtherBasesAndUnsigned) {
  std::string text = ": ff,FFFFFFFF,-3";
  char* cur = text.data();
  ASSERT_EQ(eng_tok_start(&cur), 0);
  int value = 0;
  ASSERT_EQ(eng_tok_nextint_base(&cur, &value, 16, false), 0);
  EXPECT_EQ(value, 255);
  ASSERT_EQ(eng_tok_nextint_base(&cur, &value, 16, true), 0);
  EXPECT_EQ(static_cast<unsigned>(value), 0xFFFFFFFFu);
  ASSERT_EQ(eng_tok_nextint_base(&cur, &value, 10, false), 0);
  EXPECT_EQ(value, -3);
}

// A number its type cannot hold is no reading, whatever its low bits say: the
// card state 4294967296 is not state 0, and 4294967347 is not kind 51.
TEST(ChnlTok, NumbersOutOfTheirTypesRangeFail) {
  struct Case {
    const char* token;
    int base;
    bool is_unsigned;
    bool read;
    int value;  // when read
  } cases[] = {
      {"4294967296", 10, false, false, 0},
      {"4294967347", 10, false, false, 0},
      {"2147483648", 10, false, false, 0},
      {"-2147483649", 10, false, false, 0},
      {"99999999999999999999", 10, false, false, 0},
      {"-99999999999999999999", 10, false, false, 0},
      {"2147483647", 10, false, true, INT_MAX},
      {"-2147483648", 10, false, true, INT_MIN},
      {"80000000", 16, false, false, 0},
      {"7fffffff", 16, false, true, INT_MAX},
      // The unsigned form holds 32 bits.
      {"ffffffff", 16, true, true, -1},
      {"80000000", 16, true, true, INT_MIN},
      {"4294967295", 10, true, true, -1},
      {"100000000", 16, true, false, 0},
      {"4294967296", 10, true, false, 0},
      {"18446744073709551615", 10, true, false, 0},
      {"-1", 10, true, false, 0},
      {"-0", 10, true, true, 0},
  };
  constexpr int kUntouched = 12345;
  for (const Case& c : cases) {
    std::string text = std::string(": ") + c.token + ",7";
    char* cur = text.data();
    ASSERT_EQ(eng_tok_start(&cur), 0);
    int value = kUntouched;
    EXPECT_EQ(eng_tok_nextint_base(&cur, &value, c.base, c.is_unsigned), c.read ? 0 : -1)
        << c.token;
    EXPECT_EQ(value, c.read ? c.value : kUntouched) << c.token;
    // The failed token is used up: the next one reads.
    ASSERT_EQ(eng_tok_nextint(&cur, &value), 0) << c.token;
    EXPECT_EQ(value, 7);
  }
  EXPECT_EQ(ReadInts("+EUICC: 4294967296"), std::vector<int>{});
  EXPECT_EQ(ReadInts("+KQCAPABILITY: 4294967347,0,2"), std::vector<int>{});
}

TEST(ChnlTok, NextLine) {
  std::string text = "+CGMR: v1\n+CREG: 2,8";
  char* cur = text.data();
  ASSERT_EQ(eng_tok_nextline(&cur), 0);
  EXPECT_EQ(ReadInts(cur), (std::vector<int>{2, 8}));
  EXPECT_EQ(eng_tok_nextline(&cur), -1);
  char* none = nullptr;
  EXPECT_EQ(eng_tok_nextline(&none), -1);
  EXPECT_EQ(eng_tok_start(&none), -1);
}

}  // namespace
