#include "tessel/vyl/cc/element_tree.h"

#include <google/protobuf/wire_format_lite.h>

#include <climits>

#include "quor/cc/transform_processor.h"
#include "tessel/vyl/proto/vyl_input.pb.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace {

constexpr char kClassNameSeparator = ' ';

// Field numbers of UpdateRuleInput.
constexpr int kRuleInputElementField = impl::UpdateRuleInput::kElementFieldNumber;
constexpr int kRuleInputDataField = impl::UpdateRuleInput::kDataFieldNumber;

}  // namespace

bool SerializeRuleInput(const Element& element, const Model& model, std::string* bytes) {
  using google::protobuf::internal::WireFormatLite;
  const size_t element_size = element.ByteSizeLong();
  const size_t model_size = model.ByteSizeLong();
  const size_t total = WireFormatLite::LengthDelimitedSize(element_size) +
                       WireFormatLite::LengthDelimitedSize(model_size) +
                       WireFormatLite::TagSize(kRuleInputElementField,
                                               WireFormatLite::TYPE_MESSAGE) +
                       WireFormatLite::TagSize(kRuleInputDataField, WireFormatLite::TYPE_MESSAGE);
  // Protobuf refuses to serialize a message above 2 GB.
  if (total > static_cast<size_t>(INT_MAX)) return false;
  bytes->clear();
  bytes->resize(total);
  uint8_t* out = reinterpret_cast<uint8_t*>(&(*bytes)[0]);
  // The sizes were just computed, so the cached ones are current.
  out = WireFormatLite::WriteMessageToArray(kRuleInputElementField, element, out);
  WireFormatLite::WriteMessageToArray(kRuleInputDataField, model, out);
  return true;
}

std::vector<std::string> SplitClassNames(std::string_view class_names) {
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    size_t end = class_names.find(kClassNameSeparator, start);
    if (end == std::string_view::npos) {
      names.emplace_back(class_names.substr(start));
      return names;
    }
    names.emplace_back(class_names.substr(start, end - start));
    start = end + 1;
  }
}

const IdentifierProperties& ElementTree::identifier_properties() const {
  return element_->properties().GetExtension(IdentifierProperties::identifier_properties);
}

const std::string& ElementTree::GetTagName() const { return identifier_properties().tag_name(); }

const std::string& ElementTree::GetIdentifier() const {
  return identifier_properties().identifier();
}

std::vector<std::string> ElementTree::GetClassNames() const {
  return SplitClassNames(identifier_properties().class_names());
}

std::map<std::string, std::string> ElementTree::GetAttributes() const { return {}; }

int32_t ElementTree::GetChildCount() const { return element_->child_elements_size(); }

std::unique_ptr<Tree> ElementTree::GetChild(int32_t index) const {
  return std::make_unique<ElementTree>(model_, element_->mutable_child_elements(index));
}

quor::Status ElementTree::ApplyUpdateRule(const quor::Transform& transform) {
  std::string input;
  if (!SerializeRuleInput(*element_, *model_, &input)) {
    return quor::Status(quor::kStatusResolverError, "Resolver failed to serialize the input.");
  }
  std::string output;
  quor::TransformProcessor processor(&transform);
  std::vector<std::string*> outputs = {&output};
  quor::Status status = processor.Process({&input}, &outputs);
  if (!status.ok()) return status;
  if (!element_->ParseFromString(output)) {
    return quor::Status(quor::kStatusResolverError, "Resolver failed to deserialize the output.");
  }
  return quor::Status();
}

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
