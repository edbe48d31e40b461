// The numeric conversion table at its edges (NaN, infinities, bounds, float
// against double rules) and typed comparisons.
#include "quor/cc/numeric_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quor/cc/tests/program_builder.h"

namespace vantra::quor {
namespace {

// Both widths of NaN are needed because the table treats them differently: to int32 a double NaN
// gives the maximum, a float NaN gives 0.
constexpr double kDoubleNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr uint32_t kUInt32Max = std::numeric_limits<uint32_t>::max();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr uint64_t kUInt64Max = std::numeric_limits<uint64_t>::max();
// Both powers of two are exact as doubles and lie just past the largest int64 and uint64. Those
// maxima themselves have no exact double form.
const double kTwoTo63 = std::ldexp(1.0, 63);
const double kTwoTo64 = std::ldexp(1.0, 64);

// The default branch stands for TO_UINT64, so a case with an operator outside the six conversions
// would be run as that one without any notice.
Number Convert(UnaryOpType op, const Number& from) {
  switch (op) {
    case QUOR_UNARY_OP_TYPE_TO_FLOAT:
      return ToFloat(from);
    case QUOR_UNARY_OP_TYPE_TO_DOUBLE:
      return ToDouble(from);
    case QUOR_UNARY_OP_TYPE_TO_INT32:
      return ToInt32(from);
    case QUOR_UNARY_OP_TYPE_TO_UINT32:
      return ToUInt32(from);
    case QUOR_UNARY_OP_TYPE_TO_INT64:
      return ToInt64(from);
    default:
      return ToUInt64(from);
  }
}

// The C++ type of a literal is part of the case: 3.9 enters as a double and -7.9f as a float,
// which follow different rules. Integers name their type in full for the same reason.
struct ConversionCase {
  Number from;
  UnaryOpType op;
  Number expected;
};

constexpr auto kToFloat = QUOR_UNARY_OP_TYPE_TO_FLOAT;
constexpr auto kToDouble = QUOR_UNARY_OP_TYPE_TO_DOUBLE;
constexpr auto kToInt32 = QUOR_UNARY_OP_TYPE_TO_INT32;
constexpr auto kToUInt32 = QUOR_UNARY_OP_TYPE_TO_UINT32;
constexpr auto kToInt64 = QUOR_UNARY_OP_TYPE_TO_INT64;
constexpr auto kToUInt64 = QUOR_UNARY_OP_TYPE_TO_UINT64;

// Fractions are cut toward zero, and values out of range mostly saturate, with negatives becoming
// 0 in unsigned targets. Two rows keep the bits instead: uint32 4294967295 becomes int32 -1, and
// uint64 2^63 becomes the smallest int64. NaN depends on both types: from double it gives the
// maximum except for uint64, where it gives 0; from float it gives 0 except for uint32, where it
// gives the maximum.
TEST(NumericConversionTest, Table) {
  // Integers too wide for the target's mantissa round: 2^53 + 1 becomes 2^53 as a double, and 2^24
  // + 1 becomes 16777216 as a float. Widening 0.1f keeps the float's value, which is not the
  // double 0.1.
  const ConversionCase kCases[] = {
      // double
      {3.9, kToInt32, int32_t{3}},
      {-3.9, kToInt32, int32_t{-3}},
      {1e10, kToInt32, kInt32Max},
      {-1e10, kToInt32, kInt32Min},
      {kDoubleNaN, kToInt32, kInt32Max},
      {-kInf, kToInt32, kInt32Min},
      {2147483647.9, kToInt32, kInt32Max},
      {-1.0, kToUInt32, uint32_t{0}},
      {5e9, kToUInt32, kUInt32Max},
      {kDoubleNaN, kToUInt32, kUInt32Max},
      {4294967295.5, kToUInt32, kUInt32Max},
      {kTwoTo63, kToInt64, kInt64Max},
      {kDoubleNaN, kToInt64, kInt64Max},
      {-kTwoTo63, kToInt64, kInt64Min},
      {-1e300, kToInt64, kInt64Min},
      {-2.5, kToInt64, int64_t{-2}},
      {-0.5, kToUInt64, uint64_t{0}},
      {kDoubleNaN, kToUInt64, uint64_t{0}},
      {1e19, kToUInt64, uint64_t{10000000000000000000ull}},
      {kTwoTo64, kToUInt64, kUInt64Max},
      {kInf, kToUInt64, kUInt64Max},
      {0.1, kToFloat, 0.1f},
      {1e39, kToFloat, std::numeric_limits<float>::infinity()},
      {0.1, kToDouble, 0.1},
      // float
      {kFloatNaN, kToInt32, int32_t{0}},
      {3e9f, kToInt32, kInt32Max},
      {-3e9f, kToInt32, kInt32Min},
      {-7.9f, kToInt32, int32_t{-7}},
      {kFloatNaN, kToUInt32, kUInt32Max},
      {-1.0f, kToUInt32, uint32_t{0}},
      {5e9f, kToUInt32, kUInt32Max},
      {1e19f, kToInt64, kInt64Max},
      {-1e19f, kToInt64, kInt64Min},
      {kFloatNaN, kToInt64, int64_t{0}},
      {-1.0f, kToUInt64, uint64_t{0}},
      {kFloatNaN, kToUInt64, uint64_t{0}},
      {1e30f, kToUInt64, kUInt64Max},
      {0.1f, kToDouble, static_cast<double>(0.1f)},
      {0.1f, kToFloat, 0.1f},
      // int64
      {kInt64Max, kToInt32, kInt32Max},
      {kInt64Min, kToInt32, kInt32Min},
      {int64_t{-5}, kToInt32, int32_t{-5}},
      {int64_t{-1}, kToUInt32, uint32_t{0}},
      {int64_t{1} << 40, kToUInt32, kUInt32Max},
      {int64_t{-5}, kToUInt64, uint64_t{0}},
      {kInt64Min, kToInt64, kInt64Min},
      {(int64_t{1} << 53) + 1, kToDouble, std::ldexp(1.0, 53)},
      {(int64_t{1} << 24) + 1, kToFloat, 16777216.0f},
      // uint64
      {uint64_t{1} << 33, kToInt32, kInt32Max},
      {uint64_t{1} << 33, kToUInt32, kUInt32Max},
      {uint64_t{1} << 63, kToInt64, kInt64Min},
      {kUInt64Max, kToUInt64, kUInt64Max},
      {kUInt64Max, kToFloat, 18446744073709551616.0f},
      // int32
      {int32_t{-5}, kToUInt32, uint32_t{0}},
      {int32_t{-5}, kToUInt64, uint64_t{0}},
      {int32_t{-5}, kToInt64, int64_t{-5}},
      {kInt32Min, kToDouble, -2147483648.0},
      {int32_t{16777217}, kToFloat, 16777216.0f},
      // uint32
      {kUInt32Max, kToInt32, int32_t{-1}},
      {kUInt32Max, kToInt64, int64_t{4294967295}},
      {kUInt32Max, kToUInt64, uint64_t{4294967295}},
      {kUInt32Max, kToDouble, 4294967295.0},
  };
  // Rows have no names, so a failure reports the row's position, counted from 0 across all the
  // groups.
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const ConversionCase& c = kCases[i];
    EXPECT_EQ(Convert(c.op, c.from), c.expected) << "case " << i;
  }
}

// Signedness decides the result: 4294967295 is not less than 1 as uint32, though the same bits
// read as int32 would be -1 and so less.
TEST(NumericConversionTest, ComparisonsAreInTheReadTypeAndFalseWithNaN) {
  const auto kLess = QUOR_BINARY_OP_TYPE_LESS_THAN;
  const auto kLessEq = QUOR_BINARY_OP_TYPE_LESS_EQ;
  const auto kGreater = QUOR_BINARY_OP_TYPE_GREATER_THAN;
  const auto kGreaterEq = QUOR_BINARY_OP_TYPE_GREATER_EQ;
  EXPECT_TRUE(CompareNumbers(kLess, int32_t{-1}, int32_t{1}));
  EXPECT_FALSE(CompareNumbers(kLess, kUInt32Max, uint32_t{1}));
  EXPECT_TRUE(CompareNumbers(kLessEq, 2.0, 2.0));
  EXPECT_FALSE(CompareNumbers(kGreater, 2.0f, 2.0f));
  EXPECT_TRUE(CompareNumbers(kGreaterEq, uint64_t{1} << 63, uint64_t{1}));
  // NaN is tried on either side and in both widths. Since all four operators are false with it,
  // none of them can be computed by negating another.
  for (auto op : {kLess, kLessEq, kGreater, kGreaterEq}) {
    EXPECT_FALSE(CompareNumbers(op, kDoubleNaN, 1.0));
    EXPECT_FALSE(CompareNumbers(op, 1.0f, kFloatNaN));
  }
}

TEST(NumericConversionTest, ReadNumberReadsTheTypeWidthOrRefusesOtherTypes) {
  google::protobuf::UnknownFieldSet fields;
  // The varint has all 64 bits set, so each integer type read from it shows its own width and
  // sign: -1 as int32, 4294967295 as uint32, and the 64-bit maximum as uint64.
  ASSERT_TRUE(fields.ParseFromString(testing::Varint(1, 0xFFFFFFFFFFFFFFFFull)));
  EXPECT_EQ(ReadNumber(fields, QUOR_FIELD_TYPE_INT32), Number(int32_t{-1}));
  EXPECT_EQ(ReadNumber(fields, QUOR_FIELD_TYPE_UINT32), Number(kUInt32Max));
  EXPECT_EQ(ReadNumber(fields, QUOR_FIELD_TYPE_UINT64), Number(kUInt64Max));
  EXPECT_EQ(ReadNumber(fields, QUOR_FIELD_TYPE_FLOAT), Number(0.0f));  // a varint is no float
  // An empty result is a refusal and differs from reading 0, which is what a float gets from a
  // field of the wrong wire type. Bool and sint32 are refused although both travel as varints.
  EXPECT_FALSE(ReadNumber(fields, QUOR_FIELD_TYPE_BOOL));
  EXPECT_FALSE(ReadNumber(fields, QUOR_FIELD_TYPE_SINT32));
  EXPECT_FALSE(ReadNumber(fields, QUOR_FIELD_TYPE_STRING));
}

}  // namespace
}  // namespace vantra::quor
