// Operators and calls of the transform processor: binary comparisons, unary
// operators with the numeric conversions, the n-ary operators (FLATTEN, AND,
// OR, MATH, SUBSTITUTE) and the call of a nested program.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "quor/cc/math_evaluator.h"
#include "quor/cc/numeric_conversion.h"
#include "quor/cc/substitute_format.h"
#include "quor/cc/transform_processor.h"

namespace vantra::quor {
namespace {

// Source lines named by the operators' error texts.
constexpr int kBinaryUnsupportedLine = 1329;
constexpr int kComparisonTypeMissingLine = 1344;
constexpr int kComparisonTypeLine = 1434;
constexpr int kUnaryUnsupportedLine = 1488;
// Same text as kComparisonTypeMissingLine, so the line number is what tells a failed conversion
// from a failed comparison.
constexpr int kConversionTypeMissingLine = 1583;
constexpr int kConversionTypeLine = 1649;
constexpr int kNAryUnsupportedLine = 1761;
constexpr int kCallTooDeepLine = 1779;
constexpr int kCallTransformLine = 1786;
constexpr int kCallOutputLine = 1814;
constexpr int kStringTypeMissingLine = 1943;
constexpr int kStringTypeLine = 2000;

// Nested calls beyond this depth fail instead of exhausting the stack.
constexpr int kMaxCallDepth = 64;

using Holder = TransformProcessor::Holder;

// The bytes include field numbers and wire types, so two holders match only if their fields were
// written alike. EvaluateBinaryOp evaluates both operands under field number 1 for this reason.
std::string Serialized(const Holder& holder) { return holder.SerializeAsString(); }

bool ReadBool(const Holder& holder) { return ReadScalar<bool>(holder.unknown_fields(), false); }

std::string ReadString(const Holder& holder) {
  return ReadScalar<std::string>(holder.unknown_fields(), std::string());
}

// Bytes of a holder's last field, as the SIZE operator counts them.
uint64_t LastFieldSize(const UnknownFieldSet& fields) {
  // Without this return an empty set would ask for the field at index -1 below.
  if (fields.empty()) return 0;
  // Earlier fields do not add up: after strings "ab" and "cde" the size is 3, not 5.
  const UnknownField& last = fields.field(fields.field_count() - 1);
  switch (last.type()) {
    case UnknownField::TYPE_VARINT:
    case UnknownField::TYPE_FIXED64:
      // A varint counts as its 64-bit value, not by its encoded length: the number 5 takes one
      // byte on the wire and still gives 8.
      return 8;
    case UnknownField::TYPE_FIXED32:
      return 4;
    case UnknownField::TYPE_LENGTH_DELIMITED:
      return last.length_delimited().size();
    case UnknownField::TYPE_GROUP:
      break;
  }
  return 0;
}

// The conversion result of a TO_* operator as one field 1.
void AppendConverted(UnaryOpType op, const Number& number, UnknownFieldSet* result) {
  // The default case takes whatever is not listed, so callers must check IsConversion first. A
  // further conversion needs its own case here, or it would be written as a UINT64.
  switch (op) {
    case QUOR_UNARY_OP_TYPE_TO_FLOAT: {
      const float value = ToFloat(number);
      uint32_t bits;
      // AddFixed32 takes an integer, so the bit pattern is copied rather than the value converted:
      // 1.0f is stored as 0x3F800000, not as 1.
      std::memcpy(&bits, &value, sizeof(bits));
      result->AddFixed32(1, bits);
      break;
    }
    case QUOR_UNARY_OP_TYPE_TO_DOUBLE: {
      const double value = ToDouble(number);
      uint64_t bits;
      std::memcpy(&bits, &value, sizeof(bits));
      result->AddFixed64(1, bits);
      break;
    }
    case QUOR_UNARY_OP_TYPE_TO_INT32:  // sign-extended to 64 bits
      // -1 becomes 0xFFFFFFFFFFFFFFFF, a varint of ten bytes, as protobuf encodes a negative
      // int32. Passing through uint32_t would give 4294967295 in five bytes, and EQUAL, which
      // compares encodings, would no longer match it with an int64 of -1.
      result->AddVarint(1, static_cast<uint64_t>(static_cast<int64_t>(ToInt32(number))));
      break;
    case QUOR_UNARY_OP_TYPE_TO_UINT32:
      result->AddVarint(1, ToUInt32(number));
      break;
    case QUOR_UNARY_OP_TYPE_TO_INT64:
      result->AddVarint(1, static_cast<uint64_t>(ToInt64(number)));
      break;
    default:  // QUOR_UNARY_OP_TYPE_TO_UINT64
      result->AddVarint(1, ToUInt64(number));
      break;
  }
}

bool IsConversion(UnaryOpType op) {
  // Depends on the enum's numbering: an operator numbered between these two counts as a conversion
  // and reaches AppendConverted, so a new one that does not convert has to be numbered outside the
  // range.
  return op >= QUOR_UNARY_OP_TYPE_TO_FLOAT && op <= QUOR_UNARY_OP_TYPE_TO_UINT64;
}

// A number the enum does not define has no descriptor and gives an empty name, so the error text
// then ends after the colon.
std::string UnaryOpName(int op) {
  const auto* value = UnaryOpType_descriptor()->FindValueByNumber(op);
  return value == nullptr ? std::string() : value->name();
}

}  // namespace

// Builds the number as field 1 of a scratch set, then AppendRetagged adds it to the target under
// the caller's tag. Comparisons, NOT, COUNT, SIZE and the logical operators all deliver their
// results this way.
Status TransformProcessor::AppendVarint(uint64_t value, int32_t tag, Holder* target) {
  UnknownFieldSet result;
  result.AddVarint(1, value);
  return AppendRetagged(result, tag, target);
}

// The pointer leads into field_types_ itself, so it is for immediate use and not for keeping
// across a change of the map. Null means the type id has no entry; the callers turn that into
// errors with texts of their own.
const int32_t* TransformProcessor::FindFieldType(int32_t type_id) const {
  auto found = field_types_.find(type_id);
  return found == field_types_.end() ? nullptr : &found->second;
}

// --- Binary ---

Status TransformProcessor::EvaluateBinaryOp(const BinaryOpValue& op, int32_t tag, Holder* target) {
  // Both operands are evaluated before the operator is looked at, so a failure in b fails the
  // whole operation even where a alone would settle a binary OR. EvaluateShortCircuit differs in
  // this. Field number 1 for both keeps the tag from influencing EQUAL.
  Holder a, b;
  Status status = Evaluate(op.a_value(), 1, &a);
  if (status.ok()) status = Evaluate(op.b_value(), 1, &b);
  if (!status.ok()) return status;

  bool result = false;
  switch (op.binary_op_type()) {
    case QUOR_BINARY_OP_TYPE_EQUAL:  // by wire encoding
      // A varint 1 and a fixed32 1 are unequal here, and so are the doubles 0.0 and -0.0, whose
      // bits differ. Two operands without fields are equal.
      result = Serialized(a) == Serialized(b);
      break;
// The binary AND and OR are deprecated in favour of the n-ary ones, but
// programs that use them still run.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    case QUOR_BINARY_OP_TYPE_LOGICAL_AND:
      result = ReadBool(a) && ReadBool(b);
      break;
    case QUOR_BINARY_OP_TYPE_LOGICAL_OR:
      result = ReadBool(a) || ReadBool(b);
      break;
#pragma GCC diagnostic pop
    case QUOR_BINARY_OP_TYPE_LESS_THAN:
    case QUOR_BINARY_OP_TYPE_LESS_EQ:
    case QUOR_BINARY_OP_TYPE_GREATER_THAN:
    case QUOR_BINARY_OP_TYPE_GREATER_EQ:
      status = CompareNumerically(op, a, b, &result);
      if (!status.ok()) return status;
      break;
    default:
      return RaiseError(kBinaryUnsupportedLine, "Binary op unsupported.");
  }
  return AppendVarint(result ? 1 : 0, tag, target);
}

// Both operands are read as the type of `a_value`.
Status TransformProcessor::CompareNumerically(const BinaryOpValue& op, const Holder& a,
                                              const Holder& b, bool* result) {
  // The type id of b is not consulted. Reading both with one type gives two Numbers of the same
  // alternative, which CompareNumbers requires.
  const int32_t* field_type = FindFieldType(op.a_value().type_id());
  if (field_type == nullptr) {
    return RaiseError(kComparisonTypeMissingLine,
                      "Numeric conversion did not find expected type info.");
  }
  const auto type = static_cast<FieldType>(*field_type);
  std::optional<Number> left = ReadNumber(a.unknown_fields(), type);
  std::optional<Number> right = ReadNumber(b.unknown_fields(), type);
  // An operand with no value does not end here, since ReadNumber gives 0 for it; this is for types
  // outside the six numeric ones, such as STRING.
  if (!left || !right) {
    return RaiseError(kComparisonTypeLine, "Numeric comparison encountered unexpected operand type.");
  }
  *result = CompareNumbers(op.binary_op_type(), *left, *right);
  return Status();
}

// --- Unary ---

Status TransformProcessor::EvaluateUnaryOp(const UnaryOpValue& op, int32_t tag, Holder* target) {
  Holder a;
  Status status = Evaluate(op.a_value(), 1, &a);
  if (!status.ok()) return status;

  const UnaryOpType type = op.unary_op_type();
  // These four operators work on the fields alone and return at once. Conversions and unknown
  // operators leave the switch, because a conversion also needs the operand's field type.
  switch (type) {
    case QUOR_UNARY_OP_TYPE_LOGICAL_NOT:
      return AppendVarint(ReadBool(a) ? 0 : 1, tag, target);
    case QUOR_UNARY_OP_TYPE_COUNT:
      // Counts the fields the operand produced, so a reference to a repeated field with three
      // entries gives 3 and an operand that yields nothing gives 0.
      return AppendVarint(a.unknown_fields().field_count(), tag, target);
    case QUOR_UNARY_OP_TYPE_SIZE:
      return AppendVarint(LastFieldSize(a.unknown_fields()), tag, target);
    case QUOR_UNARY_OP_TYPE_BYTES: {
      // A value that is not message-valued gives an empty field.
      Holder message;
      // The error is dropped, and Clear removes whatever MergeValue may have added before it
      // failed, so that no partial message gets into the output.
      if (!MergeValue(a, &message).ok()) message.Clear();
      return AddMessage(message, tag, target);
    }
    default:
      break;
  }
  // Tested before the type lookup, so an unsupported operator is reported as such and not as
  // missing type info. It also keeps other operators out of the default case of AppendConverted.
  if (!IsConversion(type)) {
    return RaiseError(kUnaryUnsupportedLine, "Unary op unsupported: " + UnaryOpName(type));
  }
  // The operator names the target type only; the source type comes from the operand's type id. The
  // wire bits alone do not settle it: a varint with all 64 bits set is -1 as INT64 but
  // 18446744073709551615 as UINT64.
  const int32_t* from_type = FindFieldType(op.a_value().type_id());
  if (from_type == nullptr) {
    return RaiseError(kConversionTypeMissingLine,
                      "Numeric conversion did not find expected type info.");
  }
  std::optional<Number> number = ReadNumber(a.unknown_fields(), static_cast<FieldType>(*from_type));
  if (!number) {
    return RaiseError(kConversionTypeLine, "Numeric conversion encountered unexpected 'from' type.");
  }
  UnknownFieldSet result;
  AppendConverted(type, *number, &result);
  return AppendRetagged(result, tag, target);
}

// --- N-ary ---

Status TransformProcessor::EvaluateNAryOp(const NAryOpValue& op, int32_t tag, Holder* target) {
  switch (op.nary_op_type()) {
    case QUOR_NARY_OP_TYPE_FLATTEN:
      // Passes the caller's tag and target straight on, so the values' fields land side by side in
      // the target with no message around them.
      return EvaluateEach(op.values(), tag, target);
    case QUOR_NARY_OP_TYPE_LOGICAL_AND:
      return EvaluateShortCircuit(op, /*stop_at=*/false, tag, target);
    case QUOR_NARY_OP_TYPE_LOGICAL_OR:
      return EvaluateShortCircuit(op, /*stop_at=*/true, tag, target);
    case QUOR_NARY_OP_TYPE_MATH:
      return EvaluateMathOp(op, tag, target);
    case QUOR_NARY_OP_TYPE_SUBSTITUTE:
      return EvaluateSubstitute(op, tag, target);
    default:
      return RaiseError(kNAryUnsupportedLine, "N-ary op unsupported.");
  }
}

// AND stops at the first false value, OR at the first true one; each value
// read becomes the result, which starts false.
Status TransformProcessor::EvaluateShortCircuit(const NAryOpValue& op, bool stop_at, int32_t tag,
                                                Holder* target) {
  bool result = false;
  // For AND over 1, 0, 1 the first value sets the result to true, the second sets it to false and
  // ends the loop, and the third is not evaluated, so an error in it does not surface. If no value
  // equals stop_at, the last one read decides. An empty list gives 0 for both operators.
  for (const Value& value : op.values()) {
    Holder holder;
    Status status = Evaluate(value, 1, &holder);
    if (!status.ok()) return status;
    result = ReadBool(holder);
    if (result == stop_at) break;
  }
  return AppendVarint(result ? 1 : 0, tag, target);
}

// The first value is the expression, the others its float arguments a, b, ...
Status TransformProcessor::EvaluateMathOp(const NAryOpValue& op, int32_t tag, Holder* target) {
  std::string expression;
  std::vector<float> arguments;
  for (int i = 0; i < op.values_size(); ++i) {
    Holder holder;
    Status status = Evaluate(op.values(i), 1, &holder);
    if (!status.ok()) return status;
    if (i == 0) {
      expression = ReadString(holder);
    } else {
      // An argument without a value still takes its place, as 0. Skipping it would shift the later
      // arguments to the wrong letters.
      arguments.push_back(ReadScalar<float>(holder.unknown_fields(), 0.0f));
    }
  }
  float result = 0;
  Status status = EvaluateMath(expression, arguments, &result);
  if (!status.ok()) return status;  // 7004, passed on unchanged
  UnknownFieldSet field;
  uint32_t bits;
  std::memcpy(&bits, &result, sizeof(bits));
  field.AddFixed32(1, bits);
  return AppendRetagged(field, tag, target);
}

// The first value is the format, the others the arguments $0, $1, ...
Status TransformProcessor::EvaluateSubstitute(const NAryOpValue& op, int32_t tag, Holder* target) {
  std::string format;
  std::vector<std::string> arguments;
  for (int i = 0; i < op.values_size(); ++i) {
    Holder holder;
    Status status = Evaluate(op.values(i), 1, &holder);
    if (!status.ok()) return status;
    if (i == 0) {
      // The format is read as a string without a look at its type id; only the arguments go
      // through ArgumentText.
      format = ReadString(holder);
      continue;
    }
    std::string text;
    // The value is passed along with its holder because the holder has just the wire fields; the
    // type id that selects the text form is in the value.
    status = ArgumentText(op.values(i), holder, &text);
    if (!status.ok()) return status;
    // Since the format is value 0, value i becomes argument i - 1: the second value is $0.
    arguments.push_back(std::move(text));
  }
  std::string expanded;
  // The fault carries its own line number from the format scanner, so none of this file's line
  // constants is used.
  if (MaybeFault fault = ExpandSubstitute(format, arguments, &expanded)) {
    return PositionedError(fault->line, fault->text);
  }
  UnknownFieldSet field;
  field.AddLengthDelimited(1, expanded);
  return AppendRetagged(field, tag, target);
}

// The text of a substitute argument, by the field type of its own type id.
Status TransformProcessor::ArgumentText(const Value& value, const Holder& holder,
                                        std::string* text) {
  const int32_t* field_type = FindFieldType(value.type_id());
  if (field_type == nullptr) {
    return RaiseError(kStringTypeMissingLine, "String conversion did not find expected type info.");
  }
  const UnknownFieldSet& fields = holder.unknown_fields();
  switch (*field_type) {
    case QUOR_FIELD_TYPE_DOUBLE:  // six significant digits, as printf's %g
      *text = absl::StrCat(ReadScalar<double>(fields, 0.0));
      return Status();
    // Widening to double does not show in the text, because six digits round it away: 0.1f is
    // about 0.10000000149 as a double and still prints as 0.1.
    case QUOR_FIELD_TYPE_FLOAT:
      *text = absl::StrCat(static_cast<double>(ReadScalar<float>(fields, 0.0f)));
      return Status();
    case QUOR_FIELD_TYPE_INT64:
      *text = absl::StrCat(ReadScalar<int64_t>(fields, 0));
      return Status();
    case QUOR_FIELD_TYPE_UINT64:
      *text = absl::StrCat(ReadScalar<uint64_t>(fields, 0));
      return Status();
    case QUOR_FIELD_TYPE_INT32:
      *text = absl::StrCat(ReadScalar<int32_t>(fields, 0));
      return Status();
    case QUOR_FIELD_TYPE_UINT32:
      *text = absl::StrCat(ReadScalar<uint32_t>(fields, 0));
      return Status();
    case QUOR_FIELD_TYPE_BOOL:
      *text = ReadScalar<bool>(fields, false) ? "true" : "false";
      return Status();
    case QUOR_FIELD_TYPE_STRING:
      *text = ReadScalar<std::string>(fields, std::string());
      return Status();
    default:
      return RaiseError(kStringTypeLine, "String conversion found unexpected type.");
  }
}

// --- Call ---

Status TransformProcessor::EvaluateCall(const CallValue& call, int32_t tag, Holder* target) {
  Holder holder;
  // The program is itself a computed value: a string holding a serialized Transform, parsed anew
  // on each call.
  Status status = Evaluate(call.transform_value(), 1, &holder);
  if (!status.ok()) return status;
  auto program = std::make_unique<Transform>();
  if (!program->ParseFromString(ReadString(holder))) {
    return RaiseError(kCallTransformLine, "Call invocation Transform message failed to deserialize.");
  }
  // Evaluate adds to its target, so without the Clear the program's bytes would stay in the holder
  // beside the input.
  holder.Clear();
  status = Evaluate(call.input_value(), 1, &holder);
  if (!status.ok()) return status;
  const std::string input = ReadString(holder);

  // At depth 63 the nested processor still runs, at depth 64; from depth 64 the call fails. The
  // test follows the evaluation of both operands, so their errors are reported first.
  if (call_depth_ + 1 > kMaxCallDepth) {
    return RaiseError(kCallTooDeepLine, "Call invocation nested more than " +
                                            std::to_string(kMaxCallDepth) + " levels deep.");
  }
  auto nested = std::make_unique<TransformProcessor>(*program);
  // The nested processor is a new object with its own counter. Unless the depth is handed on, a
  // program that calls itself would never reach the limit.
  nested->call_depth_ = call_depth_ + 1;
  nested->fast_paths_ = fast_paths_;
  std::string output;
  std::vector<std::string*> outputs = {&output};
  // The nested program is run with exactly one input message and one output message. The input is
  // passed by address, so the local string has to stay alive until Process returns.
  status = nested->Process({&input}, &outputs);
  if (!status.ok()) return status;  // the nested program's own text

  Holder result;
  // The output bytes are parsed back into fields so that AddMessage can place them under the tag
  // as one nested message.
  if (!result.ParseFromString(output)) {
    return RaiseError(kCallOutputLine, "Call invocation output value failed to deserialize.");
  }
  return AddMessage(result, tag, target);
}

}  // namespace vantra::quor
