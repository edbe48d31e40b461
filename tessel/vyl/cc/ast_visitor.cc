/*
 * Walks a style-sheet syntax tree depth first and reports each node to a delegate, which does the
 * actual work. Inner nodes get PreVisit before their children and PostVisit after them, while tag,
 * id, class and attribute selectors get a single Visit. The public Visit stores the delegate in
 * delegate_, which the other methods share for the length of that walk. The first status that
 * isn't ok, from the delegate or from the walk itself, ends everything, so nodes still open at
 * that point get no PostVisit.
 */
#include "tessel/vyl/cc/ast_visitor.h"

#include "quor/cc/error_stream.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace {

using quor::Status;

// Walk errors name this file and a fixed line, like the engine's errors do.
constexpr char kSourceFile[] = "tessel/vyl/cc/ast_visitor";
// Literals rather than __LINE__, so that moving code in this file leaves the error messages
// unchanged.
constexpr int kUnknownRuleLine = 162;
constexpr int kUnknownSecondarySelectorLine = 275;
constexpr int kUnknownDeclarationLine = 308;
constexpr int kMediaRulesTooDeepLine = 120;

Status WalkError(const char* text, int line) {
  quor::error_stream stream(kSourceFile, line);
  stream << text;
  return Status(quor::kStatusResolverError, stream.FullMessage());
}

}  // namespace

// Evaluates the expression once and returns from the enclosing function or lambda on failure. The
// do/while wrapper makes it a single statement, so it also works as the body of an unbraced if.
#define VYL_RETURN_IF_ERROR(expr)      \
  do {                                 \
    Status status_ = (expr);           \
    if (!status_.ok()) return status_; \
  } while (false)

// The delegate must not be null and has to outlive the call. One visitor runs one walk at a time:
// a Visit started from inside a callback on the same visitor would clear delegate_ under the outer
// walk.
Status ASTVisitor::Visit(const ast::VYLDocument& document, ASTVisitorDelegate* delegate) {
  delegate_ = delegate;
  // The lambda catches the macro's early returns, so delegate_ is reset below on failure as well
  // as on success.
  Status status = [&]() -> Status {
    VYL_RETURN_IF_ERROR(delegate_->PreVisit(document));
    for (const ast::CSSRule& rule : document.rules()) {
      VYL_RETURN_IF_ERROR(VisitRule(rule, 0));
    }
    return delegate_->PostVisit(document);
  }();
  delegate_ = nullptr;
  return status;
}

// The depth counts the media rules around this rule, 0 at the top of the document. It is passed on
// unchanged here and grows only in VisitMediaRule.
Status ASTVisitor::VisitRule(const ast::CSSRule& rule, int depth) {
  VYL_RETURN_IF_ERROR(delegate_->PreVisit(rule));
  switch (rule.rule_case()) {
    case ast::CSSRule::kMediaRule:
      VYL_RETURN_IF_ERROR(VisitMediaRule(rule.media_rule(), depth));
      break;
    case ast::CSSRule::kStyleRule:
      VYL_RETURN_IF_ERROR(VisitStyleRule(rule.style_rule()));
      break;
    // Also taken when no variant is set at all. PreVisit has already run for the rule by then.
    default:
      return WalkError("CSSRule found unknown rule type.", kUnknownRuleLine);
  }
  return delegate_->PostVisit(rule);
}

Status ASTVisitor::VisitMediaRule(const ast::CSSMediaRule& rule, int depth) {
  // Bounds the recursion between VisitRule and VisitMediaRule, so a deeply nested document can't
  // exhaust the stack through it. With a limit of 2, media rules at depths 0 and 1 would pass and
  // one at depth 2 would fail before its own PreVisit.
  if (depth >= kMaxMediaRuleDepth) {
    return WalkError("CSSMediaRule nesting is too deep.", kMediaRulesTooDeepLine);
  }
  VYL_RETURN_IF_ERROR(delegate_->PreVisit(rule));
  for (const ast::CSSRule& nested : rule.rules()) {
    VYL_RETURN_IF_ERROR(VisitRule(nested, depth + 1));
  }
  return delegate_->PostVisit(rule);
}

// Selectors come before declarations, whatever their order in the source text. The update value is
// not walked; a delegate reads it from the rule it is handed.
Status ASTVisitor::VisitStyleRule(const ast::CSSStyleRule& rule) {
  VYL_RETURN_IF_ERROR(delegate_->PreVisit(rule));
  for (const ast::CSSSelector& selector : rule.selectors()) {
    VYL_RETURN_IF_ERROR(VisitSelector(selector));
  }
  for (const ast::Declaration& declaration : rule.declarations()) {
    VYL_RETURN_IF_ERROR(VisitDeclaration(declaration));
  }
  return delegate_->PostVisit(rule);
}

Status ASTVisitor::VisitSelector(const ast::CSSSelector& selector) {
  VYL_RETURN_IF_ERROR(delegate_->PreVisit(selector));
  if (selector.has_simple_selector()) {
    VYL_RETURN_IF_ERROR(VisitSimpleSelector(selector.simple_selector()));
  }
  for (const ast::CSSSelectorStep& step : selector.selector_steps()) {
    VYL_RETURN_IF_ERROR(VisitSelectorStep(step));
  }
  return delegate_->PostVisit(selector);
}

Status ASTVisitor::VisitSelectorStep(const ast::CSSSelectorStep& step) {
  VYL_RETURN_IF_ERROR(delegate_->PreVisit(step));
  if (step.has_simple_selector()) {
    VYL_RETURN_IF_ERROR(VisitSimpleSelector(step.simple_selector()));
  }
  return delegate_->PostVisit(step);
}

// For text.title the delegate sees PreVisit of the simple selector, Visit of the tag, PreVisit of
// the secondary selector, Visit of the class, then the two PostVisits from the inside out. Without
// a tag the walk goes straight to the secondary selectors.
Status ASTVisitor::VisitSimpleSelector(const ast::CSSSimpleSelector& selector) {
  VYL_RETURN_IF_ERROR(delegate_->PreVisit(selector));
  if (selector.has_tag_selector()) {
    VYL_RETURN_IF_ERROR(delegate_->Visit(selector.tag_selector()));
  }
  for (const ast::CSSSecondarySelector& secondary : selector.secondary_selectors()) {
    VYL_RETURN_IF_ERROR(VisitSecondarySelector(secondary));
  }
  return delegate_->PostVisit(selector);
}

Status ASTVisitor::VisitSecondarySelector(const ast::CSSSecondarySelector& selector) {
  VYL_RETURN_IF_ERROR(delegate_->PreVisit(selector));
  switch (selector.selector_case()) {
    case ast::CSSSecondarySelector::kIdSelector:
      VYL_RETURN_IF_ERROR(delegate_->Visit(selector.id_selector()));
      break;
    case ast::CSSSecondarySelector::kClassSelector:
      VYL_RETURN_IF_ERROR(delegate_->Visit(selector.class_selector()));
      break;
    case ast::CSSSecondarySelector::kAttributeSelector:
      VYL_RETURN_IF_ERROR(delegate_->Visit(selector.attribute_selector()));
      break;
    default:
      return WalkError("CSSSecondarySelector found unknown rule type.",
                       kUnknownSecondarySelectorLine);
  }
  return delegate_->PostVisit(selector);
}

Status ASTVisitor::VisitDeclaration(const ast::Declaration& declaration) {
  VYL_RETURN_IF_ERROR(delegate_->PreVisit(declaration));
  switch (declaration.declaration_case()) {
    case ast::Declaration::kCssDeclaration:
      // Both kinds of declaration get a PreVisit and PostVisit pair with nothing in between, as
      // the walk doesn't descend into them.
      VYL_RETURN_IF_ERROR(delegate_->PreVisit(declaration.css_declaration()));
      VYL_RETURN_IF_ERROR(delegate_->PostVisit(declaration.css_declaration()));
      break;
    case ast::Declaration::kQuorDeclaration:
      VYL_RETURN_IF_ERROR(delegate_->PreVisit(declaration.quor_declaration()));
      VYL_RETURN_IF_ERROR(delegate_->PostVisit(declaration.quor_declaration()));
      break;
    default:
      return WalkError("Declaration found unknown declaration type.", kUnknownDeclarationLine);
  }
  return delegate_->PostVisit(declaration);
}

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
