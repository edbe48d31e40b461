/*
 * Walks a tree depth first by recursion, sharing one delegate across all levels and holding each
 * child only while its subtree is visited.
 */
#include "tessel/vyl/cc/tree_visitor.h"

namespace vantra {
namespace tessel {
namespace vyl {

quor::Status TreeVisitor::Visit(std::unique_ptr<Tree>& node, TreeVisitorDelegate* delegate) {
  delegate_ = delegate;
  return VisitAtDepth(node, 0);
}

quor::Status TreeVisitor::VisitAtDepth(std::unique_ptr<Tree>& node, int depth) {
  // The root is depth 0, so depth 999 is the last accepted; a refused node never reaches the
  // delegate.
  if (depth >= kMaxTreeDepth) {
    return quor::Status(quor::kStatusResolverError,
                        "Resolver found an element tree nested too deeply.");
  }
  quor::Status status = delegate_->PreVisit(node);
  if (!status.ok()) return status;
  for (int32_t i = 0; i < node->GetChildCount(); ++i) {
    std::unique_ptr<Tree> child = node->GetChild(i);
    status = VisitAtDepth(child, depth + 1);
    if (!status.ok()) return status;
  }
  return delegate_->PostVisit(node);
}

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
