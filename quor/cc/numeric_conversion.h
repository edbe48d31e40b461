// Numbers of the engine's numeric operators: a holder's value read at the
// width of its program type, the conversions between the six numeric types
// (truncation toward zero, explicit saturation and NaN rules, so no conversion
// is undefined behaviour) and the ordered comparisons.
#ifndef QUOR_CC_NUMERIC_CONVERSION_H_
#define QUOR_CC_NUMERIC_CONVERSION_H_

#include <google/protobuf/unknown_field_set.h>

#include <cstdint>
#include <optional>
#include <variant>

#include "quor/proto/quor_field_type.pb.h"
#include "quor/proto/quor_value.pb.h"

namespace vantra::quor {

using Number = std::variant<double, float, int64_t, uint64_t, int32_t, uint32_t>;

// The first value of `type` in `fields` (0 when there is none); no value when
// `type` is not DOUBLE, FLOAT, INT64, UINT64, INT32 or UINT32.
std::optional<Number> ReadNumber(const google::protobuf::UnknownFieldSet& fields, FieldType type);

float ToFloat(const Number& number);
double ToDouble(const Number& number);
int32_t ToInt32(const Number& number);
uint32_t ToUInt32(const Number& number);
int64_t ToInt64(const Number& number);
uint64_t ToUInt64(const Number& number);

// a < b, a <= b, a > b or a >= b, with both read as the same type; any
// comparison with a NaN is false. `op` must be one of those four.
bool CompareNumbers(BinaryOpType op, const Number& a, const Number& b);

}  // namespace vantra::quor

#endif  // QUOR_CC_NUMERIC_CONVERSION_H_
