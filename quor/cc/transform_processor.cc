/*
 * Runs a compiled program over one set of serialized messages. Process takes its stages in a fixed
 * order, each only if the one before succeeded: load the program's tables, parse inputs, check
 * counts, bind inputs as variables, evaluate globals, evaluate outputs, serialize. A value travels
 * as a holder whose fields carry the requested tag, and a message value is one length-delimited
 * field in it. Inputs and outputs with canonical bytes bypass the parsed holders and stay in
 * parallel raw vectors. Bindings, error path and counters are members shared by the stages, so a
 * processor can run one call at a time.
 */
#include "quor/cc/transform_processor.h"

#include <climits>

#include "quor/cc/canonical_wire.h"

namespace vantra::quor {
namespace {

// Source lines named by the processor's error texts.
constexpr int kOutputSerializationLine = 568;
constexpr int kUnreadableProgramLine = 612;
constexpr int kUnknownVariableTypeLine = 633;
constexpr int kInputParseLine = 650;
constexpr int kInputCountLine = 667;
constexpr int kOutputCountLine = 676;
constexpr int kUnsupportedValueLine = 745;
constexpr int kFieldNumberLine = 1921;
constexpr int kAddMessageSerializationLine = 2114;
constexpr int kMergingEmptyLine = 2136;
constexpr int kMergingSeveralLine = 2141;
constexpr int kMergingNotNestedLine = 2147;
constexpr int kMergingUnparsableLine = 2154;

// Protobuf refuses to serialize a message above 2 GB.
bool SerializableSize(const google::protobuf::Message& message) {
  return message.ByteSizeLong() <= static_cast<size_t>(INT_MAX);
}

}  // namespace

// owned_transform_ is declared before transform_, so it is initialized first and get() returns the
// new copy. Swapping the declarations would read the pointer before it is set.
TransformProcessor::TransformProcessor(const Transform& transform)
    : owned_transform_(std::make_unique<Transform>(transform)),
      transform_(owned_transform_.get()) {}

TransformProcessor::TransformProcessor(const Transform* transform)
    : borrowed_transform_(transform), transform_(transform) {
  if (transform_ == nullptr) program_error_ = "Transform is missing.";
}

std::unique_ptr<TransformProcessor> TransformProcessor::FromSerializedTransform(
    std::string_view bytes) {
  Transform transform;
  // ParseFromArray takes an int length, so the size is tested before the cast can overflow; a
  // larger buffer counts as unparsable.
  bool parsed = bytes.size() <= static_cast<size_t>(INT_MAX) &&
                transform.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  // The constructor copies the local message. A failed parse may have filled part of it, and the
  // error set below keeps that part from running.
  auto processor = std::make_unique<TransformProcessor>(transform);
  if (!parsed) processor->program_error_ = "Transform message does not parse.";
  return processor;
}

TransformProcessor::~TransformProcessor() = default;

Status TransformProcessor::Process(const std::vector<const std::string*>& inputs,
                                   std::vector<std::string*>* outputs) {
  if (!program_error_.empty()) return RaiseError(kUnreadableProgramLine, program_error_);
  std::vector<std::string*> no_outputs;
  if (outputs == nullptr) outputs = &no_outputs;

  Status status = LoadProgram();
  if (status.ok()) status = ParseInputs(inputs, outputs->size());
  // The counts must agree before BindInputs, which indexes raw_inputs_ by input variable, and
  // EvaluateOutputs, which indexes the output vectors by output variable.
  if (status.ok()) status = CheckCounts();
  if (status.ok()) {
    BindInputs();
    status = EvaluateGlobals();
  }
  if (status.ok()) status = EvaluateOutputs();
  if (status.ok()) status = SerializeOutputs(outputs);
  // After a failure the state stays in place until the next call clears it stage by stage; raw
  // input pointers left behind are not read before ParseInputs resets them.
  if (status.ok()) ReleaseCallState();
  return status;
}

Status TransformProcessor::LoadProgram() {
  input_variables_.clear();
  output_variables_.clear();
  scoped_variables_.clear();
  global_variables_.clear();
  nil_variable_ids_.clear();
  field_types_.clear();
  // A call that failed part-way may have left entries behind; they would leak
  // into this call's error texts and folds.
  accumulator_stack_.clear();
  assignment_path_.clear();

  std::set<int32_t> nil_type_ids;
  for (const Type& type : transform_->types()) {
    // With duplicate type ids the last field type wins in field_types_, but one NIL entry is
    // enough to make the id nil: id 4 listed as NIL and then as another type still marks variables
    // of type 4 as nil.
    field_types_[type.type_id()] = type.field_type();
    if (type.field_type() == QUOR_FIELD_TYPE_NIL) nil_type_ids.insert(type.type_id());
  }
  for (const Variable& variable : transform_->variables()) {
    if (nil_type_ids.count(variable.type_id()) != 0) {
      nil_variable_ids_.insert(variable.variable_id());
    }
    switch (variable.variable_type()) {
      case QUOR_VARIABLE_TYPE_UNKNOWN:
        return RaiseError(kUnknownVariableTypeLine,
                          "QUOR_VARIABLE_TYPE_error::UNKNOWN not supported.");
      case QUOR_VARIABLE_TYPE_INPUT:
        // Declaration order decides which input message a variable gets. The pointers refer into
        // transform_, so the program must not change during a call.
        input_variables_.push_back(&variable);
        break;
      case QUOR_VARIABLE_TYPE_OUTPUT:
        output_variables_.push_back(&variable);
        break;
      case QUOR_VARIABLE_TYPE_SCOPED:
        scoped_variables_.push_back(&variable);
        break;
      case QUOR_VARIABLE_TYPE_GLOBAL:
        global_variables_.push_back(&variable);
        break;
      default:  // kinds this engine does not know are left out
        break;
    }
  }
  return Status();
}

Status TransformProcessor::ParseInputs(const std::vector<const std::string*>& inputs,
                                       size_t output_count) {
  input_messages_.clear();
  raw_inputs_.clear();
  for (const std::string* input : inputs) {
    // For each input one of the two vectors gets a null and the other the real pointer, so both
    // keep the same length and index. CheckCounts relies on that when it counts input_messages_
    // alone.
    if (input != nullptr && fast_paths_ && IsCanonicalMessage(*input)) {
      // It parses, and binding it would serialize the same bytes again.
      input_messages_.push_back(nullptr);
      raw_inputs_.push_back(input);
      continue;
    }
    auto holder = std::make_unique<Holder>();
    if (input == nullptr || !holder->ParseFromString(*input)) {
      return RaiseError(kInputParseLine, "input_message does not parse.");
    }
    input_messages_.push_back(std::move(holder));
    raw_inputs_.push_back(nullptr);
  }
  output_messages_.clear();
  for (size_t i = 0; i < output_count; ++i) output_messages_.push_back(std::make_unique<Holder>());
  raw_outputs_.assign(output_count, std::string());
  has_raw_output_.assign(output_count, false);
  return Status();
}

Status TransformProcessor::CheckCounts() const {
  if (input_variables_.size() != input_messages_.size()) {
    error_stream error("Inconsistent # of inputs.", kSourceFile, kInputCountLine);
    error << " Number of input variables must match number of input messages. Actual: "
          << input_variables_.size() << " input variables, " << input_messages_.size()
          << " input messages.";
    return RaiseError(error);
  }
  if (output_variables_.size() != output_messages_.size()) {
    return RaiseError(kOutputCountLine, "Inconsistent # of outputs.");
  }
  return Status();
}

void TransformProcessor::BindInputs() {
  UnbindAllVariables();
  canonical_holders_.clear();
  for (size_t i = 0; i < input_variables_.size(); ++i) {
    auto holder = std::make_unique<Holder>();
    if (raw_inputs_[i] != nullptr) {
      holder->mutable_unknown_fields()->AddLengthDelimited(1, *raw_inputs_[i]);
    } else {
      // Cannot fail: the input was parsed from a string, so it is below 2 GB.
      input_messages_[i]->SerializeToString(holder->mutable_unknown_fields()->AddLengthDelimited(1));
    }
    // Taken before the move, which empties the local pointer; the holder's address stays the same
    // once the map owns it.
    if (raw_inputs_[i] != nullptr) canonical_holders_.push_back(holder.get());
    SetVariable(input_variables_[i]->variable_id(), std::move(holder));
  }
  // Each SetVariable advances holder_edits_, so the mark is taken after the loop. Taken before it,
  // a single input would already make IsKnownCanonical refuse every holder.
  canonical_as_of_ = holder_edits_;
}

Status TransformProcessor::EvaluateGlobals() {
  for (const Variable* variable : global_variables_) {
    auto holder = std::make_unique<Holder>();
    Status status = Evaluate(variable->value(), 1, holder.get());
    if (!status.ok()) return status;
    // Binding each global at once lets the globals after it refer to it, so their order in the
    // program matters.
    SetVariable(variable->variable_id(), std::move(holder));
  }
  return Status();
}

Status TransformProcessor::EvaluateOutputs() {
  for (size_t i = 0; i < output_variables_.size(); ++i) {
    const Value& output = output_variables_[i]->value();
    Holder value;
    if (fast_paths_ && output.value_case() == Value::kMessageValue) {
      // What EvaluateMessage would wrap into `value`, kept as bytes. Written
      // bytes are canonical unless a group went in.
      std::string built;
      wrote_group_ = false;
      Status status = BuildMessageBytes(output.message_value(), output.type_id(), &built);
      if (status.ok()) status = CheckBuiltMessage(built.size(), 1);
      if (!status.ok()) return status;
      if (!wrote_group_ || IsCanonicalMessage(built)) {
        raw_outputs_[i].swap(built);
        has_raw_output_[i] = true;
        continue;
      }
      value.mutable_unknown_fields()->AddLengthDelimited(1)->swap(built);
    } else {
      Status status = Evaluate(output, 1, &value);
      if (!status.ok()) return status;
    }
    UnknownFieldSet* fields = value.mutable_unknown_fields();
    // field_count is tested first because field(0) needs a field to exist. Empty, multiple and
    // non-message values drop through to MergeValue, which raises the matching error.
    if (fast_paths_ && fields->field_count() == 1 &&
        fields->field(0).type() == UnknownField::TYPE_LENGTH_DELIMITED &&
        IsCanonicalMessage(fields->field(0).length_delimited())) {
      // Merging it into the empty output and serializing would give these bytes.
      raw_outputs_[i].swap(*fields->mutable_field(0)->mutable_length_delimited());
      has_raw_output_[i] = true;
      continue;
    }
    Status status = MergeValue(value, output_messages_[i].get());
    if (!status.ok()) return status;
  }
  return Status();
}

Status TransformProcessor::SerializeOutputs(std::vector<std::string*>* outputs) {
  // Strings are filled in order, so if output 1 fails here, output 0 has already been overwritten.
  for (size_t i = 0; i < output_messages_.size(); ++i) {
    std::string* output = (*outputs)[i];
    if (output != nullptr && has_raw_output_[i]) {  // below 2 GB, as it was read
      output->swap(raw_outputs_[i]);
      continue;
    }
    if (output == nullptr || !SerializableSize(*output_messages_[i]) ||
        !output_messages_[i]->SerializeToString(output)) {
      return RaiseError(kOutputSerializationLine, "Output serialization failed.");
    }
  }
  return Status();
}

void TransformProcessor::ReleaseCallState() {
  input_messages_.clear();
  raw_inputs_.clear();
  output_messages_.clear();
  raw_outputs_.clear();
  has_raw_output_.clear();
  // Unbinding also advances holder_edits_, so the pointers still in canonical_holders_ are no
  // longer matched by IsKnownCanonical.
  UnbindAllVariables();
}

Status TransformProcessor::Evaluate(const Value& value, int32_t tag, Holder* target) {
  switch (value.value_case()) {
    case Value::kVariableValue:
      return EvaluateVariable(value.variable_value(), tag, target);
    case Value::kMessageValue:
      return EvaluateMessage(value.message_value(), value.type_id(), tag, target);
    case Value::kChooseValue:
      return EvaluateChoose(value.choose_value(), tag, target);
    case Value::kMapValue:
      return EvaluateMap(value.map_value(), tag, target);
    case Value::kConstantValue:
      return EvaluateConstant(value.constant_value(), tag, target);
    case Value::kRepeatedValue:
      return EvaluateRepeated(value.repeated_value(), tag, target);
    case Value::kUpdateValue:
      return EvaluateUpdate(value.update_value(), tag, target);
    case Value::kBinaryOpValue:
      return EvaluateBinaryOp(value.binary_op_value(), tag, target);
    case Value::kUnaryOpValue:
      return EvaluateUnaryOp(value.unary_op_value(), tag, target);
    case Value::kNaryOpValue:
      return EvaluateNAryOp(value.nary_op_value(), tag, target);
    case Value::kCallValue:
      return EvaluateCall(value.call_value(), tag, target);
    // A value kind added to the schema after this build parses as an unknown field and so arrives
    // here as not set, which is why the error speaks of an old version.
    case Value::VALUE_NOT_SET:
      break;
  }
  return RaiseError(kUnsupportedValueLine,
                    "Unsupported value type. Quor Processor version may be too old for the "
                    "specified value type.");
}

Status TransformProcessor::AddMessage(const Holder& message, int32_t tag, Holder* target) {
  return AppendSerialized(message, tag, target, kAddMessageSerializationLine,
                          "AddMessage child message serialization failed.");
}

Status TransformProcessor::AppendSerialized(const Holder& message, int32_t tag, Holder* target,
                                            int failure_line, std::string_view failure_text) {
  // Both checks come before AddLengthDelimited, so a failure leaves the target unchanged.
  Status status = CheckFieldNumber(tag);
  if (!status.ok()) return status;
  if (!SerializableSize(message)) return RaiseError(failure_line, failure_text);
  message.SerializeToString(target->mutable_unknown_fields()->AddLengthDelimited(tag));
  return Status();
}

Status TransformProcessor::MergeValue(const Holder& source, Holder* target) {
  static constexpr UnwrapSite kMergeSite = {kMergingEmptyLine, "Merging empty value.",
                                           kMergingSeveralLine, "Exactly one value expected (2).",
                                           kMergingNotNestedLine, kMergingUnparsableLine};
  // Unwrapping goes into a separate message, so a source that fails leaves the target untouched.
  // On success the fields are appended, and a number already in the target then occurs again.
  Holder message;
  Status status = UnwrapMessageValue(source, kMergeSite, &message);
  if (!status.ok()) return status;
  // The parsed message is a temporary: move its fields rather than copy them.
  target->mutable_unknown_fields()->MergeFromAndDestroy(message.mutable_unknown_fields());
  return Status();
}

Status TransformProcessor::UnwrapMessageValue(const Holder& source, const UnwrapSite& site,
                                              Holder* message) const {
  const UnknownFieldSet& fields = source.unknown_fields();
  // The order matters: field(0) may only be read once the set is known to be non-empty. The
  // field's number is not looked at; a single varint gives "Nested value field not found."
  if (fields.empty()) return RaiseError(site.empty_line, site.empty_text);
  if (fields.field_count() > 1) return RaiseError(site.several_line, site.several_text);
  if (fields.field(0).type() != UnknownField::TYPE_LENGTH_DELIMITED) {
    return RaiseError(site.not_nested_line, "Nested value field not found.");
  }
  if (!message->ParseFromString(fields.field(0).length_delimited())) {
    return RaiseError(site.unparsable_line, "Nested value field doesn't parse.");
  }
  return Status();
}

Status TransformProcessor::FieldNumberError(int32_t tag) const {
  error_stream error(kSourceFile, kFieldNumberLine);
  error << "Field number " << tag << " is outside 1 to " << kMaxFieldNumber << ".";
  return RaiseError(error);
}

TransformProcessor::Holder* TransformProcessor::FindVariableValue(int32_t variable_id) {
  // Maps and references look the same few variables up again and again; an
  // entry holds while no variable has been bound or unbound since.
  LookupEntry& entry = lookup_cache_[static_cast<uint32_t>(variable_id) % kLookupCacheSize];
  // Slots start at generation 0 and the counter at 1, so an unused slot cannot pass for a cached
  // id 0.
  if (entry.generation == bindings_generation_ && entry.variable_id == variable_id) {
    return entry.holder;
  }
  auto found = variable_values_.find(variable_id);
  Holder* holder = found == variable_values_.end() ? nullptr : found->second.get();
  // A miss is cached as null too; it holds until the next bind or unbind.
  entry = {bindings_generation_, variable_id, holder};
  return holder;
}

bool TransformProcessor::IsKnownCanonical(const Holder* holder) const {
  // Must come first: after a bind or unbind the list may hold addresses of destroyed holders, and
  // a new holder could have been given the same address.
  if (canonical_as_of_ != holder_edits_) return false;
  for (const Holder* known : canonical_holders_) {
    if (known == holder) return true;
  }
  return false;
}

void TransformProcessor::SetVariable(int32_t variable_id, std::unique_ptr<Holder> holder) {
  // The first counter voids cached pointers, the second voids what is known about holder contents.
  // The assignment below destroys any holder the id had, so pointers to it must not be kept across
  // this call.
  ++bindings_generation_;
  ++holder_edits_;
  variable_values_[variable_id] = std::move(holder);
}

void TransformProcessor::UnbindVariable(int32_t variable_id) {
  ++bindings_generation_;
  ++holder_edits_;
  variable_values_.erase(variable_id);
}

void TransformProcessor::UnbindAllVariables() {
  ++bindings_generation_;
  ++holder_edits_;
  variable_values_.clear();
}

// --- Errors ---

Status TransformProcessor::RaiseError(error_stream& error) const {
  // The path has to be added before FullMessage builds the final text. The stream itself is
  // changed here, so raising the same one twice would repeat the path.
  if (!assignment_path_.empty()) error << AssignmentPathText();
  return Status(kStatusTransformError, error.FullMessage());
}

Status TransformProcessor::RaiseError(int line, std::string_view text) const {
  error_stream error(kSourceFile, line);
  error << text;
  return RaiseError(error);
}

Status TransformProcessor::RaiseError(const EngineFault& fault) const {
  return RaiseError(fault.line, fault.text);
}

Status TransformProcessor::SoftError(int line, std::string_view text) const {
  Status status = RaiseError(line, text);
  // A strict processor returns before the listener is told, so an error is either returned or
  // reported, not both. With no listener it is dropped silently.
  if (strict_) return status;
  if (listener_ != nullptr) listener_->OnSoftError(status);
  return Status();
}

Status TransformProcessor::PositionedError(int line, std::string_view text) {
  error_stream error(kSourceFile, line);
  error << text;
  return Status(kStatusTransformError, error.FullMessage());
}

// Names the fields being assigned, innermost first.
std::string TransformProcessor::AssignmentPathText() const {
  std::string text = "\n\tError occurred when attempting to assign the output field: \n";
  for (size_t i = 0; i < assignment_path_.size(); ++i) {
    // Counts from the back: with three entries, i = 0 reads element 2, the innermost, and i = 2
    // reads element 0.
    const auto& [type_id, tag] = assignment_path_[assignment_path_.size() - 1 - i];
    // Said once, before the second entry.
    if (i == 1) text += "\tWhich was nested in: \n";
    text += FieldNameInPath(type_id, tag);
  }
  return text;
}

std::string TransformProcessor::FieldNameInPath(int32_t type_id, int32_t tag) const {
  for (const Type& type : transform_->types()) {
    if (type.type_id() != type_id) continue;
    // Only the first type with this id names fields.
    if (type.info_case() == Type::kMessageTypeInfo) {
      const std::string* name = nullptr;
      for (const Field& field : type.message_type_info().fields()) {
        // There is no break, so with duplicate tags the last name wins, although for duplicate
        // type ids the first type wins.
        if (field.tag() == tag) name = &field.name();
      }
      if (name != nullptr) return "\t" + *name + "\n";
    }
    // Reached also when the first matching type is no message or lacks the tag; a later type with
    // the same id is not tried and the unknown-field text is returned.
    break;
  }
  return "\tUnknown field of parent type_id: " + std::to_string(type_id) +
         " and field_tag: " + std::to_string(tag) + "\n";
}

}  // namespace vantra::quor
