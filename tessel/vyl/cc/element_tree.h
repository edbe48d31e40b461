// vyl::Tree over an Element message and the Model of one resolve call: reads a
// node's id, tag and class names from its IdentifierProperties and applies a style
// rule by running the rule's Quor transform over an UpdateRuleInput of the node.
#ifndef TESSEL_VYL_CC_ELEMENT_TREE_H_
#define TESSEL_VYL_CC_ELEMENT_TREE_H_

#include <memory>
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

// A rule application serializes the node with its subtree into the rule input
// and parses the output back over the node. To keep that from costing the whole
// subtree at every level of a deep tree, a node keeps its serialized bytes while
// they are current and hands its children their parts of them, and when a rule
// gives the node's children back byte for byte, the parsed children are kept
// instead of being parsed again. Both only change how the work is done: inputs,
// outputs and statuses are those of a plain serialize and parse.
class ElementTree : public Tree {
 public:
  // Borrows both messages; `element` is rewritten in place. Neither may be
  // changed other than through this node and the children it hands out while
  // this node is in use.
  ElementTree(Model* model, Element* element) : model_(model), element_(element) {}
  ~ElementTree() override;

  const std::string& GetTagName() const override;
  const std::string& GetIdentifier() const override;
  std::vector<std::string> GetClassNames() const override;
  std::map<std::string, std::string> GetAttributes() const override;
  int32_t GetChildCount() const override;
  std::unique_ptr<Tree> GetChild(int32_t index) const override;
  quor::Status ApplyUpdateRule(const quor::Transform& transform) override;

 private:
  struct ByteBudget;
  struct RetainedBytes;

  ElementTree(Model* model, Element* element, std::shared_ptr<ByteBudget> budget,
              std::shared_ptr<const RetainedBytes> owner, std::string_view bytes, bool reparses);

  const IdentifierProperties& identifier_properties() const;
  // Whether none of the node's children has been handed out since the node was
  // last replaced: a child handed out may have been rewritten through its node.
  bool SubtreeUnchanged() const { return children_out_.empty(); }
  bool HasBytes() const { return bytes_owner_ != nullptr; }
  void TakeBytes(std::shared_ptr<const RetainedBytes> owner, std::string_view bytes);
  void WriteRuleInput(size_t model_size, std::string* input) const;
  bool KeepChildren(const std::string& output);
  void ForgetBytes();

  Model* model_;
  Element* element_;
  // Shared by the nodes of one tree: bounds the bytes they keep.
  mutable std::shared_ptr<ByteBudget> budget_;
  // While the node's serialization is known (`bytes_owner_` set), it is the
  // node's own fields `own_fields_` with the children's fields `children_bytes_`
  // put in at `children_at_`, where protobuf writes them. The children's bytes
  // lie in `bytes_owner_`, a buffer that the nodes below share as long as their
  // subtrees stay unchanged.
  mutable std::shared_ptr<const RetainedBytes> bytes_owner_;
  std::string own_fields_;
  size_t children_at_ = 0;
  mutable std::string_view children_bytes_;
  // Offset and size of each child's serialization in `children_bytes_`.
  mutable std::vector<std::pair<size_t, size_t>> child_bytes_;
  // Children handed out since the node was last replaced (empty: none).
  mutable std::vector<bool> children_out_;
  // The element's serialization is known to parse back (the element came from a
  // successful parse), so children given back unchanged need no second parse.
  bool reparses_ = false;
};

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra

#endif  // TESSEL_VYL_CC_ELEMENT_TREE_H_
