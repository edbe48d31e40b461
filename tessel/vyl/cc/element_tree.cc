#include "tessel/vyl/cc/element_tree.h"

#include "quor/cc/transform_processor.h"
#include "tessel/vyl/proto/vyl_input.pb.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace {

constexpr char kClassNameSeparator = ' ';

}  // namespace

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
  {
    impl::UpdateRuleInput rule_input;
    *rule_input.mutable_element() = *element_;
    *rule_input.mutable_data() = *model_;
    if (!rule_input.SerializeToString(&input)) {
      return quor::Status(quor::kStatusResolverError, "Resolver failed to serialize the input.");
    }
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
