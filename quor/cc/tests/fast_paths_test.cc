// The processor's fast paths (canonical bytes bound, read and emitted as they
// are; a map moving elements out of its own source) against its general path:
// every program and input must give the same status, text and output bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quor/cc/tests/program_builder.h"
#include "quor/cc/transform_processor.h"

namespace vantra::quor::testing {
namespace {

// These ids name variables inside the test programs, and a program tells its variables apart by id
// alone. They therefore differ from one another. A map case that binds an id already in use does
// so to exercise rebinding.
constexpr int32_t kOutputId = 2;
constexpr int32_t kElementId = 10;
constexpr int32_t kIndexId = 11;
constexpr int32_t kCountId = 12;
constexpr int32_t kAccumulatorId = 13;
constexpr int32_t kNilId = 14;
constexpr int32_t kNilTypeId = 200;

// Takes ints so that a byte such as 0x85 can be written without a narrowing error, and appends
// them one at a time so that zero bytes survive. Bytes({0x08, 0x85, 0x00}) is three bytes long,
// where a string built from a plain literal would end before the zero.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int byte : bytes) text.push_back(static_cast<char>(byte));
  return text;
}

// INPUT 1 and OUTPUT 2 computed by `output`, with a NIL-typed variable.
Transform OutputProgram(const Value& output) {
  // The NIL variable has no value and is declared in every program built here, so an expression
  // can refer to kNilId without its own variable list. Only the update case makes use of it.
  return Program({ScalarType(kNilTypeId, QUOR_FIELD_TYPE_NIL)},
                 {MakeVariable(kInputId, QUOR_VARIABLE_TYPE_INPUT),
                  MakeVariable(kNilId, QUOR_VARIABLE_TYPE_SCOPED, std::nullopt, kNilTypeId),
                  MakeVariable(kOutputId, QUOR_VARIABLE_TYPE_OUTPUT, output)});
}

// Each tag goes one message level deeper: Field({2, 1}) reads field 1 inside field 2 of the input,
// and Field({1}) stops at the top level.
Value Field(std::vector<int32_t> tags) {
  std::vector<Step> steps;
  for (int32_t tag : tags) steps.push_back(FieldStep(tag));
  return Reference(kInputId, steps);
}

// Puts the value under one field number of a new message, so the output shows what a reference
// found: a varint 5 read from field 1 and wrapped with tag 4 comes out as Varint(4, 5).
Value Wrap(int32_t tag, const Value& value) { return MessageOf(0, {{tag, value}}); }

// Three elements of one repeated field, the last of them empty, so that maps and copies also meet
// a zero-length element.
const std::string kStrings = Delimited(1, "a") + Delimited(1, "bc") + Delimited(1, "");
// Field 2 occurs twice with another field between, so a path through it has to visit both
// messages. Their fields numbered 1 hold a varint, a string and a varint, which mixes wire types
// under one path.
const std::string kNested = Varint(1, 7) + Delimited(2, Varint(1, 5) + Delimited(1, "x")) +
                            Fixed32(3, 9) + Delimited(2, Varint(1, 6));

struct Case {
  const char* name;
  Transform program;
  std::string input;
  // Pinned output of a successful run; none to compare the two paths only.
  std::optional<std::string> expected;
};

// In the raw bytes 0x08 is the tag of varint field 1, and 0x85 0x00 spells 5 in two bytes where
// 0x05 is enough; the pinned output has the short form. 0x0B and 0x0C open and close group 1. The
// 300-byte string needs a two-byte length, and so does the message around it at 303 bytes (tag,
// two length bytes, 300). Constants carry their value in field 1, hence the Delimited(1, ...)
// around raw output bytes.
std::vector<Case> Cases() {
  // A reference is only an id until it is evaluated, so this one value serves several maps. In the
  // nested map it must mean the inner element inside the inner map and the outer element again
  // afterwards.
  const Value element = Reference(kElementId);
  return {
      {"identity, canonical", OutputProgram(Reference(kInputId)), kNested, kNested},
      {"identity, redundant varint byte", OutputProgram(Reference(kInputId)),
       Bytes({0x08, 0x85, 0x00}), Varint(1, 5)},
      {"identity, group kept", OutputProgram(Reference(kInputId)), Bytes({0x0B, 0x08, 0x01, 0x0C}),
       Bytes({0x0B, 0x08, 0x01, 0x0C})},
      {"input that does not parse", OutputProgram(Reference(kInputId)), Bytes({0xFF}),
       std::nullopt},
      {"repeated field", OutputProgram(Wrap(4, Field({1}))), kStrings, std::nullopt},
      {"descend two levels", OutputProgram(Wrap(4, Field({2, 1}))), kNested, std::nullopt},
      {"descend into non-canonical bytes", OutputProgram(Wrap(4, Field({2, 1}))),
       Delimited(2, Bytes({0x08, 0x85, 0x00})), Varint(4, 5)},
      {"descend into a varint", OutputProgram(Wrap(4, Field({1, 1}))), kNested, std::nullopt},
      {"descend into bytes that do not parse", OutputProgram(Wrap(4, Field({2, 1}))),
       Delimited(2, Bytes({0xFF})), std::nullopt},
      {"nested message of a two-byte length", OutputProgram(Wrap(1, Wrap(2, Field({1})))),
       Delimited(1, std::string(300, 'x')), Delimited(1, Delimited(2, std::string(300, 'x')))},
      {"missing field", OutputProgram(Wrap(4, Field({9}))), kNested, ""},
      {"missing inner field", OutputProgram(Wrap(4, Field({2, 9}))), kNested, ""},
      {"non-canonical input, steps", OutputProgram(Wrap(4, Field({1}))),
       Bytes({0x08, 0x85, 0x00, 0x08, 0x01}), std::nullopt},
      {"output not canonical", OutputProgram(Constant(Delimited(1, Bytes({0x08, 0x85, 0x00})))), "",
       Varint(1, 5)},
      {"output that does not parse", OutputProgram(Constant(Delimited(1, Bytes({0xFF})))), "",
       std::nullopt},
      {"output a scalar", OutputProgram(Constant(Varint(1, 1))), "", std::nullopt},
      {"map with index and count",
       OutputProgram(Wrap(
           1,
           MapOver(kElementId, Field({1}),
                   MessageOf(0, {{1, element}, {2, Reference(kIndexId)}, {3, Reference(kCountId)}}),
                   kIndexId, kCountId))),
       kStrings, std::nullopt},
      {"map referring to its element twice",
       OutputProgram(
           Wrap(1, MapOver(kElementId, Field({1}), MessageOf(0, {{1, element}, {2, element}})))),
       kStrings, std::nullopt},
      {"map over scalars",
       OutputProgram(Wrap(1, MapOver(kElementId, Field({1}), Wrap(1, element)))),
       Varint(1, 3) + Fixed32(1, 4) + Fixed64(1, 5) + Delimited(1, "s"), std::nullopt},
      {"nested map reusing the element id",
       OutputProgram(Wrap(
           1, MapOver(kElementId, Field({1}),
                      Repeated({Wrap(1, element), MapOver(kElementId, Field({1}), Wrap(2, element)),
                                Wrap(3, element)})))),
       kStrings, std::nullopt},
      {"map rebinding the input's id to non-canonical elements",
       OutputProgram(Wrap(1, MapOver(kInputId, Field({2}),
                                     Wrap(1, Reference(kInputId, {FieldStep(1)}))))),
       Delimited(2, Bytes({0x08, 0x85, 0x00})) + Delimited(2, Varint(1, 6)),
       Delimited(1, Varint(1, 5)) + Delimited(1, Varint(1, 6))},
      {"update deleting by nil",
       OutputProgram(Update(kAccumulatorId, Reference(kInputId),
                            {MessageOf(0, {{1, Reference(kNilId)}, {5, Constant(Varint(1, 8))}}),
                             MessageOf(0, {{6, Field({2, 1})}})})),
       kNested, std::nullopt},
  };
}

TEST(FastPathsTest, SameResultAsTheGeneralPath) {
  for (const Case& c : Cases()) {
    const RunResult fast = RunProgram(c.program, {c.input}, 1, /*fast_paths=*/true);
    const RunResult general = RunProgram(c.program, {c.input}, 1, /*fast_paths=*/false);
    // Failures must match as well, down to the text, so cases that are meant to fail need no
    // expected error of their own.
    EXPECT_EQ(fast.status.code(), general.status.code()) << c.name;
    EXPECT_EQ(fast.status.message(), general.status.message()) << c.name;
    EXPECT_EQ(fast.outputs, general.outputs) << c.name;
    // Comparing the two paths cannot show an error they share; a pinned output can.
    if (c.expected) {
      EXPECT_TRUE(fast.status.ok()) << c.name << ": " << fast.status.message();
      EXPECT_EQ(fast.outputs[0], *c.expected) << c.name;
    }
  }
}

// A nested program of a call takes the caller's setting; both settings agree.
TEST(FastPathsTest, CallsAgreeToo) {
  // The nested program walks two levels down, so it has descending work of its own to do under
  // whichever setting it runs with.
  const Transform inner = OutputProgram(Wrap(4, Field({2, 1})));
  // A call takes its program as data: the serialized bytes sit in field 1 of a constant, and the
  // whole input is handed on as the nested program's single input.
  const Transform outer = OutputProgram(
      Wrap(1, Call(Constant(Delimited(1, inner.SerializeAsString())), Reference(kInputId))));
  const RunResult fast = RunProgram(outer, {kNested}, 1, true);
  const RunResult general = RunProgram(outer, {kNested}, 1, false);
  // Without this check the test would also pass if both runs failed and left equal outputs.
  EXPECT_TRUE(fast.status.ok()) << fast.status.message();
  EXPECT_EQ(fast.outputs, general.outputs);
}

}  // namespace
}  // namespace vantra::quor::testing
