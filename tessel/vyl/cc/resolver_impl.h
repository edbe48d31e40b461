// Implementation of vyl::Resolver: the rule index, filled by an AST walk of the
// document, and the per-node rule application of the tree walk.
#ifndef TESSEL_VYL_CC_RESOLVER_IMPL_H_
#define TESSEL_VYL_CC_RESOLVER_IMPL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "quor/cc/status.h"
#include "tessel/vyl/cc/ast_visitor.h"
#include "tessel/vyl/cc/tree.h"
#include "tessel/vyl/cc/tree_visitor.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace impl {

class Resolver : public TreeVisitorDelegate, public ASTVisitorDelegate {
 public:
  quor::Status Init(const ast::VYLDocument& document);
  quor::Status Resolve(std::unique_ptr<Tree>& root);

  // Tree walk: resolves one node.
  quor::Status PreVisit(std::unique_ptr<Tree>& node) override;
  quor::Status PostVisit(std::unique_ptr<Tree>& node) override;

  // Document walk: builds the index.
  using ASTVisitorDelegate::PostVisit;
  using ASTVisitorDelegate::PreVisit;
  using ASTVisitorDelegate::Visit;
  quor::Status PostVisit(const ast::CSSStyleRule& rule) override;
  quor::Status PreVisit(const ast::CSSSelector& selector) override;
  quor::Status PreVisit(const ast::CSSSimpleSelector& selector) override;
  quor::Status Visit(const ast::CSSTagSelector& selector) override;
  quor::Status Visit(const ast::CSSIdSelector& selector) override;
  quor::Status Visit(const ast::CSSClassSelector& selector) override;
  quor::Status PreVisit(const ast::CSSDeclaration& declaration) override;

 private:
  using RuleIndex = std::multimap<std::string, const ast::CSSStyleRule*>;

  // Applies every rule indexed under `key`, in document order.
  static quor::Status ApplyRules(const RuleIndex& index, const std::string& key, Tree& node);

  const ast::VYLDocument* document_ = nullptr;
  // Components of the selector being walked; only a selector of exactly one
  // component (and no combinator steps) is indexed.
  int32_t selector_complexity_ = 0;
  std::set<std::string> pending_tags_;
  std::set<std::string> pending_ids_;
  std::set<std::string> pending_classes_;
  RuleIndex tag_rules_;
  RuleIndex id_rules_;
  RuleIndex class_rules_;
};

}  // namespace impl
}  // namespace vyl
}  // namespace tessel
}  // namespace vantra

#endif  // TESSEL_VYL_CC_RESOLVER_IMPL_H_
