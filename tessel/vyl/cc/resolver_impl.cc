/*
 * One object serves as delegate for two walks. The document walk counts the components of each
 * selector, collects the names of single-component ones as pending keys, and indexes the rule
 * under them when it ends. The tree walk then looks up each node's id, tag and class names and
 * runs the matching transforms on it. The indexes point into the document, so it must outlive the
 * tree walk.
 */
#include "tessel/vyl/cc/resolver_impl.h"

#include <vector>

namespace vantra {
namespace tessel {
namespace vyl {
namespace impl {
namespace {

using quor::Status;

// A selector with combinator steps starts here so that it never counts as a
// single component.
constexpr int32_t kComplexSelector = 255;
constexpr int32_t kSingleComponent = 1;

void IndexUnder(const std::set<std::string>& keys, const ast::CSSStyleRule* rule,
                std::multimap<std::string, const ast::CSSStyleRule*>* index) {
  // A multimap keeps equal keys in insertion order, which lets ApplyRules follow document order.
  for (const std::string& key : keys) index->emplace(key, rule);
}

}  // namespace

Status Resolver::Init(const ast::VYLDocument& document) {
  document_ = &document;
  ASTVisitor visitor;
  return visitor.Visit(document, this);
}

Status Resolver::Resolve(std::unique_ptr<Tree>& root) {
  TreeVisitor visitor;
  return visitor.Visit(root, this);
}

Status Resolver::ApplyRules(const RuleIndex& index, const std::string& key, Tree& node) {
  auto range = index.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    const ast::CSSStyleRule* rule = it->second;
    if (rule == nullptr)
      return Status(quor::kStatusResolverError, "Resolver found null update rule.");
    // A rule whose update value is not a compiled transform runs the empty program,
    // which the processor rejects.
    Status status = node.ApplyUpdateRule(rule->transform());
    if (!status.ok()) return status;
  }
  return Status();
}

Status Resolver::PreVisit(std::unique_ptr<Tree>& node) {
  // Each key is copied before its rules run: a rewrite replaces the message that
  // the node's accessors refer into.
  const std::string id = node->GetIdentifier();
  Status status = ApplyRules(id_rules_, id, *node);
  if (!status.ok()) return status;

  // Read only after the id rules ran, so a tag they rewrite decides which tag rules match.
  const std::string tag = node->GetTagName();
  status = ApplyRules(tag_rules_, tag, *node);
  if (!status.ok()) return status;

  // The names are a copy taken once, so class rules that rewrite them do not alter this loop; a
  // name listed twice gets its rules twice.
  for (const std::string& class_name : node->GetClassNames()) {
    status = ApplyRules(class_rules_, class_name, *node);
    if (!status.ok()) return status;
  }
  return Status();
}

Status Resolver::PostVisit(std::unique_ptr<Tree>&) { return Status(); }

// The pending keys are sets, so a rule with selectors "p, p" is indexed under p once.
Status Resolver::PostVisit(const ast::CSSStyleRule& rule) {
  IndexUnder(pending_tags_, &rule, &tag_rules_);
  IndexUnder(pending_ids_, &rule, &id_rules_);
  IndexUnder(pending_classes_, &rule, &class_rules_);
  pending_tags_.clear();
  pending_ids_.clear();
  pending_classes_.clear();
  return Status();
}

Status Resolver::PreVisit(const ast::CSSSelector& selector) {
  selector_complexity_ = selector.selector_steps_size() > 0 ? kComplexSelector : 0;
  return Status();
}

// Runs before the component hooks so that they see the full count: ".a" gives 0 + 1 = 1 and is
// indexed, "p.a" gives 1 + 1 = 2 and is not.
Status Resolver::PreVisit(const ast::CSSSimpleSelector& selector) {
  if (selector.has_tag_selector()) ++selector_complexity_;
  selector_complexity_ += selector.secondary_selectors_size();
  return Status();
}

Status Resolver::Visit(const ast::CSSTagSelector& selector) {
  if (selector_complexity_ == kSingleComponent) pending_tags_.insert(selector.identifier());
  return Status();
}

Status Resolver::Visit(const ast::CSSIdSelector& selector) {
  if (selector_complexity_ == kSingleComponent) pending_ids_.insert(selector.identifier());
  return Status();
}

Status Resolver::Visit(const ast::CSSClassSelector& selector) {
  if (selector_complexity_ == kSingleComponent) pending_classes_.insert(selector.identifier());
  return Status();
}

// The failure ends the walk before the enclosing rule's PostVisit, so that rule is not indexed.
Status Resolver::PreVisit(const ast::CSSDeclaration&) {
  return Status(quor::kStatusResolverError, "VYLDocument found an unexpected CSS Declaration.");
}

}  // namespace impl
}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
