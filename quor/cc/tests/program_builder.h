// Test support for the engine: wire bytes written field by field, Quor
// programs built from small expression helpers, and a runner that returns the
// status and output of one Process call.
#ifndef QUOR_CC_TESTS_PROGRAM_BUILDER_H_
#define QUOR_CC_TESTS_PROGRAM_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quor/cc/status.h"
#include "quor/proto/quor_transform.pb.h"

namespace vantra::quor::testing {

// --- Wire fields ---
std::string Varint(int32_t number, uint64_t value);
std::string Fixed32(int32_t number, uint32_t value);
std::string Fixed64(int32_t number, uint64_t value);
std::string FloatField(int32_t number, float value);
std::string DoubleField(int32_t number, double value);
std::string Delimited(int32_t number, const std::string& payload);

// --- Expressions ---
Value Constant(const std::string& wire, int32_t type_id = 0);
Step FieldStep(int32_t tag);
Step IndexStep(const Value& index);
Step KeyStep(const Value& key);
Value Reference(int32_t variable_id, std::vector<Step> steps = {}, int32_t type_id = 0);
Value MessageOf(int32_t type_id, std::vector<std::pair<int32_t, Value>> fields);
Value Choose(std::vector<std::pair<Value, Value>> branches,
             std::optional<Value> otherwise = std::nullopt);
Value Repeated(std::vector<Value> values, int32_t type_id = 0);
Value MapOver(int32_t element_id, const Value& source, const Value& target, int32_t index_id = 0,
              int32_t count_id = 0);
Value Update(int32_t accumulator_id, const Value& initial, std::vector<Value> updates);
Value Binary(BinaryOpType op, const Value& a, const Value& b);
Value Unary(UnaryOpType op, const Value& a);
Value NAry(NAryOpType op, std::vector<Value> values);
Value Call(const Value& transform, const Value& input);

// --- Program ---
Type MessageType(int32_t type_id, const std::string& name,
                 std::vector<std::pair<int32_t, std::string>> fields);
Type ScalarType(int32_t type_id, FieldType field_type);
Variable MakeVariable(int32_t id, VariableType kind, const std::optional<Value>& value = std::nullopt,
                      int32_t type_id = 0);
Transform Program(std::vector<Type> types, std::vector<Variable> variables);

// The standard test program: INPUT 1, and OUTPUT 2 whose message (type 100,
// "Out") carries `result` as its field 1, named "result". Further types join
// the table after type 100.
inline constexpr int32_t kInputId = 1;
inline constexpr int32_t kOutputTypeId = 100;
Transform ResultProgram(const Value& result, std::vector<Type> more_types = {},
                        std::vector<Variable> more_variables = {});

struct RunResult {
  Status status;
  std::vector<std::string> outputs;
};
// Runs `program` once on a fresh processor with `output_count` outputs, with
// the processor's fast paths on or off.
RunResult RunProgram(const Transform& program, const std::vector<std::string>& inputs,
              size_t output_count = 1, bool fast_paths = true);

// The full text of an engine error raised inside the field "result" of the
// standard program, and of one raised outside any message field.
std::string ErrorInResult(const std::string& text, int line);
std::string PlainError(const std::string& text, int line);

}  // namespace vantra::quor::testing

#endif  // QUOR_CC_TESTS_PROGRAM_BUILDER_H_
