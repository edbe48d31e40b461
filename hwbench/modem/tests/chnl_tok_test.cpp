// Reply tokenizer over the reply shapes the modem items read.
#include "modem/chnl_tok.h"

#include <gtest/gtest.h>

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
