/*
 * Evaluates a postfix expression in one left-to-right pass over a stack of floats. Each token is
 * tried as an operator, then as an argument letter, then as a number; operands are pushed, and an
 * operator replaces its operands with its result. One table supplies both the recognised operators
 * and how many operands each takes. The first error ends the pass, and success requires exactly
 * one value left on the stack. With a = 7 and b = 3, "a b - 2 /" pushes 7 and 3, reduces them to
 * 4, pushes 2 and yields 2.
 */
#include "quor/cc/math_evaluator.h"

#include <cmath>
#include <cstdint>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "quor/cc/numeric_conversion.h"

namespace vantra::quor {
namespace {

// Argument letters: "a" is arguments[0], up to "i" for arguments[8].
constexpr char kFirstArgument = 'a';
constexpr char kLastArgument = 'i';

Status MathError(absl::string_view text) {
  return Status(kStatusMathError, absl::StrCat("math: ", text));
}

// Truncates toward zero, saturating at the int32 bounds, NaN giving 0: the
// engine's float-to-int32 conversion.
int32_t TruncateToInt32(float value) { return ToInt32(Number(value)); }

enum class Op { kAdd, kSubtract, kMultiply, kDivide, kQuotient, kRemainder, kPower,
                kMax, kMin, kFloor, kCeil, kRound, kAbs, kNegate };

struct OperatorToken {
  absl::string_view token;
  Op op;
  // Drives both the underflow check and whether a second operand is popped, so it must agree with
  // how Apply uses y.
  int operands;
};

constexpr OperatorToken kOperators[] = {
    {"+", Op::kAdd, 2},        {"-", Op::kSubtract, 2},  {"*", Op::kMultiply, 2},
    {"/", Op::kDivide, 2},     {"//", Op::kQuotient, 2}, {"%", Op::kRemainder, 2},
    {"^", Op::kPower, 2},      {"floor", Op::kFloor, 1}, {"ceil", Op::kCeil, 1},
    {"round", Op::kRound, 1},  {"abs", Op::kAbs, 1},     {"neg", Op::kNegate, 1},
    {"max", Op::kMax, 2},      {"min", Op::kMin, 2},
};

// Matches the whole token, so "-" is subtraction while "-3" finds nothing here and goes on to be
// parsed as a number.
const OperatorToken* FindOperator(absl::string_view token) {
  for (const OperatorToken& candidate : kOperators) {
    if (candidate.token == token) return &candidate;
  }
  return nullptr;
}

bool IsDivision(Op op) {
  return op == Op::kDivide || op == Op::kQuotient || op == Op::kRemainder;
}

// The integer operators test the truncated divisor: "5 0.5 /" gives 10, but "5 0.5 //" counts as
// division by zero because 0.5 truncates to 0.
bool DivisorIsZero(Op op, float y) {
  return op == Op::kDivide ? y == 0.0f : TruncateToInt32(y) == 0;
}

// x is the deeper operand, y the one on top (unused by unary operators).
float Apply(Op op, float x, float y) {
  switch (op) {
    case Op::kAdd: return x + y;
    case Op::kSubtract: return x - y;
    case Op::kMultiply: return x * y;
    case Op::kDivide: return x / y;
    // Computed in 64 bits: INT32_MIN by -1 traps in 32-bit division.
    case Op::kQuotient:
      return static_cast<float>(int64_t{TruncateToInt32(x)} / int64_t{TruncateToInt32(y)});
    case Op::kRemainder:
      // The sign follows the dividend: -7 and 2 give -1, matching a quotient of -3.
      return static_cast<float>(int64_t{TruncateToInt32(x)} % int64_t{TruncateToInt32(y)});
    case Op::kPower: return std::pow(x, y);
    // A comparison with NaN is false, so x is returned if either operand is NaN; kMin does the
    // same.
    case Op::kMax: return x < y ? y : x;
    case Op::kMin: return y < x ? y : x;
    case Op::kFloor: return std::floor(x);
    case Op::kCeil: return std::ceil(x);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    case Op::kRound: return std::round(x);
    case Op::kAbs: return std::fabs(x);
    case Op::kNegate: return -x;
  }
  return x;
}

}  // namespace

Status EvaluateMath(const std::string& expression, const std::vector<float>& arguments,
                    float* result) {
  std::vector<float> stack;
  for (absl::string_view token : absl::StrSplit(expression, ' ')) {
    if (const OperatorToken* op = FindOperator(token)) {
      if (stack.size() < static_cast<size_t>(op->operands)) {
        return MathError("Underflow, too few operands.");
      }
      float y = 0.0f;
      if (op->operands == 2) {
        y = stack.back();
        // Must come before Apply, whose integer division is undefined for a zero divisor.
        if (IsDivision(op->op) && DivisorIsZero(op->op, y)) {
          return MathError(absl::StrCat("Divide by 0: ", expression));
        }
        stack.pop_back();
      }
      // The deeper operand's slot is overwritten with the result; for a unary operator that slot
      // is the top itself.
      stack.back() = Apply(op->op, stack.back(), y);
      continue;
    }
    if (token.size() == 1 && token[0] >= kFirstArgument && token[0] <= kLastArgument) {
      const size_t index = static_cast<size_t>(token[0] - kFirstArgument);
      if (index >= arguments.size()) {
        return MathError(absl::StrCat("Undefined arg '", token, "': ", expression));
      }
      stack.push_back(arguments[index]);
      continue;
    }
    float number = 0.0f;
    // Tokens that are no number (empty ones included) are skipped.
    if (absl::SimpleAtof(token, &number)) stack.push_back(number);
  }
  if (stack.empty()) return MathError(absl::StrCat("Expression underflow: ", expression));
  if (stack.size() > 1) return MathError(absl::StrCat("Expression overflow: ", expression));
  *result = stack.back();
  return Status();
}

}  // namespace vantra::quor
