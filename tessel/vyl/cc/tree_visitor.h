// Pre-order walk over a vyl::Tree: a node is handed to the delegate before its
// children are taken from it, so the children walked are those of the rewritten
// node. The first non-OK Status stops the walk.
#ifndef TESSEL_VYL_CC_TREE_VISITOR_H_
#define TESSEL_VYL_CC_TREE_VISITOR_H_

#include <memory>

#include "quor/cc/status.h"
#include "tessel/vyl/cc/tree.h"

namespace vantra {
namespace tessel {
namespace vyl {

class TreeVisitorDelegate {
 public:
  virtual ~TreeVisitorDelegate() = default;
  virtual quor::Status PreVisit(std::unique_ptr<Tree>& node) = 0;
  virtual quor::Status PostVisit(std::unique_ptr<Tree>& node) = 0;
};

class TreeVisitor {
 public:
  // Rule outputs can make a tree grow while it is walked, so its depth is not
  // bounded by the parser's recursion limit; deeper trees are refused with a
  // Status instead of exhausting the stack.
  static constexpr int kMaxTreeDepth = 1000;

  quor::Status Visit(std::unique_ptr<Tree>& node, TreeVisitorDelegate* delegate);

 private:
  quor::Status VisitAtDepth(std::unique_ptr<Tree>& node, int depth);

  TreeVisitorDelegate* delegate_ = nullptr;
};

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra

#endif  // TESSEL_VYL_CC_TREE_VISITOR_H_
