// Operators and calls run as small programs: each case's expression fills
// field 1 ("result") of the output, typed through the program's type table
// (type ids below equal their field type numbers).
#include <gtest/gtest.h>

#include <limits>

#include "quor/cc/tests/program_builder.h"
#include "quor/cc/transform_processor.h"

namespace vantra::quor::testing {
namespace {

constexpr int32_t kDouble = QUOR_FIELD_TYPE_DOUBLE;
constexpr int32_t kFloat = QUOR_FIELD_TYPE_FLOAT;
constexpr int32_t kInt64 = QUOR_FIELD_TYPE_INT64;
constexpr int32_t kUInt64 = QUOR_FIELD_TYPE_UINT64;
constexpr int32_t kInt32 = QUOR_FIELD_TYPE_INT32;
constexpr int32_t kBool = QUOR_FIELD_TYPE_BOOL;
constexpr int32_t kString = QUOR_FIELD_TYPE_STRING;
constexpr int32_t kBytes = QUOR_FIELD_TYPE_BYTES;
constexpr int32_t kUInt32 = QUOR_FIELD_TYPE_UINT32;
constexpr int32_t kUntyped = 77;  // not in the type table

// Protobuf writes a negative int32 or int64 sign-extended to 64 bits, so this one pattern serves
// as -1 for both and as the maximum for uint64.
constexpr uint64_t kMinusOne = 0xFFFFFFFFFFFFFFFFull;  // -1 as a varint
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives the type table shared by the operator cases. A type id missing from this list, as kUntyped
// is, makes operators that need type information fail.
std::vector<Type> ScalarTypes() {
  std::vector<Type> types;
  for (int32_t id : {kDouble, kFloat, kInt64, kUInt64, kInt32, kBool, kString, kBytes, kUInt32}) {
    // The cast back to FieldType holds only because the ids above were taken from that enum; an id
    // chosen freely would name some other type or none.
    types.push_back(ScalarType(id, static_cast<FieldType>(id)));
  }
  return types;
}

// The wire bytes must hold the value in field 1. The type id changes how operators read those
// bytes, not the bytes themselves, which is why an int32 5 and an int64 5 compare equal.
Value Typed(const std::string& wire, int32_t type_id) { return Constant(wire, type_id); }
// Takes 64 bits so that a negative number is sign-extended before it becomes unsigned: -5 turns
// into the ten-byte varint that protobuf uses for it.
Value Int32(int64_t v) { return Typed(Varint(1, static_cast<uint64_t>(v)), kInt32); }
Value Str(const std::string& text) { return Typed(Delimited(1, text), kString); }
Value Dbl(double v) { return Typed(DoubleField(1, v), kDouble); }
Value Flt(float v) { return Typed(FloatField(1, v), kFloat); }
Value True() { return Typed(Varint(1, 1), kBool); }
Value False() { return Typed(Varint(1, 0), kBool); }
// A choice without alternatives yields no field at all and is not an error. Operators read it as a
// missing value: NOT gives true and SIZE gives 0.
Value Nothing() { return Choose({}); }
// Evaluating this value ends in the error "Referenced empty constant.", so it works as a probe: a
// case that succeeds with it among its operands proves that the operand was never evaluated.
Value Failing() { return Constant(""); }

// The code decides which of the other fields counts: with 0 the output bytes are compared,
// otherwise the error text is.
struct OpCase {
  const char* name;
  Value result;
  std::string output = {};  // expected output bytes when the status is OK
  int code = 0;
  std::string error = {};
};

// GoogleTest finds this function through the namespace of OpCase and prints the name in failure
// reports; without it the parameter would appear as raw bytes.
void PrintTo(const OpCase& c, std::ostream* out) { *out << c.name; }

// Most failures carry 8001, so that is the default. Math failures pass 7004 explicitly because the
// evaluator's own code is kept.
OpCase Fails(const char* name, Value result, std::string error, int code = 8001) {
  return {name, std::move(result), "", code, std::move(error)};
}

class OperatorEvaluationTest : public ::testing::TestWithParam<OpCase> {};

TEST_P(OperatorEvaluationTest, GivesOutputOrError) {
  const OpCase& c = GetParam();
  // The program still needs one input message, although the expressions in these cases are built
  // from constants and do not read it.
  RunResult run = RunProgram(ResultProgram(c.result, ScalarTypes()), {""});
  EXPECT_EQ(run.status.code(), c.code);
  if (c.code == 0) {
    EXPECT_EQ(run.outputs[0], c.output) << run.status.message();
  } else {
    // The whole text is compared, including the location at its end, so a changed wording or
    // number in the processor has to be followed here.
    EXPECT_EQ(run.status.message(), c.error);
  }
}

// The deprecated binary AND and OR still run in old programs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const OpCase kBinaryCases[] = {
    {"EqualComparesWireBytes", Binary(QUOR_BINARY_OP_TYPE_EQUAL, Int32(5), Typed(Varint(1, 5), kInt64)),
     Varint(1, 1)},
    {"FloatIsNotDouble", Binary(QUOR_BINARY_OP_TYPE_EQUAL, Flt(1), Dbl(1)), Varint(1, 0)},
    {"MessagesEqualInOrder",
     Binary(QUOR_BINARY_OP_TYPE_EQUAL, MessageOf(0, {{1, Int32(1)}, {2, Int32(2)}}),
            MessageOf(0, {{1, Int32(1)}, {2, Int32(2)}})),
     Varint(1, 1)},
    {"MessagesDifferInOrder",
     Binary(QUOR_BINARY_OP_TYPE_EQUAL, MessageOf(0, {{1, Int32(1)}, {2, Int32(2)}}),
            MessageOf(0, {{2, Int32(2)}, {1, Int32(1)}})),
     Varint(1, 0)},
    {"LessThanInt32", Binary(QUOR_BINARY_OP_TYPE_LESS_THAN, Int32(-1), Constant(Varint(1, 1))),
     Varint(1, 1)},
    {"LessThanUInt32ReadsMinusOneAsMax",
     Binary(QUOR_BINARY_OP_TYPE_LESS_THAN, Typed(Varint(1, kMinusOne), kUInt32), Int32(1)),
     Varint(1, 0)},
    {"LessEqDouble", Binary(QUOR_BINARY_OP_TYPE_LESS_EQ, Dbl(2), Dbl(2)), Varint(1, 1)},
    {"GreaterThanNaN", Binary(QUOR_BINARY_OP_TYPE_GREATER_THAN, Dbl(kNaN), Dbl(1)), Varint(1, 0)},
    {"GreaterEqUInt64",
     Binary(QUOR_BINARY_OP_TYPE_GREATER_EQ, Typed(Varint(1, kMinusOne), kUInt64), Int32(1)),
     Varint(1, 1)},
    // b is read as a's type: its double bits are no varint, so it reads as 0.
    {"OperandReadAsTypeOfA", Binary(QUOR_BINARY_OP_TYPE_GREATER_THAN, Int32(1), Dbl(5)), Varint(1, 1)},
    Fails("ComparisonWithoutTypeInfo",
          Binary(QUOR_BINARY_OP_TYPE_LESS_THAN, Constant(Varint(1, 1), kUntyped), Int32(1)),
          ErrorInResult("Numeric conversion did not find expected type info.", 1344)),
    Fails("ComparisonOfBool", Binary(QUOR_BINARY_OP_TYPE_LESS_THAN, True(), True()),
          ErrorInResult("Numeric comparison encountered unexpected operand type.", 1434)),
    {"DeprecatedAnd", Binary(QUOR_BINARY_OP_TYPE_LOGICAL_AND, True(), True()), Varint(1, 1)},
    {"DeprecatedOr", Binary(QUOR_BINARY_OP_TYPE_LOGICAL_OR, False(), Nothing()), Varint(1, 0)},
    Fails("UnknownBinary", Binary(QUOR_BINARY_OP_TYPE_UNKNOWN, True(), True()),
          ErrorInResult("Binary op unsupported.", 1329)),
    Fails("BothOperandsAreEvaluated", Binary(QUOR_BINARY_OP_TYPE_EQUAL, True(), Failing()),
          ErrorInResult("Referenced empty constant.", 1188)),
};
#pragma GCC diagnostic pop
// Equality looks at wire bytes: 1 as a float and 1 as a double differ, and so do messages with the
// same fields in another order. Ordering reads both operands as the type of the first, so all bits
// set are 4294967295 under uint32, which is not less than 1. Equality also evaluates its second
// operand in every case, as the failing one shows. Test names number the cases by their position
// in the array.
INSTANTIATE_TEST_SUITE_P(Binary, OperatorEvaluationTest, ::testing::ValuesIn(kBinaryCases));

// NOT accepts a varint or a packed byte as true, but a fixed32 counts as false whatever it holds,
// so NOT of the float 1 gives true. SIZE is the payload length for strings, 8 for a varint however
// short its encoding, and 4 for a fixed32. With several fields the last one decides: "hello"
// followed by a float gives 4, not 5.
const OpCase kUnaryCases[] = {
    {"NotOfNothing", Unary(QUOR_UNARY_OP_TYPE_LOGICAL_NOT, Nothing()), Varint(1, 1)},
    {"NotOfFixed32", Unary(QUOR_UNARY_OP_TYPE_LOGICAL_NOT, Flt(1)), Varint(1, 1)},
    {"NotOfTwo", Unary(QUOR_UNARY_OP_TYPE_LOGICAL_NOT, Int32(2)), Varint(1, 0)},
    {"NotOfPackedTrue", Unary(QUOR_UNARY_OP_TYPE_LOGICAL_NOT, Str("\x01")), Varint(1, 0)},
    {"CountOfThree", Unary(QUOR_UNARY_OP_TYPE_COUNT, Repeated({Int32(1), Str("x"), Flt(2)})),
     Varint(1, 3)},
    {"SizeOfString", Unary(QUOR_UNARY_OP_TYPE_SIZE, Str("hello")), Varint(1, 5)},
    {"SizeOfVarint", Unary(QUOR_UNARY_OP_TYPE_SIZE, Int32(1)), Varint(1, 8)},
    {"SizeOfLastField", Unary(QUOR_UNARY_OP_TYPE_SIZE, Repeated({Str("hello"), Flt(1)})), Varint(1, 4)},
    {"SizeOfNothing", Unary(QUOR_UNARY_OP_TYPE_SIZE, Nothing()), Varint(1, 0)},
    {"BytesOfVarint", Unary(QUOR_UNARY_OP_TYPE_BYTES, Int32(1)), Delimited(1, "")},
    {"BytesOfMessage", Unary(QUOR_UNARY_OP_TYPE_BYTES, MessageOf(0, {{3, Str("m")}})),
     Delimited(1, Delimited(3, "m"))},
    {"DoubleToInt32", Unary(QUOR_UNARY_OP_TYPE_TO_INT32, Dbl(3.9)), Varint(1, 3)},
    {"NegativeDoubleToInt32", Unary(QUOR_UNARY_OP_TYPE_TO_INT32, Dbl(-3.9)),
     Varint(1, static_cast<uint64_t>(int64_t{-3}))},
    {"LargeDoubleToInt32", Unary(QUOR_UNARY_OP_TYPE_TO_INT32, Dbl(1e10)), Varint(1, 2147483647)},
    {"DoubleNaNToInt32", Unary(QUOR_UNARY_OP_TYPE_TO_INT32, Dbl(kNaN)), Varint(1, 2147483647)},
    {"FloatNaNToInt32", Unary(QUOR_UNARY_OP_TYPE_TO_INT32, Flt(std::numeric_limits<float>::quiet_NaN())),
     Varint(1, 0)},
    {"NegativeInt32ToUInt32", Unary(QUOR_UNARY_OP_TYPE_TO_UINT32, Int32(-5)), Varint(1, 0)},
    {"LargeUInt64ToInt32", Unary(QUOR_UNARY_OP_TYPE_TO_INT32, Typed(Varint(1, 1ull << 33), kUInt64)),
     Varint(1, 2147483647)},
    {"UInt32MaxToInt32IsSignExtended",
     Unary(QUOR_UNARY_OP_TYPE_TO_INT32, Typed(Varint(1, 4294967295u), kUInt32)), Varint(1, kMinusOne)},
    {"Int32ToFloat", Unary(QUOR_UNARY_OP_TYPE_TO_FLOAT, Int32(7)), FloatField(1, 7)},
    {"FloatToDouble", Unary(QUOR_UNARY_OP_TYPE_TO_DOUBLE, Flt(0.5f)), DoubleField(1, 0.5)},
    {"Int64ToUInt64", Unary(QUOR_UNARY_OP_TYPE_TO_UINT64, Typed(Varint(1, kMinusOne), kInt64)),
     Varint(1, 0)},
    {"UInt64ToInt64KeepsBits", Unary(QUOR_UNARY_OP_TYPE_TO_INT64, Typed(Varint(1, kMinusOne), kUInt64)),
     Varint(1, kMinusOne)},
    Fails("ConversionWithoutTypeInfo",
          Unary(QUOR_UNARY_OP_TYPE_TO_INT32, Constant(Varint(1, 1), kUntyped)),
          ErrorInResult("Numeric conversion did not find expected type info.", 1583)),
    Fails("ConversionFromString", Unary(QUOR_UNARY_OP_TYPE_TO_INT32, Str("1")),
          ErrorInResult("Numeric conversion encountered unexpected 'from' type.", 1649)),
    Fails("UnknownUnary", Unary(QUOR_UNARY_OP_TYPE_UNKNOWN, True()),
          ErrorInResult("Unary op unsupported: QUOR_UNARY_OP_TYPE_UNKNOWN", 1488)),
};
// Results go back to the wire by the rules of the target type. The uint32 4294967295 becomes int32
// -1, which is written sign-extended as 64 set bits. Int64 -1 becomes uint64 0, while the opposite
// direction keeps all the bits, so these two conversions do not undo each other.
INSTANTIATE_TEST_SUITE_P(Unary, OperatorEvaluationTest, ::testing::ValuesIn(kUnaryCases));

// AND and OR stop at the first operand that settles the result, so a failing operand behind it
// does no harm, while one that is reached passes its error on. AND of no operands is false, unlike
// the usual convention. For MATH the first value is the expression and the others are its
// arguments; they are read as floats, so the varint 3 counts as 0 and "a b +" gives 2.
const OpCase kNAryCases[] = {
    {"Flatten", NAry(QUOR_NARY_OP_TYPE_FLATTEN, {Repeated({Int32(1), Int32(2)}), Str("x")}),
     Varint(1, 1) + Varint(1, 2) + Delimited(1, "x")},
    {"AndWithMissingValue", NAry(QUOR_NARY_OP_TYPE_LOGICAL_AND, {True(), Nothing()}), Varint(1, 0)},
    {"AndOfTrues", NAry(QUOR_NARY_OP_TYPE_LOGICAL_AND, {True(), Int32(7)}), Varint(1, 1)},
    {"AndStopsAtFalse", NAry(QUOR_NARY_OP_TYPE_LOGICAL_AND, {False(), Failing()}), Varint(1, 0)},
    {"EmptyAnd", NAry(QUOR_NARY_OP_TYPE_LOGICAL_AND, {}), Varint(1, 0)},
    {"OrStopsAtTrue", NAry(QUOR_NARY_OP_TYPE_LOGICAL_OR, {False(), True(), Failing()}), Varint(1, 1)},
    {"OrOfFalses", NAry(QUOR_NARY_OP_TYPE_LOGICAL_OR, {False(), Flt(1)}), Varint(1, 0)},
    {"EmptyOr", NAry(QUOR_NARY_OP_TYPE_LOGICAL_OR, {}), Varint(1, 0)},
    Fails("AndPassesFailures", NAry(QUOR_NARY_OP_TYPE_LOGICAL_AND, {True(), Failing()}),
          ErrorInResult("Referenced empty constant.", 1188)),
    {"Math", NAry(QUOR_NARY_OP_TYPE_MATH, {Str("a b +"), Flt(2), Flt(3)}), FloatField(1, 5)},
    {"MathVarintArgumentReadsAsZero", NAry(QUOR_NARY_OP_TYPE_MATH, {Str("a b +"), Flt(2), Int32(3)}),
     FloatField(1, 2)},
    Fails("MathFailureKeepsItsCode", NAry(QUOR_NARY_OP_TYPE_MATH, {Str("1 0 /")}),
          "math: Divide by 0: 1 0 /", 7004),
    Fails("MathWithoutValues", NAry(QUOR_NARY_OP_TYPE_MATH, {}), "math: Expression underflow: ", 7004),
    {"Substitute", NAry(QUOR_NARY_OP_TYPE_SUBSTITUTE, {Str("$0-$1"), Str("x"), Int32(7)}),
     Delimited(1, "x-7")},
    {"SubstituteDollar", NAry(QUOR_NARY_OP_TYPE_SUBSTITUTE, {Str("$$$0"), Str("5")}),
     Delimited(1, "$5")},
    {"SubstituteFormatsNumbers",
     NAry(QUOR_NARY_OP_TYPE_SUBSTITUTE,
          {Str("$0 $1 $2 $3 $4 $5 $6"), Dbl(0.5), Dbl(1e10), Dbl(1234567), Flt(0.1f), True(),
           Typed(Varint(1, kMinusOne), kUInt64), Typed(Varint(1, kMinusOne), kInt64)}),
     Delimited(1, "0.5 1e+10 1.23457e+06 0.1 true 18446744073709551615 -1")},
    {"SubstituteWithoutValues", NAry(QUOR_NARY_OP_TYPE_SUBSTITUTE, {}), Delimited(1, "")},
    {"SubstituteTwoDigits", NAry(QUOR_NARY_OP_TYPE_SUBSTITUTE, {Str("$10"), Str("a"), Str("b")}),
     Delimited(1, "b0")},
    // Format errors name no assignment path.
    Fails("SubstituteMissingArgument", NAry(QUOR_NARY_OP_TYPE_SUBSTITUTE, {Str("$2"), Str("a"), Str("b")}),
          PlainError("Invalid strings substitute format string: asked for 2, but only 2 were given. "
                     "Full format string was: $2", 395)),
    Fails("SubstituteDollarAtEnd", NAry(QUOR_NARY_OP_TYPE_SUBSTITUTE, {Str("x$")}),
          PlainError("Invalid string substitute format string: x$", 387)),
    Fails("SubstituteDollarLetter", NAry(QUOR_NARY_OP_TYPE_SUBSTITUTE, {Str("$x"), Str("a")}),
          PlainError("Invalid strings substitute format string: $x", 407)),
    Fails("SubstituteBytesArgument", NAry(QUOR_NARY_OP_TYPE_SUBSTITUTE, {Str("$0"), Typed(Delimited(1, "b"), kBytes)}),
          ErrorInResult("String conversion found unexpected type.", 2000)),
    Fails("SubstituteUntypedArgument", NAry(QUOR_NARY_OP_TYPE_SUBSTITUTE, {Str("$0"), Constant(Varint(1, 1), kUntyped)}),
          ErrorInResult("String conversion did not find expected type info.", 1943)),
    Fails("UnknownNAry", NAry(QUOR_NARY_OP_TYPE_UNKNOWN, {}), ErrorInResult("N-ary op unsupported.", 1761)),
};
// In SUBSTITUTE a placeholder is one digit long: "$10" is argument 1 followed by a literal 0,
// giving "b0". "$$" stands for one dollar sign, so "$$$0" with "5" gives "$5". Arguments count
// from 0, which puts "$2" out of range when two are given. The type picks the text: the same 64
// set bits print as 18446744073709551615 for uint64 and as -1 for int64. Floating-point numbers
// keep six significant digits, so 1234567 prints as 1.23457e+06.
INSTANTIATE_TEST_SUITE_P(NAry, OperatorEvaluationTest, ::testing::ValuesIn(kNAryCases));

// The later of two types with one id decides conversions; the first one names
// fields in error texts.
TEST(OperatorTypeTableTest, LaterTypeWithSameIdDecidesConversions) {
  const int32_t kTwice = 500;
  Transform program = ResultProgram(
      Unary(QUOR_UNARY_OP_TYPE_TO_INT32, Constant(Varint(1, kMinusOne), kTwice)),
      {ScalarType(kTwice, QUOR_FIELD_TYPE_INT32), ScalarType(kTwice, QUOR_FIELD_TYPE_UINT32)});
  RunResult run = RunProgram(program, {""});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(run.outputs[0], Varint(1, kMinusOne));  // read as uint32 4294967295, then -1
}

// --- Calls ---

// Moves field 1 of its input to field 5 of its output.
std::string MovingProgram() {
  // The ids 1 and 2 belong to this program alone, since a nested program has its own variables. In
  // the reference the first 1 is the input variable's id and the second is a field number. The
  // result is serialized because a call receives its program as bytes.
  return Program({}, {MakeVariable(1, QUOR_VARIABLE_TYPE_INPUT),
                      MakeVariable(2, QUOR_VARIABLE_TYPE_OUTPUT,
                                   MessageOf(0, {{5, Reference(1, {FieldStep(1)})}}))})
      .SerializeAsString();
}

// Wraps the bytes as field 1, the place from which a constant's value is taken. A type is not
// needed here, because the call parses the bytes as a program itself.
Value ProgramConstant(const std::string& program) { return Constant(Delimited(1, program)); }

TEST(CallTest, NestedProgramMovesAField) {
  Value call = Call(ProgramConstant(MovingProgram()), Reference(kInputId));
  RunResult run = RunProgram(ResultProgram(call), {Delimited(1, "moved") + Varint(2, 3)});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  // Only field 1 was moved, so the input's field 2 is gone. The nested output arrives as a message
  // inside "result": field 5 lies within field 1.
  EXPECT_EQ(run.outputs[0], Delimited(1, Delimited(5, "moved")));
}

TEST(CallTest, NestedFailureIsPassedOnUnchanged) {
  // The call below passes one value while this program declares two inputs, so the nested run
  // fails its input count check before it computes anything.
  const std::string two_inputs = Program({}, {MakeVariable(1, QUOR_VARIABLE_TYPE_INPUT),
                                              MakeVariable(2, QUOR_VARIABLE_TYPE_INPUT)})
                                     .SerializeAsString();
  RunResult run = RunProgram(ResultProgram(Call(ProgramConstant(two_inputs), Reference(kInputId))), {""});
  EXPECT_EQ(run.status.code(), 8001);
  // The text is written out in full to show that the outer program adds nothing to it, neither a
  // path to "result" nor a location of its own.
  EXPECT_EQ(run.status.message(),
            "Inconsistent # of inputs. Number of input variables must match number of input "
            "messages. Actual: 2 input variables, 1 input messages."
            " [quor/cc/transform_processor:667]");
}

TEST(CallTest, MissingOrUnreadableTransform) {
  // No transform at all is the empty program, which has no input variable.
  RunResult missing = RunProgram(ResultProgram(Call(Nothing(), Reference(kInputId))), {""});
  EXPECT_EQ(missing.status.message(),
            "Inconsistent # of inputs. Number of input variables must match number of input "
            "messages. Actual: 0 input variables, 1 input messages."
            " [quor/cc/transform_processor:667]");

  // A lone 0xFF is a varint that never ends, so it cannot be parsed as a program. This is an error
  // of the call itself and therefore names the field being filled, unlike the count mismatch
  // above.
  RunResult unreadable = RunProgram(ResultProgram(Call(Str("\xff"), Reference(kInputId))), {""});
  EXPECT_EQ(unreadable.status.message(),
            ErrorInResult("Call invocation Transform message failed to deserialize.", 1786));
}

// A program cannot contain its own bytes, so it is handed to itself as input data. Every level
// reads the same program from the same input and calls it again, which would never end without a
// limit on depth.
TEST(CallTest, SelfCallingProgramFailsInsteadOfOverflowingTheStack) {
  // Runs the program found in field 1 of its input on that same input.
  const Transform self = ResultProgram(Call(Reference(kInputId, {FieldStep(1)}), Reference(kInputId)));
  RunResult run = RunProgram(self, {Delimited(1, self.SerializeAsString())});
  EXPECT_EQ(run.status.code(), 8001);
  // The error arises at the deepest level and comes back through all the enclosing calls, yet its
  // text is that of a single failure, because each call passes a nested failure on unchanged.
  EXPECT_EQ(run.status.message(), ErrorInResult("Call invocation nested more than 64 levels deep.", 1779));
}

}  // namespace
}  // namespace vantra::quor::testing
