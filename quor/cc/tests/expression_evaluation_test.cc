// Structural expressions run as small programs over one input message: each
// case's expression fills field 1 ("result") of the output message, and the
// case gives the output bytes or the full error text.
#include <gtest/gtest.h>

#include "quor/cc/tests/program_builder.h"
#include "quor/cc/transform_processor.h"

namespace vantra::quor::testing {
namespace {

// Ids the cases refer to.
constexpr int32_t kNilTypeId = 900;
// The ids from here on differ from one another, so a variable is hidden only where a case reuses
// an id on purpose, as AccumulatorRemovedByNestedMap does.
constexpr int32_t kNilVariableId = 50;
constexpr int32_t kGlobalId = 60;
constexpr int32_t kElementId = 10;
constexpr int32_t kIndexId = 11;
constexpr int32_t kCountId = 12;
constexpr int32_t kAccumulatorId = 20;

// Key in field 1 and value in field 2, the layout protobuf gives the entries of a map field.
std::string MapEntry(const std::string& key, const std::string& value) {
  return Delimited(1, key) + Delimited(2, value);
}

// The input: a scalar, a repeated string, a nested message and maps.
const std::string& Input() {
  // Several cases depend on details of this message: key "k1" occurs twice in field 4, the entry
  // in field 5 has a key but no value, and field 7 holds a proper entry followed by a varint. A
  // change here alters expected outputs, since WholeInput compares all of it. Being static, the
  // string also keeps its address, which SoftErrorTest passes to Process.
  static const std::string input =
      Varint(1, 7) + Delimited(2, "a") + Delimited(2, "b") + Delimited(2, "c") +
      Delimited(3, Delimited(1, "x") + Varint(2, 9)) +
      Delimited(4, MapEntry("k1", "v1")) + Delimited(4, MapEntry("AF", "first")) +
      Delimited(4, MapEntry("BA", "second")) + Delimited(4, MapEntry("k1", "v1-later")) +
      Delimited(5, Delimited(1, "nv")) + Delimited(6, Varint(1, 3) + Delimited(2, "three")) +
      Delimited(7, MapEntry("k", "v")) + Varint(7, 1);
  return input;
}

// The field number 1 inside the constant does not show in the output, because a value is retagged
// to the field it fills.
Value Str(const std::string& text) { return Constant(Delimited(1, text)); }
Value Int(uint64_t number) { return Constant(Varint(1, number)); }
Value InputAt(std::vector<Step> steps) { return Reference(kInputId, std::move(steps)); }

// Cases fill the members by position, so an error case writes "" for the output, and a case with a
// global gives both output and error before it.
struct EvalCase {
  const char* name;
  Value result;
  std::string output = {};  // expected output bytes when `error` is empty
  std::string error = {};   // expected full error text
  std::optional<Value> global = std::nullopt;  // value of GLOBAL kGlobalId
};

// GoogleTest finds this function through the argument's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const EvalCase& c, std::ostream* out) { *out << c.name; }

class ExpressionEvaluationTest : public ::testing::TestWithParam<EvalCase> {};

TEST_P(ExpressionEvaluationTest, GivesOutputOrError) {
  const EvalCase& c = GetParam();
  // The nil variable is declared in every program, while the global is added only for cases that
  // supply one.
  std::vector<Variable> variables = {
      MakeVariable(kNilVariableId, QUOR_VARIABLE_TYPE_SCOPED, std::nullopt, kNilTypeId)};
  if (c.global) variables.push_back(MakeVariable(kGlobalId, QUOR_VARIABLE_TYPE_GLOBAL, c.global));
  Transform program =
      ResultProgram(c.result, {ScalarType(kNilTypeId, QUOR_FIELD_TYPE_NIL)}, std::move(variables));

  RunResult run = RunProgram(program, {Input()});
  // An empty error text marks a case that must succeed. Soft errors do not fail the run, so those
  // cases also come this way and expect an output without the field.
  if (c.error.empty()) {
    ASSERT_TRUE(run.status.ok()) << run.status.message();
    EXPECT_EQ(run.outputs[0], c.output);
  } else {
    EXPECT_EQ(run.status.code(), 8001);
    EXPECT_EQ(run.status.message(), c.error);
  }
}

// A constant may hold several fields; each goes to field 1 with its wire type kept and in the same
// order. The byte 0xff has its continuation bit set and nothing after it, so it is a cut-off tag
// and does not parse. An empty constant is an error, unlike Choose({}), which yields no value and
// no error.
const EvalCase kConstantCases[] = {
    {"ConstantIsRetagged", Constant(Varint(3, 5)), Varint(1, 5)},
    {"ConstantOfSeveralFields", Constant(Varint(1, 1) + Fixed32(2, 2) + Delimited(9, "z")),
     Varint(1, 1) + Fixed32(1, 2) + Delimited(1, "z")},
    {"EmptyConstant", Constant(""), "", ErrorInResult("Referenced empty constant.", 1188)},
    {"UnparsableConstant", Constant("\xff"), "", ErrorInResult("Constant value does not parse.", 1175)},
    {"NoKindSet", Value(), "",
     ErrorInResult("Unsupported value type. Quor Processor version may be too old for the "
                   "specified value type.", 745)},
};
INSTANTIATE_TEST_SUITE_P(Constants, ExpressionEvaluationTest, ::testing::ValuesIn(kConstantCases));

// The two descents fail at different points: field 1 is a varint and has no bytes to enter (970),
// while field 2 holds one-letter strings that do not parse as a message (979). The number in
// parentheses tells apart errors that share a text. Choose({}) serves here as an expression that
// yields nothing. The cases on kGlobalId give the global's value as their last member.
const EvalCase kReferenceCases[] = {
    {"WholeInput", InputAt({}), Delimited(1, Input())},
    {"RepeatedFieldYieldsAllEntries", InputAt({FieldStep(2)}),
     Delimited(1, "a") + Delimited(1, "b") + Delimited(1, "c")},
    {"ArrayIndex", InputAt({FieldStep(2), IndexStep(Int(1))}), Delimited(1, "b")},
    {"ArrayIndexOutOfRangeIsSoft", InputAt({FieldStep(2), IndexStep(Int(5))}), ""},
    {"ArrayIndexOfNothingIsSoft", InputAt({FieldStep(2), IndexStep(Choose({}))}), ""},
    {"ArrayIndexWithoutField", InputAt({IndexStep(Int(0))}), "",
     ErrorInResult("array-index has no field specified.", 869)},
    {"ArrayIndexMustBeVarint", InputAt({FieldStep(2), IndexStep(Constant(Fixed32(1, 0)))}), "",
     ErrorInResult("Invalid index value FIXED32.", 2054)},
    {"MissingFieldIsSoft", InputAt({FieldStep(9)}), ""},
    {"NestedField", InputAt({FieldStep(3), FieldStep(2)}), Varint(1, 9)},
    {"DescendIntoScalar", InputAt({FieldStep(1), FieldStep(2)}), "",
     ErrorInResult("Referenced input field not found (2).", 970)},
    {"DescendIntoNonMessage", InputAt({FieldStep(2), FieldStep(1)}), "",
     ErrorInResult("Referenced input field not found (2).", 979)},
    {"StepWithoutKind", InputAt({Step()}), "", ErrorInResult("Unsupported step type (1).", 957)},
    {"NextStepWithoutKind", InputAt({FieldStep(2), Step()}), "",
     ErrorInResult("Unsupported step type (2).", 991)},
    {"MissingVariable", Reference(77), "", ErrorInResult("Referenced missing variable id.", 795)},
    {"GlobalOfThreeScalars", Reference(kGlobalId), Varint(1, 1) + Varint(1, 2) + Varint(1, 3), "",
     Repeated({Int(1), Constant(Varint(1, 2) + Varint(1, 3))})},
    {"StepsIntoSeveralValues", Reference(kGlobalId, {FieldStep(1)}), "",
     ErrorInResult("Exactly one value expected (1).", 826), Repeated({Int(1), Int(2)})},
    {"StepsIntoScalar", Reference(kGlobalId, {FieldStep(1)}), "",
     ErrorInResult("Nested value field not found.", 832), Int(1)},
    {"StepsIntoNonMessage", Reference(kGlobalId, {FieldStep(1)}), "",
     ErrorInResult("Nested value field doesn't parse.", 839), Str("\xff")},
    {"EmptyGlobal", Reference(kGlobalId), "", ErrorInResult("Referenced empty value.", 809),
     Choose({})},
};
INSTANTIATE_TEST_SUITE_P(References, ExpressionEvaluationTest, ::testing::ValuesIn(kReferenceCases));

// The search runs from the last entry back. That is why "k1" gives "v1-later", and why the
// trailing varint in field 7 hides the proper entry for "k" before it. The colliding keys show
// that equal hashes are not enough for a match. A fixed64 3 does not find the varint key 3, so the
// wire type of a key has to agree too.
const EvalCase kMapLookupCases[] = {
    {"LastEntryWins", InputAt({FieldStep(4), KeyStep(Str("k1"))}), Delimited(1, "v1-later")},
    // "AF" and "BA" hash alike; each finds its own entry.
    {"CollidingKeyEarlier", InputAt({FieldStep(4), KeyStep(Str("AF"))}), Delimited(1, "first")},
    {"CollidingKeyLater", InputAt({FieldStep(4), KeyStep(Str("BA"))}), Delimited(1, "second")},
    {"MissingKeyIsSoft", InputAt({FieldStep(4), KeyStep(Str("zz"))}), ""},
    {"EntryWithoutValueIsSoft", InputAt({FieldStep(5), KeyStep(Str("nv"))}), ""},
    {"IntegerKey", InputAt({FieldStep(6), KeyStep(Int(3))}), Delimited(1, "three")},
    {"KeyOfOtherWireTypeDoesNotMatch", InputAt({FieldStep(6), KeyStep(Constant(Fixed64(1, 3)))}),
     ""},
    // The last field 7 is a varint: the search ends there.
    {"MalformedEntryEndsSearch", InputAt({FieldStep(7), KeyStep(Str("k"))}), ""},
    {"KeyOfNothingIsSoft", InputAt({FieldStep(4), KeyStep(Choose({}))}), ""},
    {"KeyWithoutField", InputAt({KeyStep(Str("k1"))}), "",
     ErrorInResult("map-key has no field specified.", 910)},
    {"ValueThenField", InputAt({FieldStep(6), KeyStep(Int(3)), FieldStep(1)}), "",
     ErrorInResult("Referenced input field not found (2).", 979)},
};
INSTANTIATE_TEST_SUITE_P(MapLookups, ExpressionEvaluationTest, ::testing::ValuesIn(kMapLookupCases));

// Message fields come out in the order listed, not sorted by number: 2, 1, 2 stays as it is. A
// condition without a value counts as not met, whereas one of the wrong wire type is an error. The
// low 32 bits of 1ull << 40 are all zero, so that case would fail if a condition were cut to 32
// bits before the test.
const EvalCase kStructureCases[] = {
    {"EmptyMessage", MessageOf(0, {}), Delimited(1, "")},
    {"MessageFieldsInOrder", MessageOf(0, {{2, Int(5)}, {1, Str("s")}, {2, Int(6)}}),
     Delimited(1, Varint(2, 5) + Delimited(1, "s") + Varint(2, 6))},
    {"ChooseSkipsConditionWithoutValue",
     Choose({{Choose({}), Str("first")}, {Int(1), Str("second")}}), Delimited(1, "second")},
    {"ChooseFalseThenOtherwise", Choose({{Int(0), Str("first")}}, Str("other")),
     Delimited(1, "other")},
    {"ChooseNothing", Choose({{Int(0), Str("first")}}), ""},
    {"ChooseLargeVarintIsTrue", Choose({{Int(1ull << 40), Str("yes")}}), Delimited(1, "yes")},
    {"ChooseFixed32Condition", Choose({{Constant(Fixed32(1, 1)), Str("x")}}), "",
     ErrorInResult("Invalid truth value FIXED32.", 2018)},
    {"RepeatedInOrder", Repeated({Int(1), Str("two"), Int(3)}),
     Varint(1, 1) + Delimited(1, "two") + Varint(1, 3)},
    {"RepeatedStopsAtFailure", Repeated({Int(1), Constant("")}), "",
     ErrorInResult("Referenced empty constant.", 1188)},
};
INSTANTIATE_TEST_SUITE_P(Structures, ExpressionEvaluationTest, ::testing::ValuesIn(kStructureCases));

// Shows all three bindings of a map in one message per element: for "b" in the input's field 2 it
// is {1: "b", 2: 1, 3: 3}.
Value ElementIndexCount() {
  return MessageOf(0, {{1, Reference(kElementId)}, {2, Reference(kIndexId)}, {3, Reference(kCountId)}});
}

// Indexes start at 0, and the count is the size of the whole source, known from the first element
// on. In MapElementSteps both "k1" entries appear, in wire order, since iterating over a map field
// does not drop earlier duplicates as a key lookup does. When the body fails, the run gives the
// error and not the elements done so far.
const EvalCase kMapCases[] = {
    {"MapBindsElementIndexAndCount",
     MapOver(kElementId, InputAt({FieldStep(2)}), ElementIndexCount(), kIndexId, kCountId),
     Delimited(1, Delimited(1, "a") + Varint(2, 0) + Varint(3, 3)) +
         Delimited(1, Delimited(1, "b") + Varint(2, 1) + Varint(3, 3)) +
         Delimited(1, Delimited(1, "c") + Varint(2, 2) + Varint(3, 3))},
    {"MapOverEmptySource", MapOver(kElementId, Choose({}), ElementIndexCount(), kIndexId, kCountId),
     ""},
    {"ScopedVariablesEndWithTheMap",
     Repeated({MapOver(kElementId, Int(1), Int(2)), Reference(kElementId)}), "",
     ErrorInResult("Referenced missing variable id.", 795)},
    // Scalar elements are bound with their own wire type.
    {"MapOverScalars", MapOver(kElementId, Constant(Varint(1, 4) + Fixed32(1, 5)), Reference(kElementId)),
     Varint(1, 4) + Fixed32(1, 5)},
    {"MapElementSteps",
     MapOver(kElementId, InputAt({FieldStep(4)}), Reference(kElementId, {FieldStep(2)})),
     Delimited(1, "v1") + Delimited(1, "first") + Delimited(1, "second") + Delimited(1, "v1-later")},
    {"MapStopsAtFailure", MapOver(kElementId, InputAt({FieldStep(2)}), Constant("")), "",
     ErrorInResult("Referenced empty constant.", 1188)},
};
INSTANTIATE_TEST_SUITE_P(Maps, ExpressionEvaluationTest, ::testing::ValuesIn(kMapCases));

// Reads one field of the accumulator as it stands when the reference is evaluated, with the
// updates before it already applied.
Value Accumulated(int32_t tag) { return Reference(kAccumulatorId, {FieldStep(tag)}); }

// An update changes the accumulator field by field: from {1: "a"}, the update {1: nil, 2: "b"}
// removes field 1 and adds field 2. Updates run in order and see earlier ones, so Accumulated(2)
// finds the "b" just added and copies it to field 3. A nested map bound to the accumulator's id
// removes that variable when it ends; the numbers (1) to (3) in the error texts show at which
// point its absence was noticed.
const EvalCase kUpdateCases[] = {
    {"UpdateDeletesByNil",
     Update(kAccumulatorId, MessageOf(0, {{1, Str("a")}}),
            {MessageOf(0, {{1, Reference(kNilVariableId)}, {2, Str("b")}})}),
     Delimited(1, Delimited(2, "b"))},
    {"UpdateAppendsInOrder",
     Update(kAccumulatorId, MessageOf(0, {{1, Str("a")}}),
            {MessageOf(0, {{2, Str("b")}}), MessageOf(0, {{3, Accumulated(2)}})}),
     Delimited(1, Delimited(1, "a") + Delimited(2, "b") + Delimited(3, "b"))},
    {"UpdateWithoutUpdates", Update(kAccumulatorId, MessageOf(0, {{1, Int(1)}}), {}),
     Delimited(1, Varint(1, 1))},
    {"UpdateInitialMustBeMessage", Update(kAccumulatorId, Int(1), {}), "",
     ErrorInResult("Nested value field not found.", 2147)},
    {"UpdateValueMustBeMessage", Update(kAccumulatorId, MessageOf(0, {}), {Int(1)}), "",
     ErrorInResult("Nested value field not found.", 2147)},
    {"AccumulatorEndsWithTheUpdate",
     Repeated({Update(kAccumulatorId, MessageOf(0, {}), {}), Reference(kAccumulatorId)}), "",
     ErrorInResult("Referenced missing variable id.", 795)},
    {"NilOutsideUpdate", Reference(kNilVariableId), "",
     ErrorInResult("Scoped update accumulator is missing. (1)", 762)},
    // A map inside the update reuses the accumulator's id and removes it.
    {"AccumulatorRemovedByNestedMap",
     Update(kAccumulatorId, MessageOf(0, {}),
            {MessageOf(0, {{1, MapOver(kAccumulatorId, Int(1), Int(2))}})}),
     "", ErrorInResult("Scoped update accumulator is missing. (3)", 1116)},
    {"NilAfterAccumulatorRemoved",
     Update(kAccumulatorId, MessageOf(0, {}),
            {MessageOf(0, {{1, MapOver(kAccumulatorId, Int(1), Int(2))},
                           {2, Reference(kNilVariableId)}})}),
     "", std::string("Scoped update accumulator is missing. (2)") +
             "\n\tError occurred when attempting to assign the output field: \n"
             "\tUnknown field of parent type_id: 0 and field_tag: 2\n"
             "\tWhich was nested in: \n\tresult\n [quor/cc/transform_processor:771]"},
};
INSTANTIATE_TEST_SUITE_P(Updates, ExpressionEvaluationTest, ::testing::ValuesIn(kUpdateCases));

// Soft errors are dropped by default; a strict processor returns them and a
// listener sees the dropped ones.
class SoftErrorTest : public ::testing::Test {
 protected:
  // Keeps the texts in order of arrival, so that a test can check both how many soft errors were
  // reported and what they said.
  struct Recorder : ErrorListener {
    void OnSoftError(const Status& status) override { texts.push_back(status.message()); }
    std::vector<std::string> texts;
  };

  // Sets up the processor directly, because strictness and the listener have to be in place before
  // Process is called. The recorder is passed by pointer and must live until then.
  Status RunWith(const Value& result, bool strict, Recorder* recorder) {
    Transform program = ResultProgram(result);
    TransformProcessor processor(program);
    processor.set_strict(strict);
    processor.set_error_listener(recorder);
    std::string output;
    std::vector<std::string*> outputs = {&output};
    return processor.Process({&Input()}, &outputs);
  }
};

TEST_F(SoftErrorTest, TextsOfTheSoftErrors) {
  // The index 0xFFFFFFFF is read as a signed 32-bit number, hence the -1 in its text. The key
  // "zz\0yy" is given with its length of 5 so that the zero byte is part of it, and the message
  // shows it only up to that byte. A key that is not a string is reported by its hash instead.
  const struct {
    Value result;
    std::string text;
    int line;
  } kCases[] = {
      {InputAt({FieldStep(9)}), "Referenced input field not found.", 863},
      {InputAt({FieldStep(2), IndexStep(Choose({}))}), "Referenced array index field not found.", 888},
      {InputAt({FieldStep(2), IndexStep(Int(0xFFFFFFFF))}), "Invalid array index: -1 specified.", 902},
      {InputAt({FieldStep(4), KeyStep(Choose({}))}), "Referenced map key field not found.", 931},
      {InputAt({FieldStep(4), KeyStep(Str(std::string("zz\0yy", 5)))}),
       "Invalid map key 'zz' specified.", 944},
      {InputAt({FieldStep(6), KeyStep(Int(1))}), "Invalid map key with hash: 78125 specified.", 944},
  };
  // Every expression runs twice. The lenient run succeeds and the listener receives exactly one
  // text; the strict run returns that same text as its status.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Recorder recorder;
    EXPECT_TRUE(RunWith(c.result, false, &recorder).ok());
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(recorder.texts[0], ErrorInResult(c.text, c.line));

    // A fresh recorder, so that the text from the lenient run does not count against the check
    // that a strict run reports nothing to the listener.
    Recorder unused;
    Status strict = RunWith(c.result, true, &unused);
    EXPECT_EQ(strict.code(), 8001);
    EXPECT_EQ(strict.message(), ErrorInResult(c.text, c.line));
    EXPECT_TRUE(unused.texts.empty());
  }
}

}  // namespace
}  // namespace vantra::quor::testing
