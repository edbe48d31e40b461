// Node interface through which the resolver sees a UI tree: a node's id, tag and
// class names, its children, and the application of one style rule's transform.
// ElementTree implements it over Element messages; tests use fakes.
#ifndef TESSEL_VYL_CC_TREE_H_
#define TESSEL_VYL_CC_TREE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quor/cc/status.h"
#include "quor/proto/quor_transform.pb.h"

namespace vantra {
namespace tessel {
namespace vyl {

class Tree {
 public:
  virtual ~Tree() = default;

  virtual const std::string& GetTagName() const = 0;
  virtual const std::string& GetIdentifier() const = 0;
  virtual std::vector<std::string> GetClassNames() const = 0;
  virtual std::map<std::string, std::string> GetAttributes() const = 0;
  virtual int32_t GetChildCount() const = 0;
  // A new node over child `index` (0 <= index < GetChildCount()), owned by the caller;
  // rewriting it rewrites this node's subtree.
  virtual std::unique_ptr<Tree> GetChild(int32_t index) const = 0;
  // Replaces this node with the output of `transform` run over it.
  virtual quor::Status ApplyUpdateRule(const quor::Transform& transform) = 0;
};

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra

#endif  // TESSEL_VYL_CC_TREE_H_
