#include "quor/cc/numeric_conversion.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "quor/cc/wire_values.h"

namespace vantra::quor {
namespace {

template <typename T>
using Limits = std::numeric_limits<T>;

// Truncates toward zero and saturates at the bounds of To; NaN gives
// `nan_result`. The bounds are compared in double, where 2^31, 2^32, 2^63 and
// 2^64 are exact, so no out-of-range value reaches the cast.
template <typename To>
To TruncateSaturating(double value, To nan_result) {
  if (std::isnan(value)) return nan_result;
  // One past the largest value: 2^31, 2^32, 2^63 or 2^64.
  const double upper_limit = std::ldexp(1.0, Limits<To>::digits);
  if (value >= upper_limit) return Limits<To>::max();
  if constexpr (std::is_signed_v<To>) {
    if (value <= static_cast<double>(Limits<To>::min())) return Limits<To>::min();
  } else {
    if (value <= 0.0) return 0;
  }
  return static_cast<To>(value);
}

// Integer to integer: the value clamped to the bounds of To.
template <typename To, typename From>
To Clamp(From value) {
  if constexpr (std::is_signed_v<From>) {
    if (value < 0) {
      if constexpr (std::is_signed_v<To>) {
        return value < Limits<To>::min() ? Limits<To>::min() : static_cast<To>(value);
      } else {
        return 0;
      }
    }
  }
  if (static_cast<uint64_t>(value) > static_cast<uint64_t>(Limits<To>::max())) {
    return Limits<To>::max();
  }
  return static_cast<To>(value);
}

// Converts to an integer type. Floating point truncates and saturates with the
// NaN result of its source width; integers clamp, except that an unsigned
// value keeps its bits when converted to the signed type of its own width.
template <typename To>
To ToInteger(const Number& number, To double_nan, To float_nan) {
  return std::visit(
      [&](auto value) -> To {
        using From = decltype(value);
        if constexpr (std::is_same_v<From, double>) {
          return TruncateSaturating<To>(value, double_nan);
        } else if constexpr (std::is_same_v<From, float>) {
          return TruncateSaturating<To>(static_cast<double>(value), float_nan);
        } else if constexpr (sizeof(From) == sizeof(To) && std::is_signed_v<To>) {
          return static_cast<To>(value);  // same width: the same bits
        } else {
          return Clamp<To>(value);
        }
      },
      number);
}

template <typename T>
Number ReadAs(const google::protobuf::UnknownFieldSet& fields) {
  return ReadScalar<T>(fields, T{0});
}

}  // namespace

std::optional<Number> ReadNumber(const google::protobuf::UnknownFieldSet& fields, FieldType type) {
  switch (type) {
    case QUOR_FIELD_TYPE_DOUBLE:
      return ReadAs<double>(fields);
    case QUOR_FIELD_TYPE_FLOAT:
      return ReadAs<float>(fields);
    case QUOR_FIELD_TYPE_INT64:
      return ReadAs<int64_t>(fields);
    case QUOR_FIELD_TYPE_UINT64:
      return ReadAs<uint64_t>(fields);
    case QUOR_FIELD_TYPE_INT32:
      return ReadAs<int32_t>(fields);
    case QUOR_FIELD_TYPE_UINT32:
      return ReadAs<uint32_t>(fields);
    default:
      return std::nullopt;
  }
}

// Rounded to nearest; IEEE arithmetic gives infinity beyond the float range.
float ToFloat(const Number& number) {
  return std::visit([](auto value) { return static_cast<float>(value); }, number);
}

double ToDouble(const Number& number) {
  return std::visit([](auto value) { return static_cast<double>(value); }, number);
}

// A double NaN reads as the upper bound, a float NaN as 0.
int32_t ToInt32(const Number& number) {
  return ToInteger<int32_t>(number, Limits<int32_t>::max(), 0);
}

// NaN reads as the upper bound.
uint32_t ToUInt32(const Number& number) {
  return ToInteger<uint32_t>(number, Limits<uint32_t>::max(), Limits<uint32_t>::max());
}

// A double NaN reads as the upper bound; a float NaN as 0, as for int32.
int64_t ToInt64(const Number& number) {
  return ToInteger<int64_t>(number, Limits<int64_t>::max(), 0);
}

// NaN reads as 0, as negative values do.
uint64_t ToUInt64(const Number& number) { return ToInteger<uint64_t>(number, 0, 0); }

bool CompareNumbers(BinaryOpType op, const Number& a, const Number& b) {
  return std::visit(
      [&](auto left) {
        using T = decltype(left);
        const T right = std::get<T>(b);
        switch (op) {
          case QUOR_BINARY_OP_TYPE_LESS_THAN:
            return left < right;
          case QUOR_BINARY_OP_TYPE_LESS_EQ:
            return left <= right;
          case QUOR_BINARY_OP_TYPE_GREATER_THAN:
            return left > right;
          case QUOR_BINARY_OP_TYPE_GREATER_EQ:
            return left >= right;
          default:
            return false;
        }
      },
      a);
}

}  // namespace vantra::quor
