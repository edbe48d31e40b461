// TransformProcessor: the Quor engine. Built once from a compiled Transform, it
// runs that program over serialized input messages any number of times and
// writes one serialized output message per OUTPUT variable:
//
//   TransformProcessor processor(transform);  // keeps its own copy
//   std::string input = ..., output;
//   std::vector<std::string*> outputs = {&output};
//   Status status = processor.Process({&input}, &outputs);
//
// Values are raw wire fields in impl::EmptyMessage holders, driven only by the
// program's type table. Failures are Status code 8001 with texts ending in the
// engine's source position (7004 for math expressions).
#ifndef QUOR_CC_TRANSFORM_PROCESSOR_H_
#define QUOR_CC_TRANSFORM_PROCESSOR_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/cc/canonical_wire.h"
#include "quor/cc/error_stream.h"
#include "quor/cc/status.h"
#include "quor/cc/wire_values.h"
#include "quor/proto/impl_empty_message.pb.h"
#include "quor/proto/quor_transform.pb.h"

namespace vantra::quor {

// Receives the soft errors of a processor that is not strict.
class ErrorListener {
 public:
  virtual ~ErrorListener() = default;
  virtual void OnSoftError(const Status& status) = 0;
};

class TransformProcessor {
 public:
  using Holder = impl::EmptyMessage;

  // Copying constructor: the processor keeps its own copy of `transform`, so
  // the caller may destroy its message right away (libquor natives).
  explicit TransformProcessor(const Transform& transform);

  // Borrowing constructor: uses `*transform` without copying it. The caller
  // keeps it alive until the processor is destroyed and it is never freed here
  // (the style-sheet resolver, one processor per rule application).
  explicit TransformProcessor(const Transform* transform);

  // Parses serialized Transform bytes and returns a processor owning the
  // result. Bytes that do not parse still give a processor, but every Process
  // on it fails with 8001 instead of running a partial program.
  static std::unique_ptr<TransformProcessor> FromSerializedTransform(std::string_view bytes);

  ~TransformProcessor();
  TransformProcessor(const TransformProcessor&) = delete;
  TransformProcessor& operator=(const TransformProcessor&) = delete;

  // Runs the program once. `inputs` are the serialized input messages, matched
  // by position to the INPUT variables; `outputs` holds one string per OUTPUT
  // variable, each overwritten with its serialized output message. No output is
  // written unless every output was evaluated. Returns success or the first
  // failure.
  Status Process(const std::vector<const std::string*>& inputs, std::vector<std::string*>* outputs);

  // Soft errors (missing fields, indexes and keys of variable steps) are
  // dropped unless the processor is strict, in which case they fail the call.
  void set_strict(bool strict) { strict_ = strict; }
  // Receives the dropped soft errors; not owned, may be null.
  void set_error_listener(ErrorListener* listener) { listener_ = listener; }

  // On by default: canonical bytes (see canonical_wire.h) are bound, read and
  // emitted as they are, message values are written straight as bytes, and a
  // map reads or moves its elements without re-parsing them. Off, every value
  // takes the general path through parsed holders; tests and a fuzzer compare
  // the two. Nested processors of calls inherit the setting.
  void set_fast_paths(bool on) { fast_paths_ = on; }

 private:
  // Texts of the engine name this source position.
  static constexpr char kSourceFile[] = "quor/cc/transform_processor";

  // Evaluates `value` and appends its result fields, numbered `tag`, to `target`.
  Status Evaluate(const Value& value, int32_t tag, Holder* target);

  // Appends `message` serialized as one length-delimited field `tag`.
  Status AddMessage(const Holder& message, int32_t tag, Holder* target);
  // Appends `message` serialized as one length-delimited field `tag`, failing
  // with the given line and text when it is too large to serialize.
  Status AppendSerialized(const Holder& message, int32_t tag, Holder* target, int failure_line,
                          std::string_view failure_text);
  // Unwraps a holder of exactly one length-delimited field whose bytes parse as
  // a message and appends that message's fields to `target`.
  Status MergeValue(const Holder& source, Holder* target);

  // Where unwrapping a message-valued holder is done, for its error texts.
  struct UnwrapSite {
    int empty_line;
    const char* empty_text;
    int several_line;
    const char* several_text;
    int not_nested_line;
    int unparsable_line;
  };
  // Parses the single length-delimited field of `source` into `message`.
  Status UnwrapMessageValue(const Holder& source, const UnwrapSite& site, Holder* message) const;

  // An engine error: the site's text, the assignment-path text, the position.
  Status RaiseError(error_stream& error) const;
  Status RaiseError(int line, std::string_view text) const;
  Status RaiseError(const EngineFault& fault) const;
  // A soft error: returned when strict, otherwise handed to the listener and
  // success returned.
  Status SoftError(int line, std::string_view text) const;
  // An engine error that names no assignment path.
  static Status PositionedError(int line, std::string_view text);

  // Fails when `tag` cannot number a protobuf field.
  Status CheckFieldNumber(int32_t tag) const {
    return IsValidFieldNumber(tag) ? Status() : FieldNumberError(tag);
  }
  Status FieldNumberError(int32_t tag) const;

  // The current holder of a variable, or null.
  Holder* FindVariableValue(int32_t variable_id);

  Status LoadProgram();
  Status ParseInputs(const std::vector<const std::string*>& inputs, size_t output_count);
  Status CheckCounts() const;
  void BindInputs();
  Status EvaluateGlobals();
  Status EvaluateOutputs();
  Status SerializeOutputs(std::vector<std::string*>* outputs);
  void ReleaseCallState();
  std::string AssignmentPathText() const;
  std::string FieldNameInPath(int32_t type_id, int32_t tag) const;

  // Expression kinds (expression_evaluation.cc).
  Status EvaluateConstant(const ConstantValue& constant, int32_t tag, Holder* target);
  Status EvaluateVariable(const VariableValue& variable, int32_t tag, Holder* target);
  Status EvaluateSteps(const VariableValue& variable, const Holder& holder, int32_t tag,
                       Holder* target);
  // What reading a reference's field steps straight from canonical bytes gave:
  // nothing (the general path must run; nothing was done), a final status
  // (a failure or a dropped soft error), or the fields to take.
  enum class InPlace { kGeneral, kDone, kFields };
  // Walks steps that are all field tags over canonical messages. kFields: the
  // fields of `*fields` numbered `*number` (at least one) are the result.
  InPlace ResolveFieldStepsInPlace(const VariableValue& variable, const Holder& holder,
                                   std::string_view* fields, int32_t* number, Status* status);
  // The steps of `variable` read in place and appended; false when the general
  // path must run instead.
  bool EvaluateFieldStepsInPlace(const VariableValue& variable, const Holder& holder,
                                 int32_t tag, Holder* target, Status* status);
  // Evaluation straight into serialized bytes (fast paths): what Evaluate
  // would append to a holder, serialized and appended to `out`.
  Status EvaluateInto(const Value& value, int32_t tag, std::string* out);
  bool ReferenceInto(const VariableValue& variable, int32_t tag, std::string* out,
                     Status* status);
  Status BuildMessageBytes(const MessageValue& message, int32_t type_id, std::string* out);
  // The checks of appending a built message as field `tag`.
  Status CheckBuiltMessage(size_t size, int32_t tag) const;
  bool IsNilVariable(int32_t variable_id) const {
    return !nil_variable_ids_.empty() && nil_variable_ids_.count(variable_id) != 0;
  }
  template <typename Emit>
  Status RunMap(const MapValue& map, Emit emit);
  InPlace ResolveMapSource(const Value& source, std::string* snapshot, int32_t* number,
                           Status* status);
  void BindWireElement(int32_t variable_id, const WireField& element);
  // Evaluates the expression of an index or key step; `*operand` is its first
  // field 1, or null when it yields none.
  Status EvaluateStepOperand(const Value& value, Holder* holder, const UnknownField** operand);
  Status DeleteByNil(int32_t tag);
  Status EvaluateMessage(const MessageValue& message, int32_t type_id, int32_t tag,
                         Holder* target);
  Status EvaluateChoose(const ChooseValue& choose, int32_t tag, Holder* target);
  Status EvaluateRepeated(const RepeatedValue& repeated, int32_t tag, Holder* target);
  // Evaluates each value in order with `tag` into `target`.
  Status EvaluateEach(const google::protobuf::RepeatedPtrField<Value>& values, int32_t tag,
                      Holder* target);
  Status EvaluateMap(const MapValue& map, int32_t tag, Holder* target);
  Status EvaluateUpdate(const UpdateValue& update, int32_t tag, Holder* target);
  Status AppendRetagged(const UnknownFieldSet& fields, int32_t tag, Holder* target);
  // Every change to variable_values_ goes through these three.
  void SetVariable(int32_t variable_id, std::unique_ptr<Holder> holder);
  void UnbindVariable(int32_t variable_id);
  void UnbindAllVariables();
  // Whether `holder` is a canonical input's holder, unchanged since binding.
  bool IsKnownCanonical(const Holder* holder) const;
  void BindElementInPlace(int32_t variable_id, UnknownField* element);
  void BindVarintInPlace(int32_t variable_id, uint64_t value);

  // Operators and calls (operator_evaluation.cc).
  Status EvaluateBinaryOp(const BinaryOpValue& op, int32_t tag, Holder* target);
  Status CompareNumerically(const BinaryOpValue& op, const Holder& a, const Holder& b,
                            bool* result);
  Status EvaluateUnaryOp(const UnaryOpValue& op, int32_t tag, Holder* target);
  Status EvaluateNAryOp(const NAryOpValue& op, int32_t tag, Holder* target);
  Status EvaluateShortCircuit(const NAryOpValue& op, bool stop_at, int32_t tag, Holder* target);
  Status EvaluateMathOp(const NAryOpValue& op, int32_t tag, Holder* target);
  Status EvaluateSubstitute(const NAryOpValue& op, int32_t tag, Holder* target);
  Status ArgumentText(const Value& value, const Holder& holder, std::string* text);
  Status EvaluateCall(const CallValue& call, int32_t tag, Holder* target);
  Status AppendVarint(uint64_t value, int32_t tag, Holder* target);
  // The field type of `type_id` in the program's table (the last type with
  // that id), or null.
  const int32_t* FindFieldType(int32_t type_id) const;

  std::unique_ptr<Transform> owned_transform_;
  const Transform* borrowed_transform_ = nullptr;
  const Transform* transform_ = nullptr;
  std::vector<const Variable*> input_variables_;
  std::vector<const Variable*> output_variables_;
  std::vector<const Variable*> scoped_variables_;
  std::vector<const Variable*> global_variables_;
  std::vector<std::unique_ptr<Holder>> input_messages_;
  // By input: its canonical bytes, bound as they are (its holder is then
  // null), or null when the input was parsed.
  std::vector<const std::string*> raw_inputs_;
  std::vector<std::unique_ptr<Holder>> output_messages_;
  // By output: its canonical message bytes, taken whole from the OUTPUT
  // variable's value (its holder then stays empty), while has_raw_output_.
  std::vector<std::string> raw_outputs_;
  std::vector<bool> has_raw_output_;
  bool fast_paths_ = true;
  std::map<int32_t, std::unique_ptr<Holder>> variable_values_;
  // Recent lookups in variable_values_, valid while bindings_generation_ (which
  // every bind and unbind advances) is what they recorded.
  struct LookupEntry {
    uint64_t generation = 0;
    int32_t variable_id = 0;
    Holder* holder = nullptr;
  };
  static constexpr size_t kLookupCacheSize = 8;
  LookupEntry lookup_cache_[kLookupCacheSize];
  uint64_t bindings_generation_ = 1;
  // Counts every change to the holders: binds, unbinds and edits in place.
  uint64_t holder_edits_ = 0;
  // The holders of canonical inputs as bound, valid while holder_edits_ is
  // still canonical_as_of_: their bytes need no second check.
  std::vector<const Holder*> canonical_holders_;
  uint64_t canonical_as_of_ = 0;
  // Set when bytes written by EvaluateInto may hold a group (so may not be
  // canonical).
  bool wrote_group_ = false;
  std::set<int32_t> nil_variable_ids_;
  std::deque<int32_t> accumulator_stack_;
  std::map<int32_t, int32_t> field_types_;
  bool strict_ = false;
  ErrorListener* listener_ = nullptr;
  // (type_id, field tag) of the message fields being evaluated, outermost first.
  std::deque<std::pair<int32_t, int32_t>> assignment_path_;
  // Set when the program could not be read; Process then fails with it.
  std::string program_error_;
  // How many calls deep this processor runs (0 for a top-level one).
  int call_depth_ = 0;
};

}  // namespace vantra::quor

#endif  // QUOR_CC_TRANSFORM_PROCESSOR_H_
