#include "tessel/vyl/cc/testing/rule_programs.h"

#include "quor/cc/tests/program_builder.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace testing {
namespace {

using quor::testing::Constant;
using quor::testing::Delimited;
using quor::testing::FieldStep;
using quor::testing::MakeVariable;
using quor::testing::MessageOf;
using quor::testing::Program;
using quor::testing::Reference;
using quor::testing::Update;

constexpr int32_t kInputId = 1;
constexpr int32_t kOutputId = 2;
constexpr int32_t kAccumulatorId = 3;
constexpr int32_t kRuleInputElementField = 1;
constexpr int32_t kRuleInputDataField = 2;
constexpr int32_t kElementPropertiesField = 2;
constexpr int32_t kElementChildrenField = 3;
constexpr int32_t kIdentifierPropertiesExtension = 183314536;
constexpr int32_t kTagNameField = 4;

// A program of one INPUT variable and one OUTPUT variable computed by `output`.
quor::Transform ProgramWithOutput(const quor::Value& output) {
  return Program({}, {MakeVariable(kInputId, quor::QUOR_VARIABLE_TYPE_INPUT),
                      MakeVariable(kOutputId, quor::QUOR_VARIABLE_TYPE_OUTPUT, output)});
}

// One field of the UpdateRuleInput.
quor::Value InputField(int32_t field) { return Reference(kInputId, {FieldStep(field)}); }

// A message of one field `tag` computed by `value`.
quor::Value MessageWith(int32_t tag, const quor::Value& value) {
  return MessageOf(0, {{tag, value}});
}

}  // namespace

quor::Transform IdentityRule() { return ProgramWithOutput(InputField(kRuleInputElementField)); }

quor::Transform SetTagNameRule(const std::string& tag_name) {
  // Appending a properties field after the element's own makes the parser merge
  // it over them, so only the tag name changes.
  const quor::Value new_properties =
      MessageWith(kElementPropertiesField,
                  MessageWith(kIdentifierPropertiesExtension,
                              MessageWith(kTagNameField, Constant(Delimited(1, tag_name)))));
  return ProgramWithOutput(
      Update(kAccumulatorId, InputField(kRuleInputElementField), {new_properties}));
}

quor::Transform AppendChildRule(const std::string& child_bytes) {
  return ProgramWithOutput(
      Update(kAccumulatorId, InputField(kRuleInputElementField),
             {MessageWith(kElementChildrenField, Constant(Delimited(1, child_bytes)))}));
}

quor::Transform WrapInParentRule() {
  return ProgramWithOutput(MessageWith(kElementChildrenField, InputField(kRuleInputElementField)));
}

quor::Transform ModelAsChildRule() {
  return ProgramWithOutput(MessageWith(kElementChildrenField, InputField(kRuleInputDataField)));
}

quor::Transform ConstantOutputRule(const std::string& element_bytes) {
  return ProgramWithOutput(Constant(Delimited(1, element_bytes)));
}

}  // namespace testing
}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
