/*
 * Runs postfix expressions through EvaluateMath in two parameterized tables, one of results and
 * one of failures. Tokens are separated by spaces: numbers and the argument letters a to i supply
 * operands, operators replace their operands with a result, and exactly one value has to remain at
 * the end. Both tests fill the result with the same marker before the call. A success must replace
 * it, while a failure must leave it as it was and return the math error code with an exact
 * message.
 */
#include "quor/cc/math_evaluator.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantra::quor {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Arguments are bound by position: the first is read as a, the second as b, and the ninth as i.
struct MathCase {
  std::string expression;
  std::vector<float> arguments;
  float expected;
};

class EvaluateMathResultTest : public testing::TestWithParam<MathCase> {};

TEST_P(EvaluateMathResultTest, GivesResult) {
  const MathCase& c = GetParam();
  // No case expects this value, so a call that reports success without writing a result is
  // noticed.
  float result = -12345.0f;
  Status status = EvaluateMath(c.expression, c.arguments, &result);
  ASSERT_EQ(status.code(), 0) << status.message();
  // NaN is unequal to itself, so an expected NaN has to be tested with isnan.
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(result)) << result;
  } else {
    // The comparison is exact, with no tolerance, so a new case needs a result that float
    // arithmetic reaches exactly.
    EXPECT_EQ(result, c.expected);
  }
}

// Integer operators convert their operands first: 7.9 and 2.9 become 7 and 2, giving 3, where
// dividing first would give 2. 1e20 saturates to 2147483647, which leaves 1 when divided by 3. A
// comparison with NaN is false and max and min then keep their first operand, so NaN, 2 gives NaN
// but 2, NaN gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvaluateMathResultTest,
    testing::Values(
        // Arithmetic.
        MathCase{"2 3 +", {}, 5.0f}, MathCase{"7 2 -", {}, 5.0f},
        MathCase{"3 4 *", {}, 12.0f}, MathCase{"7 2 /", {}, 3.5f},
        MathCase{"1 -0.5 /", {}, -2.0f}, MathCase{"2 10 ^", {}, 1024.0f},
        MathCase{"4 0.5 ^", {}, 2.0f}, MathCase{"2 3 4 * +", {}, 14.0f},
        // Integer quotient and remainder truncate toward zero; the remainder's
        // sign follows x.
        MathCase{"7 2 //", {}, 3.0f}, MathCase{"-7 2 //", {}, -3.0f},
        MathCase{"7.9 2.9 //", {}, 3.0f}, MathCase{"-7 2 %", {}, -1.0f},
        MathCase{"7 -2 %", {}, 1.0f},
        // INT32_MIN by -1 must not trap: the exact quotient and remainder.
        MathCase{"-2147483648 -1 //", {}, 2147483648.0f},
        MathCase{"-2147483648 -1 %", {}, 0.0f},
        // Operands beyond int32 saturate, NaN converts to 0.
        MathCase{"1e20 1 //", {}, 2147483647.0f}, MathCase{"-1e20 1 //", {}, -2147483648.0f},
        MathCase{"a 1 //", {kInf}, 2147483647.0f}, MathCase{"a 2 //", {kNaN}, 0.0f},
        MathCase{"1e20 3 %", {}, 1.0f},
        // Unary operators.
        MathCase{"2.5 round", {}, 3.0f}, MathCase{"-2.5 round", {}, -3.0f},
        MathCase{"2.4 round", {}, 2.0f}, MathCase{"2.5 neg abs", {}, 2.5f},
        MathCase{"-1.5 floor", {}, -2.0f}, MathCase{"-1.5 ceil", {}, -1.0f},
        MathCase{"3 neg", {}, -3.0f},
        // max / min, and NaN making their comparison false.
        MathCase{"a b max", {1.0f, 2.0f}, 2.0f}, MathCase{"a b min", {1.0f, 2.0f}, 1.0f},
        MathCase{"a b max", {kNaN, 2.0f}, kNaN}, MathCase{"a b max", {2.0f, kNaN}, 2.0f},
        MathCase{"a b min", {kNaN, 2.0f}, kNaN}, MathCase{"a b min", {2.0f, kNaN}, 2.0f},
        // Arguments.
        MathCase{"i", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 9.0f}, MathCase{"a a +", {1.5f}, 3.0f},
        // Empty and unknown tokens are skipped.
        MathCase{"1  2 +", {}, 3.0f}, MathCase{" 1 2 + ", {}, 3.0f},
        MathCase{"1 foo 2 +", {}, 3.0f}, MathCase{"1 2 ADD +", {}, 3.0f},
        MathCase{"j 1", {}, 1.0f} /* "j" is no argument letter */));

struct MathFailure {
  std::string expression;
  std::vector<float> arguments;
  std::string message;
};

class EvaluateMathFailureTest : public testing::TestWithParam<MathFailure> {};

TEST_P(EvaluateMathFailureTest, FailsWith7004AndLeavesResult) {
  const MathFailure& c = GetParam();
  // Failure cases check this marker again after the call, so a partial result must not leak out.
  float result = -12345.0f;
  Status status = EvaluateMath(c.expression, c.arguments, &result);
  EXPECT_EQ(status.code(), kStatusMathError);
  EXPECT_EQ(status.message(), c.message);
  EXPECT_EQ(result, -12345.0f);
}

// An expression that leaves two values overflows, and one that leaves none underflows. For // and
// % the divisor is tested after conversion to an integer, so 0.5, -0.9 and NaN all count as 0.
// Messages repeat the expression unchanged, trailing spaces included.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvaluateMathFailureTest,
    testing::Values(
        MathFailure{"1 2", {}, "math: Expression overflow: 1 2"},
        MathFailure{"", {}, "math: Expression underflow: "},
        MathFailure{"foo  ", {}, "math: Expression underflow: foo  "},
        MathFailure{"+", {}, "math: Underflow, too few operands."},
        MathFailure{"1 neg neg +", {}, "math: Underflow, too few operands."},
        MathFailure{"round", {}, "math: Underflow, too few operands."},
        // The operand count is checked before the divisor.
        MathFailure{"0 %", {}, "math: Underflow, too few operands."},
        MathFailure{"1 0 /", {}, "math: Divide by 0: 1 0 /"},
        MathFailure{"1 -0 /", {}, "math: Divide by 0: 1 -0 /"},
        MathFailure{"1 0.5 //", {}, "math: Divide by 0: 1 0.5 //"},
        MathFailure{"1 -0.9 %", {}, "math: Divide by 0: 1 -0.9 %"},
        MathFailure{"1 a //", {kNaN}, "math: Divide by 0: 1 a //"},
        MathFailure{"a", {}, "math: Undefined arg 'a': a"},
        MathFailure{"b", {1.0f}, "math: Undefined arg 'b': b"},
        MathFailure{"a i +", {1, 2, 3, 4, 5, 6, 7, 8}, "math: Undefined arg 'i': a i +"}));

}  // namespace
}  // namespace vantra::quor
