// The structural expression kinds of the transform processor: constants,
// variable references with their steps, messages, choices, repeated values,
// maps and updates, each appending its result fields at a tag.
#include <climits>
#include <string>
#include <vector>

#include "absl/cleanup/cleanup.h"
#include "quor/cc/canonical_wire.h"
#include "quor/cc/transform_processor.h"

namespace vantra::quor {
namespace {

// Source lines named by the error texts of the expression kinds.
constexpr int kAccumulatorMissingLine = 762;
constexpr int kAccumulatorHolderMissingLine = 771;
constexpr int kMissingVariableLine = 795;
constexpr int kEmptyValueLine = 809;
constexpr int kStepsNotOneValueLine = 826;
constexpr int kStepsNotNestedLine = 832;
constexpr int kStepsUnparsableLine = 839;
constexpr int kFieldNotFoundLine = 863;
constexpr int kArrayIndexWithoutFieldLine = 869;
constexpr int kArrayIndexFieldMissingLine = 888;
constexpr int kInvalidArrayIndexLine = 902;
constexpr int kMapKeyWithoutFieldLine = 910;
constexpr int kMapKeyFieldMissingLine = 931;
constexpr int kInvalidMapKeyLine = 944;
constexpr int kUnsupportedStepLine = 957;
constexpr int kDescendNotNestedLine = 970;
constexpr int kDescendUnparsableLine = 979;
constexpr int kUnsupportedNextStepLine = 991;
constexpr int kNestedSerializationLine = 1042;
constexpr int kAccumulatorRemovedLine = 1116;
constexpr int kConstantUnparsableLine = 1175;
constexpr int kEmptyConstantLine = 1188;

using Holder = TransformProcessor::Holder;

// Lengths below this take one varint byte.
constexpr size_t kOneByteLengthLimit = 128;

// Map entries are messages with the key in field 1 and the value in field 2.
constexpr int32_t kMapEntryKey = 1;
constexpr int32_t kMapEntryValue = 2;

// Looks `key` (whose hash is `hash`) up among the map entries numbered
// `number`, the last entry on the wire first, and copies the entry's value
// into `value`. Keys are compared by their bytes and wire type, not only by
// hash, so two keys that hash alike never stand for each other. An entry met
// that is not a well-formed entry ends the search.
bool FindMapValue(const UnknownFieldSet& fields, int32_t number, const UnknownField& key,
                  uint32_t hash, UnknownFieldSet* value) {
  for (int i = fields.field_count() - 1; i >= 0; --i) {
    const UnknownField& entry = fields.field(i);
    if (entry.number() != number) continue;
    Holder parsed;
    if (entry.type() != UnknownField::TYPE_LENGTH_DELIMITED ||
        !parsed.ParseFromString(entry.length_delimited())) {
      return false;
    }
    const UnknownField* entry_key = FindField(parsed.unknown_fields(), kMapEntryKey);
    uint32_t entry_hash = 0;
    if (entry_key == nullptr || KeyHash(*entry_key, &entry_hash)) return false;
    if (entry_hash != hash || !SameValue(*entry_key, key)) continue;
    const UnknownField* entry_value = FindField(parsed.unknown_fields(), kMapEntryValue);
    if (entry_value == nullptr) return false;
    value->Clear();
    value->AddField(*entry_value);
    return true;
  }
  return false;
}

std::string InvalidMapKeyText(const UnknownField& key, uint32_t hash) {
  if (key.type() == UnknownField::TYPE_LENGTH_DELIMITED) {
    const std::string& bytes = key.length_delimited();
    return "Invalid map key '" + bytes.substr(0, bytes.find('\0')) + "' specified.";
  }
  return "Invalid map key with hash: " + std::to_string(hash) + " specified.";
}

void SelectField(const UnknownField& field, UnknownFieldSet* selected) {
  selected->Clear();
  selected->AddField(field);
}

std::unique_ptr<Holder> VarintHolder(uint64_t value) {
  auto holder = std::make_unique<Holder>();
  holder->mutable_unknown_fields()->AddVarint(1, value);
  return holder;
}

// Calls `use` on each field of canonical `fields` whose number is `number`.
template <typename Use>
void ForEachFieldNumbered(std::string_view fields, int32_t number, Use use) {
  CanonicalFieldReader reader(fields);
  WireField field;
  while (reader.Next(&field)) {
    if (field.number == number) use(field);
  }
}

}  // namespace

Status TransformProcessor::AppendRetagged(const UnknownFieldSet& fields, int32_t tag,
                                          Holder* target) {
  if (fields.empty()) return Status();
  Status status = CheckFieldNumber(tag);
  if (!status.ok()) return status;
  // RetagFields checks every field before it appends any, so it can write
  // straight into the target.
  if (MaybeFault fault = RetagFields(fields, tag, target->mutable_unknown_fields())) {
    return RaiseError(*fault);
  }
  return Status();
}

Status TransformProcessor::EvaluateConstant(const ConstantValue& constant, int32_t tag,
                                            Holder* target) {
  Holder parsed;
  if (!parsed.ParseFromString(constant.value())) {
    return RaiseError(kConstantUnparsableLine, "Constant value does not parse.");
  }
  if (parsed.unknown_fields().empty()) {
    return RaiseError(kEmptyConstantLine, "Referenced empty constant.");
  }
  return AppendRetagged(parsed.unknown_fields(), tag, target);
}

Status TransformProcessor::EvaluateVariable(const VariableValue& variable, int32_t tag,
                                            Holder* target) {
  if (IsNilVariable(variable.variable_id())) return DeleteByNil(tag);
  const Holder* holder = FindVariableValue(variable.variable_id());
  if (holder == nullptr) return RaiseError(kMissingVariableLine, "Referenced missing variable id.");
  if (holder->unknown_fields().empty()) return RaiseError(kEmptyValueLine, "Referenced empty value.");
  if (variable.steps().empty()) return AppendRetagged(holder->unknown_fields(), tag, target);
  return EvaluateSteps(variable, *holder, tag, target);
}

Status TransformProcessor::EvaluateSteps(const VariableValue& variable, const Holder& holder,
                                         int32_t tag, Holder* target) {
  static constexpr UnwrapSite kStepsSite = {kEmptyValueLine, "Referenced empty value.",
                                           kStepsNotOneValueLine, "Exactly one value expected (1).",
                                           kStepsNotNestedLine, kStepsUnparsableLine};
  if (fast_paths_) {
    Status in_place;
    if (EvaluateFieldStepsInPlace(variable, holder, tag, target, &in_place)) return in_place;
  }
  // The steps work on their own copy: evaluating an index or key may rebind
  // variables, including this one.
  Holder current;
  Status status = UnwrapMessageValue(holder, kStepsSite, &current);
  if (!status.ok()) return status;
  int32_t pending_tag = 0;
  UnknownFieldSet selected;  // the current field, once a step has found one

  const int step_count = variable.steps_size();
  for (int i = 0; i < step_count; ++i) {
    const Step& step = variable.steps(i);
    switch (step.step_case()) {
      case Step::kFieldTag: {
        pending_tag = step.field_tag();
        const UnknownField* field = FindField(current.unknown_fields(), pending_tag);
        if (field == nullptr) return SoftError(kFieldNotFoundLine, "Referenced input field not found.");
        SelectField(*field, &selected);
        break;
      }
      case Step::kArrayIndex: {
        if (pending_tag == 0) {
          return RaiseError(kArrayIndexWithoutFieldLine, "array-index has no field specified.");
        }
        Holder index_holder;
        const UnknownField* index_field = nullptr;
        status = EvaluateStepOperand(step.array_index(), &index_holder, &index_field);
        if (!status.ok()) return status;
        if (index_field == nullptr) {
          return SoftError(kArrayIndexFieldMissingLine, "Referenced array index field not found.");
        }
        uint32_t index = 0;
        if (MaybeFault fault = IndexValue(*index_field, &index)) return RaiseError(*fault);
        const UnknownField* field = FindNthField(current.unknown_fields(), pending_tag, index);
        if (field == nullptr) {
          return SoftError(kInvalidArrayIndexLine, "Invalid array index: " +
                                                       std::to_string(static_cast<int32_t>(index)) +
                                                       " specified.");
        }
        SelectField(*field, &selected);
        pending_tag = 0;
        break;
      }
      case Step::kMapKey: {
        if (pending_tag == 0) {
          return RaiseError(kMapKeyWithoutFieldLine, "map-key has no field specified.");
        }
        Holder key_holder;
        const UnknownField* key = nullptr;
        status = EvaluateStepOperand(step.map_key(), &key_holder, &key);
        if (!status.ok()) return status;
        if (key == nullptr) {
          return SoftError(kMapKeyFieldMissingLine, "Referenced map key field not found.");
        }
        uint32_t hash = 0;
        if (MaybeFault fault = KeyHash(*key, &hash)) return RaiseError(*fault);
        if (!FindMapValue(current.unknown_fields(), pending_tag, *key, hash, &selected)) {
          return SoftError(kInvalidMapKeyLine, InvalidMapKeyText(*key, hash));
        }
        pending_tag = 0;
        break;
      }
      case Step::STEP_NOT_SET:
        return RaiseError(kUnsupportedStepLine, "Unsupported step type (1).");
    }
    if (i + 1 == step_count) break;
    switch (variable.steps(i + 1).step_case()) {
      case Step::kFieldTag: {  // descend into the current field's message
        const UnknownField& field = selected.field(0);
        if (field.type() != UnknownField::TYPE_LENGTH_DELIMITED) {
          return RaiseError(kDescendNotNestedLine, "Referenced input field not found (2).");
        }
        Holder nested;
        if (!nested.ParseFromString(field.length_delimited())) {
          return RaiseError(kDescendUnparsableLine, "Referenced input field not found (2).");
        }
        current.Swap(&nested);
        break;
      }
      case Step::kArrayIndex:
      case Step::kMapKey:  // selects among the fields numbered pending_tag
        break;
      case Step::STEP_NOT_SET:
        return RaiseError(kUnsupportedNextStepLine, "Unsupported step type (2).");
    }
  }

  // A path ending in a field tag yields every field of that number.
  if (pending_tag != 0) {
    UnknownFieldSet all;
    CollectFields(current.unknown_fields(), pending_tag, &all);
    return AppendRetagged(all, tag, target);
  }
  return AppendRetagged(selected, tag, target);
}

TransformProcessor::InPlace TransformProcessor::ResolveFieldStepsInPlace(
    const VariableValue& variable, const Holder& holder, std::string_view* fields,
    int32_t* number, Status* status) {
  // Only field-tag steps: they evaluate nothing, so giving up part-way has no
  // effect and the general path starts over.
  if (variable.steps().empty()) return InPlace::kGeneral;
  for (const Step& step : variable.steps()) {
    if (step.step_case() != Step::kFieldTag) return InPlace::kGeneral;
  }
  const UnknownFieldSet& held = holder.unknown_fields();
  if (held.field_count() != 1 || held.field(0).type() != UnknownField::TYPE_LENGTH_DELIMITED) {
    return InPlace::kGeneral;  // the general path names the fault
  }
  std::string_view current = held.field(0).length_delimited();
  if (!IsKnownCanonical(&holder) && !IsCanonicalMessage(current)) return InPlace::kGeneral;

  const int step_count = variable.steps_size();
  int32_t pending_tag = 0;
  WireField found;
  for (int i = 0; i < step_count; ++i) {
    pending_tag = variable.steps(i).field_tag();
    CanonicalFieldReader reader(current);
    bool present = false;
    while (reader.Next(&found)) {
      if (found.number == pending_tag) {
        present = true;
        break;
      }
    }
    if (!present) {
      *status = SoftError(kFieldNotFoundLine, "Referenced input field not found.");
      return InPlace::kDone;
    }
    if (i + 1 == step_count) break;
    // Descend into the found field's message.
    if (found.type != UnknownField::TYPE_LENGTH_DELIMITED) {
      *status = RaiseError(kDescendNotNestedLine, "Referenced input field not found (2).");
      return InPlace::kDone;
    }
    if (!IsCanonicalMessage(found.bytes)) return InPlace::kGeneral;
    current = found.bytes;
  }
  // The last step was a field tag: every field of that number, of which there
  // is at least one.
  *fields = current;
  *number = pending_tag;
  return InPlace::kFields;
}

bool TransformProcessor::EvaluateFieldStepsInPlace(const VariableValue& variable,
                                                   const Holder& holder, int32_t tag,
                                                   Holder* target, Status* status) {
  std::string_view fields;
  int32_t number = 0;
  switch (ResolveFieldStepsInPlace(variable, holder, &fields, &number, status)) {
    case InPlace::kGeneral:
      return false;
    case InPlace::kDone:
      return true;
    case InPlace::kFields:
      break;
  }
  // The bytes hold no group, so only the tag can fail.
  *status = CheckFieldNumber(tag);
  if (!status->ok()) return true;
  ForEachFieldNumbered(fields, number, [&](const WireField& field) {
    AppendWireField(field, tag, target->mutable_unknown_fields());
  });
  return true;
}

Status TransformProcessor::EvaluateStepOperand(const Value& value, Holder* holder,
                                               const UnknownField** operand) {
  Status status = Evaluate(value, 1, holder);
  *operand = status.ok() ? FindField(holder->unknown_fields(), 1) : nullptr;
  return status;
}

// Deletes the fields numbered `tag` from the innermost update's accumulator.
Status TransformProcessor::DeleteByNil(int32_t tag) {
  if (accumulator_stack_.empty()) {
    return RaiseError(kAccumulatorMissingLine, "Scoped update accumulator is missing. (1)");
  }
  Holder* accumulator = FindVariableValue(accumulator_stack_.back());
  if (accumulator == nullptr) {
    return RaiseError(kAccumulatorHolderMissingLine, "Scoped update accumulator is missing. (2)");
  }
  Holder message;
  Status status = MergeValue(*accumulator, &message);
  if (!status.ok()) return status;
  message.mutable_unknown_fields()->DeleteByNumber(tag);
  Holder rewrapped;
  status = AddMessage(message, 1, &rewrapped);
  if (!status.ok()) return status;
  ++holder_edits_;
  accumulator->Swap(&rewrapped);
  return Status();
}

Status TransformProcessor::EvaluateMessage(const MessageValue& message, int32_t type_id,
                                           int32_t tag, Holder* target) {
  if (fast_paths_) {
    // Built straight as bytes, then moved into the target's field.
    std::string built;
    Status status = BuildMessageBytes(message, type_id, &built);
    if (status.ok()) status = CheckBuiltMessage(built.size(), tag);
    if (!status.ok()) return status;
    target->mutable_unknown_fields()->AddLengthDelimited(tag)->swap(built);
    return Status();
  }
  Holder built;
  for (const MessageValueField& field : message.fields()) {
    assignment_path_.emplace_back(type_id, field.tag());
    absl::Cleanup pop_path = [this] { assignment_path_.pop_back(); };
    Status status = Evaluate(field.value(), field.tag(), &built);
    if (!status.ok()) return status;
  }
  return AppendSerialized(built, tag, target, kNestedSerializationLine,
                          "Nested message serialization failed.");
}

Status TransformProcessor::CheckBuiltMessage(size_t size, int32_t tag) const {
  Status status = CheckFieldNumber(tag);
  if (!status.ok()) return status;
  // Protobuf refuses to serialize a message above 2 GB.
  if (size > static_cast<size_t>(INT_MAX)) {
    return RaiseError(kNestedSerializationLine, "Nested message serialization failed.");
  }
  return Status();
}

Status TransformProcessor::BuildMessageBytes(const MessageValue& message, int32_t type_id,
                                             std::string* out) {
  for (const MessageValueField& field : message.fields()) {
    assignment_path_.emplace_back(type_id, field.tag());
    absl::Cleanup pop_path = [this] { assignment_path_.pop_back(); };
    Status status = EvaluateInto(field.value(), field.tag(), out);
    if (!status.ok()) return status;
  }
  return Status();
}

// Appends to `out` the serialized form of what Evaluate would append to a
// holder, in the same order and with the same checks. Messages, maps, repeated
// values and references are written directly; every other kind is evaluated
// into a holder whose fields are then written.
Status TransformProcessor::EvaluateInto(const Value& value, int32_t tag, std::string* out) {
  switch (value.value_case()) {
    case Value::kMessageValue: {
      // Built in place after its tag and a one-byte length, which grows (moving
      // the content) only for a message of 128 bytes or more. A failure leaves
      // `out` half-written, but a failure ends the call.
      AppendTagBytes(tag, UnknownField::TYPE_LENGTH_DELIMITED, out);
      const size_t length_at = out->size();
      out->push_back(0);
      Status status = BuildMessageBytes(value.message_value(), value.type_id(), out);
      const size_t length = out->size() - length_at - 1;
      if (status.ok()) status = CheckBuiltMessage(length, tag);
      if (!status.ok()) return status;
      if (length < kOneByteLengthLimit) {
        (*out)[length_at] = static_cast<char>(length);
      } else {
        std::string varint;
        AppendVarintBytes(length, &varint);
        out->replace(length_at, 1, varint);
      }
      return Status();
    }
    case Value::kMapValue:
      return RunMap(value.map_value(),
                    [&] { return EvaluateInto(value.map_value().target_value(), tag, out); });
    case Value::kRepeatedValue:
      for (const Value& item : value.repeated_value().values()) {
        Status status = EvaluateInto(item, tag, out);
        if (!status.ok()) return status;
      }
      return Status();
    case Value::kVariableValue: {
      Status status;
      if (ReferenceInto(value.variable_value(), tag, out, &status)) return status;
      break;
    }
    default:
      break;
  }
  Holder evaluated;
  Status status = Evaluate(value, tag, &evaluated);
  if (!status.ok()) return status;
  if (CheckNoGroups(evaluated.unknown_fields())) wrote_group_ = true;
  AppendFieldSetBytes(evaluated.unknown_fields(), out);
  return Status();
}

// A variable reference written as bytes; false (nothing done) when it needs
// the holder path: a NIL variable, or steps that cannot be read in place.
bool TransformProcessor::ReferenceInto(const VariableValue& variable, int32_t tag,
                                       std::string* out, Status* status) {
  if (IsNilVariable(variable.variable_id())) return false;
  const Holder* holder = FindVariableValue(variable.variable_id());
  if (holder == nullptr || holder->unknown_fields().empty()) return false;
  const UnknownFieldSet& held = holder->unknown_fields();
  if (variable.steps().empty()) {
    *status = CheckFieldNumber(tag);
    if (!status->ok()) return true;
    if (MaybeFault fault = CheckNoGroups(held)) {
      *status = RaiseError(*fault);
      return true;
    }
    for (int i = 0; i < held.field_count(); ++i) AppendFieldBytes(held.field(i), tag, out);
    return true;
  }
  std::string_view fields;
  int32_t number = 0;
  switch (ResolveFieldStepsInPlace(variable, *holder, &fields, &number, status)) {
    case InPlace::kGeneral:
      return false;
    case InPlace::kDone:
      return true;
    case InPlace::kFields:
      break;
  }
  *status = CheckFieldNumber(tag);
  if (!status->ok()) return true;
  ForEachFieldNumbered(fields, number,
                       [&](const WireField& field) { AppendWireFieldBytes(field, tag, out); });
  return true;
}

Status TransformProcessor::EvaluateChoose(const ChooseValue& choose, int32_t tag, Holder* target) {
  for (const WhenThenValue& when_then : choose.when_then_values()) {
    Holder condition;
    Status status = Evaluate(when_then.when_value(), 1, &condition);
    if (!status.ok()) return status;
    const UnknownField* field = FindField(condition.unknown_fields(), 1);
    if (field == nullptr) continue;  // no value counts as false
    bool truth = false;
    if (MaybeFault fault = TruthValue(*field, &truth)) return RaiseError(*fault);
    if (truth) return Evaluate(when_then.then_value(), tag, target);
  }
  if (choose.has_otherwise_value()) return Evaluate(choose.otherwise_value(), tag, target);
  return Status();
}

Status TransformProcessor::EvaluateRepeated(const RepeatedValue& repeated, int32_t tag,
                                            Holder* target) {
  return EvaluateEach(repeated.values(), tag, target);
}

Status TransformProcessor::EvaluateEach(const google::protobuf::RepeatedPtrField<Value>& values,
                                        int32_t tag, Holder* target) {
  for (const Value& value : values) {
    Status status = Evaluate(value, tag, target);
    if (!status.ok()) return status;
  }
  return Status();
}

Status TransformProcessor::EvaluateMap(const MapValue& map, int32_t tag, Holder* target) {
  return RunMap(map, [&] { return Evaluate(map.target_value(), tag, target); });
}

// Evaluates the source, binds the count, then for each element binds the
// element and its index and calls `emit` (which evaluates the target).
template <typename Emit>
Status TransformProcessor::RunMap(const MapValue& map, Emit emit) {
  const int32_t element_id = map.scoped_singular_variable_id();
  const int32_t index_id = map.scoped_index_variable_id();
  const int32_t count_id = map.scoped_count_variable_id();

  // A source of field steps over canonical bytes is read in place, from a copy
  // of those bytes: the target may rebind the variable it came from.
  Holder source;
  std::string snapshot;
  int32_t number = 0;
  bool in_place = false;
  if (fast_paths_) {
    Status status;
    switch (ResolveMapSource(map.repeated_source(), &snapshot, &number, &status)) {
      case InPlace::kGeneral:
        break;
      case InPlace::kDone:  // failed, or a dropped soft error: no elements
        if (!status.ok()) return status;
        in_place = true;
        break;
      case InPlace::kFields:
        in_place = true;
        break;
    }
  }
  if (!in_place) {
    Status status = Evaluate(map.repeated_source(), 1, &source);
    if (!status.ok()) return status;
  }

  // The scoped variables live only while the map runs.
  absl::Cleanup unbind = [&] {
    UnbindVariable(count_id);
    UnbindVariable(index_id);
    UnbindVariable(element_id);
  };
  if (in_place) {
    // The elements, viewing `snapshot`, which lives until the map ends.
    std::vector<WireField> elements;
    ForEachFieldNumbered(snapshot, number,
                         [&](const WireField& field) { elements.push_back(field); });
    SetVariable(count_id, VarintHolder(elements.size()));
    for (size_t i = 0; i < elements.size(); ++i) {
      BindWireElement(element_id, elements[i]);
      BindVarintInPlace(index_id, static_cast<uint64_t>(static_cast<int64_t>(i)));
      Status status = emit();
      if (!status.ok()) return status;
    }
    return Status();
  }

  UnknownFieldSet* elements = source.mutable_unknown_fields();
  SetVariable(count_id, VarintHolder(elements->field_count()));
  for (int i = 0; i < elements->field_count(); ++i) {
    UnknownField* element = elements->mutable_field(i);
    const uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(i));
    if (fast_paths_) {
      // The source is this map's own: its element bytes can move into the
      // element's holder, and both holders are refilled in place.
      BindElementInPlace(element_id, element);
      BindVarintInPlace(index_id, index);
    } else {
      // Each element keeps its own wire type, so a scalar element is not read
      // as if it were a message.
      auto bound = std::make_unique<Holder>();
      AppendFieldAs(*element, 1, bound->mutable_unknown_fields());
      SetVariable(element_id, std::move(bound));
      SetVariable(index_id, VarintHolder(index));
    }
    Status status = emit();
    if (!status.ok()) return status;
  }
  return Status();
}

// The source of a map when it is a reference whose field steps can be read in
// place: kFields with a copy of the message bytes and the field number whose
// fields are the elements; kDone when the reference failed or dropped a soft
// error (then there are no elements).
TransformProcessor::InPlace TransformProcessor::ResolveMapSource(const Value& source,
                                                                 std::string* snapshot,
                                                                 int32_t* number,
                                                                 Status* status) {
  if (source.value_case() != Value::kVariableValue) return InPlace::kGeneral;
  const VariableValue& variable = source.variable_value();
  if (IsNilVariable(variable.variable_id())) return InPlace::kGeneral;
  const Holder* holder = FindVariableValue(variable.variable_id());
  if (holder == nullptr || holder->unknown_fields().empty()) return InPlace::kGeneral;
  std::string_view fields;
  InPlace outcome = ResolveFieldStepsInPlace(variable, *holder, &fields, number, status);
  if (outcome == InPlace::kFields) snapshot->assign(fields.data(), fields.size());
  return outcome;
}

// Makes the holder of `variable_id` hold just `element` as field 1, reusing
// the holder and its string where they have that form already.
void TransformProcessor::BindWireElement(int32_t variable_id, const WireField& element) {
  ++holder_edits_;
  Holder* holder = FindVariableValue(variable_id);
  if (holder == nullptr) {
    auto fresh = std::make_unique<Holder>();
    holder = fresh.get();
    SetVariable(variable_id, std::move(fresh));
  }
  UnknownFieldSet* fields = holder->mutable_unknown_fields();
  if (element.type == UnknownField::TYPE_LENGTH_DELIMITED && fields->field_count() == 1 &&
      fields->field(0).number() == 1 &&
      fields->field(0).type() == UnknownField::TYPE_LENGTH_DELIMITED) {
    fields->mutable_field(0)->mutable_length_delimited()->assign(element.bytes.data(),
                                                                 element.bytes.size());
    return;
  }
  fields->Clear();
  AppendWireField(element, 1, fields);
}

// Makes the holder of `variable_id` hold just `element` as field 1, reusing
// the holder and its string where they have that form already. A
// length-delimited element's bytes are moved, not copied.
void TransformProcessor::BindElementInPlace(int32_t variable_id, UnknownField* element) {
  ++holder_edits_;
  Holder* holder = FindVariableValue(variable_id);
  if (holder == nullptr) {
    auto fresh = std::make_unique<Holder>();
    holder = fresh.get();
    SetVariable(variable_id, std::move(fresh));
  }
  UnknownFieldSet* fields = holder->mutable_unknown_fields();
  if (element->type() == UnknownField::TYPE_LENGTH_DELIMITED) {
    if (fields->field_count() != 1 || fields->field(0).number() != 1 ||
        fields->field(0).type() != UnknownField::TYPE_LENGTH_DELIMITED) {
      fields->Clear();
      fields->AddLengthDelimited(1);
    }
    fields->mutable_field(0)->mutable_length_delimited()->swap(
        *element->mutable_length_delimited());
    return;
  }
  fields->Clear();
  AppendFieldAs(*element, 1, fields);
}

// Makes the holder of `variable_id` hold just the varint `value` as field 1.
void TransformProcessor::BindVarintInPlace(int32_t variable_id, uint64_t value) {
  ++holder_edits_;
  Holder* holder = FindVariableValue(variable_id);
  if (holder != nullptr) {
    UnknownFieldSet* fields = holder->mutable_unknown_fields();
    if (fields->field_count() == 1 && fields->field(0).number() == 1 &&
        fields->field(0).type() == UnknownField::TYPE_VARINT) {
      fields->mutable_field(0)->set_varint(value);
      return;
    }
  }
  SetVariable(variable_id, VarintHolder(value));
}

Status TransformProcessor::EvaluateUpdate(const UpdateValue& update, int32_t tag, Holder* target) {
  const int32_t accumulator_id = update.scoped_variable_id();
  Holder initial;
  Status status = Evaluate(update.initial_value(), 1, &initial);
  if (!status.ok()) return status;
  Holder accumulated;
  status = MergeValue(initial, &accumulated);
  if (!status.ok()) return status;

  absl::Cleanup unbind = [&] { UnbindVariable(accumulator_id); };
  for (const Value& update_value : update.update_values()) {
    auto bound = std::make_unique<Holder>();
    status = AddMessage(accumulated, 1, bound.get());
    if (!status.ok()) return status;
    SetVariable(accumulator_id, std::move(bound));

    Holder result;
    {
      accumulator_stack_.push_back(accumulator_id);
      absl::Cleanup pop_accumulator = [this] { accumulator_stack_.pop_back(); };
      status = Evaluate(update_value, 1, &result);
    }
    if (!status.ok()) return status;

    // Deletes by nil may have rewritten the accumulator; a nested map or update
    // reusing its id may have removed it.
    const Holder* current = FindVariableValue(accumulator_id);
    if (current == nullptr) {
      return RaiseError(kAccumulatorRemovedLine, "Scoped update accumulator is missing. (3)");
    }
    accumulated.Clear();
    status = MergeValue(*current, &accumulated);
    if (status.ok()) status = MergeValue(result, &accumulated);
    if (!status.ok()) return status;
  }
  return AddMessage(accumulated, tag, target);
}

}  // namespace vantra::quor
