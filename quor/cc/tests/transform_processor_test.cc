// The processor as its callers use it: construction (copying, borrowing, from
// bytes), the order and checks of Process, output shapes, the assignment-path
// text and independence of successive calls.
#include "quor/cc/transform_processor.h"

#include <gtest/gtest.h>

#include "quor/cc/tests/program_builder.h"

namespace vantra::quor::testing {
namespace {

// The text sits in field 1 of the constant's bytes. The field number seen in the output comes from
// the enclosing MessageOf.
Value Str(const std::string& text) { return Constant(Delimited(1, text)); }

Variable Input(int32_t id) { return MakeVariable(id, QUOR_VARIABLE_TYPE_INPUT); }
Variable Output(int32_t id, const std::optional<Value>& value) {
  return MakeVariable(id, QUOR_VARIABLE_TYPE_OUTPUT, value);
}
Variable Global(int32_t id, const std::optional<Value>& value) {
  return MakeVariable(id, QUOR_VARIABLE_TYPE_GLOBAL, value);
}

// Output 2 is a message whose field 1 copies `value`.
Transform CopyProgram(const Value& value, std::vector<Variable> before = {Input(1)}) {
  // The output is appended last so that `value` can read the variables in `before`.
  before.push_back(Output(2, MessageOf(0, {{1, value}})));
  return Program({}, std::move(before));
}

TEST(TransformProcessorTest, CountErrors) {
  RunResult one_input = RunProgram(Transform(), {""}, 0);
  EXPECT_EQ(one_input.status.code(), 8001);
  EXPECT_EQ(one_input.status.message(),
            "Inconsistent # of inputs. Number of input variables must match number of input "
            "messages. Actual: 0 input variables, 1 input messages."
            " [quor/cc/transform_processor:667]");

  RunResult outputs = RunProgram(Transform(), {}, 1);
  EXPECT_EQ(outputs.status.message(), PlainError("Inconsistent # of outputs.", 676));

  // Zero variables match zero inputs and zero outputs, so the empty program succeeds.
  RunResult nothing = RunProgram(Transform(), {}, 0);
  EXPECT_TRUE(nothing.status.ok());
}

// Each run breaks several rules at once, and the reported message shows which check came first.
// The byte 0xFF announces a further varint byte that never comes, so it cannot parse as a message.
TEST(TransformProcessorTest, ProgramIsCheckedBeforeInputsAndInputsBeforeCounts) {
  Transform unknown_kind = Program({}, {MakeVariable(5, QUOR_VARIABLE_TYPE_UNKNOWN)});
  EXPECT_EQ(RunProgram(unknown_kind, {"\xff"}, 3).status.message(),
            PlainError("QUOR_VARIABLE_TYPE_error::UNKNOWN not supported.", 633));

  EXPECT_EQ(RunProgram(Transform(), {"", "\xff"}, 3).status.message(),
            PlainError("input_message does not parse.", 650));
}

// An output must evaluate to exactly one length-delimited field whose payload parses as a message.
// The rows break this in turn with a varint, no value, two values, a payload that does not parse,
// and a variable without an expression.
TEST(TransformProcessorTest, OutputShapeErrors) {
  const struct {
    std::optional<Value> value;
    std::string error;
  } kCases[] = {
      {Constant(Varint(1, 5)), PlainError("Nested value field not found.", 2147)},
      {Choose({}), PlainError("Merging empty value.", 2136)},
      {Repeated({MessageOf(0, {}), MessageOf(0, {})}), PlainError("Exactly one value expected (2).", 2141)},
      {Str("\xff"), PlainError("Nested value field doesn't parse.", 2154)},
      {std::nullopt,
       PlainError("Unsupported value type. Quor Processor version may be too old for the "
                  "specified value type.", 745)},
  };
  for (const auto& c : kCases) {
    RunResult run = RunProgram(Program({}, {Input(1), Output(2, c.value)}), {""});
    EXPECT_EQ(run.status.code(), 8001);
    EXPECT_EQ(run.status.message(), c.error);
  }
  // A global without a value fails the same way even when no output is requested. The index 4
  // picks the row without a value, so it has to follow that row if the table is reordered.
  RunResult global = RunProgram(Program({}, {Global(3, std::nullopt)}), {}, 0);
  EXPECT_EQ(global.status.message(), kCases[4].error);
}

// Inputs bind by position and not by id: "first" goes to variable 9 and "second" to variable 3.
// Global 4 copies field 1 of variable 9, global 5 joins it with field 1 of variable 3, and the
// output writes both under field 7.
TEST(TransformProcessorTest, InputsBindInProgramOrderAndGlobalsSeeEarlierOnes) {
  Transform program = Program(
      {}, {Input(9), Global(4, Reference(9, {FieldStep(1)})), Input(3),
           Global(5, Repeated({Reference(4), Reference(3, {FieldStep(1)})})),
           Output(1, MessageOf(0, {{7, Reference(5)}}))});
  RunResult run = RunProgram(program, {Delimited(1, "first"), Delimited(1, "second")});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(run.outputs[0], Delimited(7, "first") + Delimited(7, "second"));
}

TEST(TransformProcessorTest, OutputsAreWrittenOnlyWhenAllSucceed) {
  // The first output is valid and the second fails on its empty constant. As evaluation finishes
  // before writing starts, neither string changes.
  Transform program = Program({}, {Output(1, MessageOf(0, {{1, Str("one")}})),
                                   Output(2, MessageOf(0, {{1, Constant("")}}))});
  std::string first = "keep", second = "keep";
  std::vector<std::string*> outputs = {&first, &second};
  TransformProcessor processor(program);
  EXPECT_EQ(processor.Process({}, &outputs).code(), 8001);
  EXPECT_EQ(first, "keep");
  EXPECT_EQ(second, "keep");

  outputs[1] = nullptr;  // a missing output string cannot be written
  Transform fine = Program({}, {Output(1, MessageOf(0, {})), Output(2, MessageOf(0, {}))});
  TransformProcessor writer(fine);
  EXPECT_EQ(writer.Process({}, &outputs).message(), PlainError("Output serialization failed.", 568));
  // Here both outputs evaluate and the failure comes during writing, so the string before the null
  // pointer has already been replaced, by the zero bytes of an empty message.
  EXPECT_EQ(first, "");
}

// Type 100 names its field 1 "outer", type 200 its field 3 "inner"; tag 4 of
// type 200 and type 300 are unknown.
Transform NestedFailureProgram(const Value& failing_innermost) {
  // The duplicates fix two lookup rules seen in the expected text: the first entry for type 100
  // wins, giving "outer", while the last name for tag 3 wins, giving "inner".
  std::vector<Type> types = {MessageType(100, "Outer", {{1, "outer"}}),
                             MessageType(200, "Inner", {{3, "first-name"}, {3, "inner"}}),
                             MessageType(100, "Later", {{1, "not-used"}})};
  Value inner = MessageOf(200, {{3, MessageOf(300, {{4, failing_innermost}})}});
  return Program(types, {Input(1), Output(2, MessageOf(100, {{1, inner}}))});
}

// The failing field comes first and its parents follow outward. Type 300 is not in the type table,
// so its field is shown by numbers.
TEST(TransformProcessorTest, AssignmentPathNamesFieldsInnermostFirst) {
  const std::string expected =
      "Referenced empty constant."
      "\n\tError occurred when attempting to assign the output field: \n"
      "\tUnknown field of parent type_id: 300 and field_tag: 4\n"
      "\tWhich was nested in: \n"
      "\tinner\n"
      "\touter\n"
      " [quor/cc/transform_processor:1188]";
  TransformProcessor processor(NestedFailureProgram(Constant("")));
  std::string input, output;
  std::vector<std::string*> outputs = {&output};
  // The second call on the same processor gives the same text.
  for (int call = 0; call < 2; ++call) {
    Status status = processor.Process({&input}, &outputs);
    EXPECT_EQ(status.code(), 8001);
    EXPECT_EQ(status.message(), expected);
  }
}

// The same reference copies field 2 first as a string and then as a varint, with a failed call in
// between. The last output holds only the varint, so nothing from the earlier calls remains in it.
TEST(TransformProcessorTest, SuccessiveCallsAreIndependent) {
  Transform program = CopyProgram(Reference(1, {FieldStep(2)}));
  TransformProcessor processor(program);
  std::string output;
  std::vector<std::string*> outputs = {&output};
  const std::string first = Delimited(2, "a"), second = Varint(2, 3);
  ASSERT_TRUE(processor.Process({&first}, &outputs).ok());
  EXPECT_EQ(output, Delimited(1, "a"));
  std::string bad = "\xff";
  EXPECT_FALSE(processor.Process({&bad}, &outputs).ok());
  ASSERT_TRUE(processor.Process({&second}, &outputs).ok());
  EXPECT_EQ(output, Varint(1, 3));
}

TEST(TransformProcessorTest, CopyingConstructorOutlivesTheCallersProgram) {
  auto program = std::make_unique<Transform>(CopyProgram(Str("x")));
  TransformProcessor processor(*program);
  // Frees the caller's program before the run, so a processor that only kept a reference to it
  // would read freed memory.
  program.reset();
  std::string input, output;
  std::vector<std::string*> outputs = {&output};
  ASSERT_TRUE(processor.Process({&input}, &outputs).ok());
  EXPECT_EQ(output, Delimited(1, "x"));
}

TEST(TransformProcessorTest, BorrowingConstructorLeavesTheProgramToItsOwner) {
  Transform program = CopyProgram(Str("x"));
  const std::string before = program.SerializeAsString();
  std::string input, output;
  std::vector<std::string*> outputs = {&output};
  {
    // The inner scope destroys the processor before the comparison below, so a change made during
    // the run or on destruction would show.
    TransformProcessor processor(&program);
    ASSERT_TRUE(processor.Process({&input}, &outputs).ok());
  }
  EXPECT_EQ(program.SerializeAsString(), before);

  // The cast selects the pointer constructor. A null program is accepted there and reported only
  // by Process.
  TransformProcessor missing(static_cast<const Transform*>(nullptr));
  EXPECT_EQ(missing.Process({&input}, &outputs).message(), PlainError("Transform is missing.", 612));
}

TEST(TransformProcessorTest, ProgramFromBytes) {
  const std::string program = CopyProgram(Str("x")).SerializeAsString();
  std::string input, output;
  std::vector<std::string*> outputs = {&output};
  ASSERT_TRUE(TransformProcessor::FromSerializedTransform(program)->Process({&input}, &outputs).ok());
  EXPECT_EQ(output, Delimited(1, "x"));

  // A truncated program still gives a processor, which refuses to run it.
  output = "keep";
  // Dropping the last byte makes the final length-delimited field claim more bytes than remain, so
  // parsing fails.
  auto truncated = TransformProcessor::FromSerializedTransform(program.substr(0, program.size() - 1));
  ASSERT_NE(truncated, nullptr);
  // Two calls show that the parse failure is remembered and reported each time.
  for (int call = 0; call < 2; ++call) {
    Status status = truncated->Process({&input}, &outputs);
    EXPECT_EQ(status.code(), 8001);
    EXPECT_EQ(status.message(), PlainError("Transform message does not parse.", 612));
  }
  EXPECT_EQ(output, "keep");

  // No bytes at all are the empty program.
  EXPECT_TRUE(TransformProcessor::FromSerializedTransform("")->Process({}, nullptr).ok());
}

TEST(TransformProcessorTest, FieldNumbersOutsideTheProtobufRangeFail) {
  // The values lie just below the range, negative, and just above it: 536870912 is 2^29, and field
  // numbers have 29 bits.
  for (int32_t tag : {0, -1, 536870912}) {
    // The bad tag is in a message nested inside field 1, so the path has two entries. Type 0 is
    // not in the table, and both are shown by numbers.
    RunResult run = RunProgram(CopyProgram(MessageOf(0, {{tag, Str("x")}})), {""});
    EXPECT_EQ(run.status.code(), 8001);
    EXPECT_EQ(run.status.message(),
              "Field number " + std::to_string(tag) + " is outside 1 to 536870911."
              "\n\tError occurred when attempting to assign the output field: \n"
              "\tUnknown field of parent type_id: 0 and field_tag: " + std::to_string(tag) + "\n"
              "\tWhich was nested in: \n"
              "\tUnknown field of parent type_id: 0 and field_tag: 1\n"
              " [quor/cc/transform_processor:1921]");
  }
  // The largest number is fine, and a value that writes nothing never fails.
  EXPECT_TRUE(RunProgram(CopyProgram(MessageOf(0, {{536870911, Str("x")}})), {""}).status.ok());
  // A choose without branches or fallback yields no value, so tag 0 is never written. The same
  // expression used directly as an output is an error.
  EXPECT_TRUE(RunProgram(CopyProgram(MessageOf(0, {{0, Choose({})}})), {""}).status.ok());
}

}  // namespace
}  // namespace vantra::quor::testing
