/*
 * Writes protobuf wire bytes by hand and assembles Quor programs as message objects, so a test
 * controls both the exact bytes and the exact program shape. The wire helpers join a tag and a
 * payload into a string, while the expression helpers return a Value, so calls nest and inner
 * expressions are built before outer ones. Constant joins the two sides by storing wire bytes in a
 * Value. ResultProgram wraps one expression in a whole program, and RunProgram executes a program
 * and gathers its status and outputs. No state is kept between calls.
 */
#include "quor/cc/tests/program_builder.h"

#include <cstring>

#include "quor/cc/transform_processor.h"

namespace vantra::quor::testing {
namespace {

// Emits seven bits per byte, lowest group first, with the high bit set on each byte except the
// last. For 300 the first byte is 0x2C with 0x80 added, 0xAC, and the remaining value 2 gives
// 0x02. The loop tests at the end so that zero still produces one byte.
std::string VarintBytes(uint64_t value) {
  std::string bytes;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    bytes.push_back(static_cast<char>(byte));
  } while (value != 0);
  return bytes;
}

// The wire type takes the low three bits and the field number the bits above, so field 1 with wire
// type 2 gives 0x0A. A negative number is sign-extended by the cast and yields a ten-byte tag.
std::string Tag(int32_t number, int wire_type) {
  return VarintBytes((static_cast<uint64_t>(number) << 3) | wire_type);
}

template <typename Bits>
std::string LittleEndian(Bits bits) {
  std::string bytes;
  // Shifting instead of copying memory gives the same bytes on a host of either byte order:
  // 0x01020304 becomes 04 03 02 01.
  for (size_t i = 0; i < sizeof(Bits); ++i) bytes.push_back(static_cast<char>(bits >> (8 * i)));
  return bytes;
}

}  // namespace

std::string Varint(int32_t number, uint64_t value) { return Tag(number, 0) + VarintBytes(value); }
std::string Fixed64(int32_t number, uint64_t value) { return Tag(number, 1) + LittleEndian(value); }
std::string Fixed32(int32_t number, uint32_t value) { return Tag(number, 5) + LittleEndian(value); }

std::string FloatField(int32_t number, float value) {
  uint32_t bits;
  // Copies the bit pattern without converting the number, so 1.0f becomes 0x3F800000. A plain cast
  // to uint32_t would give 1.
  std::memcpy(&bits, &value, sizeof(bits));
  return Fixed32(number, bits);
}

std::string DoubleField(int32_t number, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return Fixed64(number, bits);
}

// The length counts payload bytes, so nested messages and zero bytes pass through intact.
// Delimited(1, "x") is 0A 01 78.
std::string Delimited(int32_t number, const std::string& payload) {
  return Tag(number, 2) + VarintBytes(payload.size()) + payload;
}

// The bytes are stored unchecked, which lets tests pass empty or malformed constants on purpose.
Value Constant(const std::string& wire, int32_t type_id) {
  Value value;
  value.set_type_id(type_id);
  value.mutable_constant_value()->set_value(wire);
  return value;
}

Step FieldStep(int32_t tag) {
  Step step;
  step.set_field_tag(tag);
  return step;
}

Step IndexStep(const Value& index) {
  Step step;
  *step.mutable_array_index() = index;
  return step;
}

Step KeyStep(const Value& key) {
  Step step;
  *step.mutable_map_key() = key;
  return step;
}

// Steps keep the order given. They are taken by value so that they can be moved into the message.
Value Reference(int32_t variable_id, std::vector<Step> steps, int32_t type_id) {
  Value value;
  value.set_type_id(type_id);
  VariableValue* reference = value.mutable_variable_value();
  reference->set_variable_id(variable_id);
  for (Step& step : steps) *reference->add_steps() = std::move(step);
  return value;
}

// Fields keep their order, and tags are not checked, so out-of-range or repeated tags can be
// built. An empty list still marks the message value as present, which makes an empty message
// different from a Value with nothing set.
Value MessageOf(int32_t type_id, std::vector<std::pair<int32_t, Value>> fields) {
  Value value;
  value.set_type_id(type_id);
  MessageValue* message = value.mutable_message_value();
  for (auto& [tag, field_value] : fields) {
    MessageValueField* field = message->add_fields();
    field->set_tag(tag);
    *field->mutable_value() = std::move(field_value);
  }
  return value;
}

Value Choose(std::vector<std::pair<Value, Value>> branches, std::optional<Value> otherwise) {
  Value value;
  // Called before the loop so that Choose({}) still carries a choose value.
  ChooseValue* choose = value.mutable_choose_value();
  for (auto& [when, then] : branches) {
    WhenThenValue* branch = choose->add_when_then_values();
    *branch->mutable_when_value() = std::move(when);
    *branch->mutable_then_value() = std::move(then);
  }
  // Left unset when absent, so a missing fallback stays distinct from a fallback that is an empty
  // Value.
  if (otherwise) *choose->mutable_otherwise_value() = *otherwise;
  return value;
}

Value Repeated(std::vector<Value> values, int32_t type_id) {
  Value value;
  value.set_type_id(type_id);
  // The repeated value is created only inside the loop, so an empty list leaves it unset, unlike
  // in Choose and MessageOf.
  for (Value& part : values) *value.mutable_repeated_value()->add_values() = std::move(part);
  return value;
}

Value MapOver(int32_t element_id, const Value& source, const Value& target, int32_t index_id,
              int32_t count_id) {
  Value value;
  MapValue* map = value.mutable_map_value();
  map->set_scoped_singular_variable_id(element_id);
  *map->mutable_repeated_source() = source;
  *map->mutable_target_value() = target;
  map->set_scoped_index_variable_id(index_id);
  map->set_scoped_count_variable_id(count_id);
  return value;
}

Value Update(int32_t accumulator_id, const Value& initial, std::vector<Value> updates) {
  Value value;
  UpdateValue* update = value.mutable_update_value();
  update->set_scoped_variable_id(accumulator_id);
  *update->mutable_initial_value() = initial;
  for (Value& part : updates) *update->add_update_values() = std::move(part);
  return value;
}

Value Binary(BinaryOpType op, const Value& a, const Value& b) {
  Value value;
  // Each mutable call returns the same submessage, so these statements fill one node. Both
  // operands are copied, and a caller may reuse them.
  value.mutable_binary_op_value()->set_binary_op_type(op);
  *value.mutable_binary_op_value()->mutable_a_value() = a;
  *value.mutable_binary_op_value()->mutable_b_value() = b;
  return value;
}

Value Unary(UnaryOpType op, const Value& a) {
  Value value;
  value.mutable_unary_op_value()->set_unary_op_type(op);
  *value.mutable_unary_op_value()->mutable_a_value() = a;
  return value;
}

Value NAry(NAryOpType op, std::vector<Value> values) {
  Value value;
  // Setting the operator first makes the n-ary value present even when there are no operands.
  value.mutable_nary_op_value()->set_nary_op_type(op);
  for (Value& part : values) *value.mutable_nary_op_value()->add_values() = std::move(part);
  return value;
}

Value Call(const Value& transform, const Value& input) {
  Value value;
  *value.mutable_call_value()->mutable_transform_value() = transform;
  *value.mutable_call_value()->mutable_input_value() = input;
  return value;
}

Type MessageType(int32_t type_id, const std::string& name,
                 std::vector<std::pair<int32_t, std::string>> fields) {
  Type type;
  type.set_type_id(type_id);
  type.set_field_type(QUOR_FIELD_TYPE_MESSAGE);
  MessageTypeInfo* info = type.mutable_message_type_info();
  info->set_name(name);
  // Two entries with the same tag are both kept, in order; the nested failure test depends on
  // this.
  for (auto& [tag, field_name] : fields) {
    Field* field = info->add_fields();
    field->set_tag(tag);
    field->set_name(field_name);
  }
  return type;
}

Type ScalarType(int32_t type_id, FieldType field_type) {
  Type type;
  type.set_type_id(type_id);
  type.set_field_type(field_type);
  return type;
}

Variable MakeVariable(int32_t id, VariableType kind, const std::optional<Value>& value,
                      int32_t type_id) {
  Variable variable;
  variable.set_variable_id(id);
  variable.set_variable_type(kind);
  variable.set_type_id(type_id);
  // Without a value the field stays unset, as for an input, and a test can also use this to
  // declare an output that has no expression.
  if (value) *variable.mutable_value() = *value;
  return variable;
}

Transform Program(std::vector<Type> types, std::vector<Variable> variables) {
  Transform program;
  for (Type& type : types) *program.add_types() = std::move(type);
  for (Variable& variable : variables) *program.add_variables() = std::move(variable);
  return program;
}

Transform ResultProgram(const Value& result, std::vector<Type> more_types,
                        std::vector<Variable> more_variables) {
  // The standard type goes in front of the caller's types, and the extra variables go between
  // input and output, so that `result` can refer to them. Ids 1 and 2 are already used by the
  // input and the output.
  std::vector<Type> types = {MessageType(kOutputTypeId, "Out", {{1, "result"}})};
  for (Type& type : more_types) types.push_back(std::move(type));
  std::vector<Variable> variables = {MakeVariable(kInputId, QUOR_VARIABLE_TYPE_INPUT)};
  for (Variable& variable : more_variables) variables.push_back(std::move(variable));
  variables.push_back(MakeVariable(2, QUOR_VARIABLE_TYPE_OUTPUT,
                                   MessageOf(kOutputTypeId, {{1, result}})));
  return Program(std::move(types), std::move(variables));
}

RunResult RunProgram(const Transform& program, const std::vector<std::string>& inputs,
              size_t output_count, bool fast_paths) {
  TransformProcessor processor(program);
  processor.set_fast_paths(fast_paths);
  std::vector<const std::string*> input_pointers;
  for (const std::string& input : inputs) input_pointers.push_back(&input);
  RunResult result;
  // Sized before any address is taken, because growing the vector later could move the strings and
  // leave the pointers dangling.
  result.outputs.resize(output_count);
  std::vector<std::string*> output_pointers;
  for (std::string& output : result.outputs) output_pointers.push_back(&output);
  result.status = processor.Process(input_pointers, &output_pointers);
  return result;
}

// The word "result" here has to match the name ResultProgram gives to field 1 of its output type.
// The text is compared whole, so tabs, line breaks and the space before the bracket count.
std::string ErrorInResult(const std::string& text, int line) {
  return text + "\n\tError occurred when attempting to assign the output field: \n\tresult\n" +
         " [quor/cc/transform_processor:" + std::to_string(line) + "]";
}

std::string PlainError(const std::string& text, int line) {
  return text + " [quor/cc/transform_processor:" + std::to_string(line) + "]";
}

}  // namespace vantra::quor::testing
