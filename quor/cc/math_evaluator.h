// Postfix (reverse Polish) calculator over 32-bit floats, used by the engine's
// MATH operator: EvaluateMath("a b + 2 /", {x, y}, &result). Failures come back
// as a Status with code kStatusMathError (7004) and a text starting with "math: ".
#ifndef QUOR_CC_MATH_EVALUATOR_H_
#define QUOR_CC_MATH_EVALUATOR_H_

#include <string>
#include <vector>

#include "quor/cc/status.h"

namespace vantra::quor {

// Evaluates `expression`, whose tokens are separated by single spaces; the
// letters "a" to "i" stand for arguments[0] to arguments[8]. `*result` is
// written only on success.
Status EvaluateMath(const std::string& expression, const std::vector<float>& arguments,
                    float* result);

}  // namespace vantra::quor

#endif  // QUOR_CC_MATH_EVALUATOR_H_
