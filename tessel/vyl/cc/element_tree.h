// vyl::Tree over an Element message and the Model of one resolve call: reads a
// node's id, tag and class names from its IdentifierProperties and applies a style
// rule by running the rule's Quor transform over an UpdateRuleInput of the node.
#ifndef TESSEL_VYL_CC_ELEMENT_TREE_H_
#define TESSEL_VYL_CC_ELEMENT_TREE_H_

#include <string>
#include <string_view>
#include <vector>

#include "tessel/proto/element.pb.h"
#include "tessel/proto/properties/identifier_properties.pb.h"
#include "tessel/proto/types/component_type.pb.h"
#include "tessel/vyl/cc/tree.h"

namespace vantra {
namespace tessel {
namespace vyl {

// Splits at every blank, keeping empty pieces: "" gives {""}, "a  b" gives
// {"a", "", "b"}. Only the blank separates.
std::vector<std::string> SplitClassNames(std::string_view class_names);

// Writes the serialized UpdateRuleInput of `element` and `model` (both fields
// set) into `bytes`, straight from the two messages without copying them.
// False when the result would pass protobuf's 2 GB limit.
bool SerializeRuleInput(const Element& element, const Model& model, std::string* bytes);

class ElementTree : public Tree {
 public:
  // Borrows both messages; `element` is rewritten in place.
  ElementTree(Model* model, Element* element) : model_(model), element_(element) {}

  const std::string& GetTagName() const override;
  const std::string& GetIdentifier() const override;
  std::vector<std::string> GetClassNames() const override;
  std::map<std::string, std::string> GetAttributes() const override;
  int32_t GetChildCount() const override;
  std::unique_ptr<Tree> GetChild(int32_t index) const override;
  quor::Status ApplyUpdateRule(const quor::Transform& transform) override;

 private:
  const IdentifierProperties& identifier_properties() const;

  Model* model_;
  Element* element_;
};

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra

#endif  // TESSEL_VYL_CC_ELEMENT_TREE_H_
