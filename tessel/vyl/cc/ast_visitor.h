// Depth-first walk over a parsed style sheet (VYLDocument) that reports every
// syntax-tree message, in document order, to typed delegate hooks. The walk stops
// at the first hook that fails and returns that Status unchanged.
#ifndef TESSEL_VYL_CC_AST_VISITOR_H_
#define TESSEL_VYL_CC_AST_VISITOR_H_

#include "quor/cc/status.h"
#include "tessel/vyl/proto/vyl_ast.pb.h"

namespace vantra {
namespace tessel {
namespace vyl {

// Hooks of the walk; each returns OK by default so a delegate overrides only what
// it needs. A non-OK Status ends the whole walk.
class ASTVisitorDelegate {
 public:
  virtual ~ASTVisitorDelegate() = default;

  virtual quor::Status PreVisit(const ast::VYLDocument&) { return {}; }
  virtual quor::Status PostVisit(const ast::VYLDocument&) { return {}; }
  virtual quor::Status PreVisit(const ast::CSSRule&) { return {}; }
  virtual quor::Status PostVisit(const ast::CSSRule&) { return {}; }
  virtual quor::Status PreVisit(const ast::CSSMediaRule&) { return {}; }
  virtual quor::Status PostVisit(const ast::CSSMediaRule&) { return {}; }
  virtual quor::Status PreVisit(const ast::CSSStyleRule&) { return {}; }
  virtual quor::Status PostVisit(const ast::CSSStyleRule&) { return {}; }
  virtual quor::Status PreVisit(const ast::CSSSelector&) { return {}; }
  virtual quor::Status PostVisit(const ast::CSSSelector&) { return {}; }
  virtual quor::Status PreVisit(const ast::CSSSelectorStep&) { return {}; }
  virtual quor::Status PostVisit(const ast::CSSSelectorStep&) { return {}; }
  virtual quor::Status PreVisit(const ast::CSSSimpleSelector&) { return {}; }
  virtual quor::Status PostVisit(const ast::CSSSimpleSelector&) { return {}; }
  virtual quor::Status Visit(const ast::CSSTagSelector&) { return {}; }
  virtual quor::Status PreVisit(const ast::CSSSecondarySelector&) { return {}; }
  virtual quor::Status PostVisit(const ast::CSSSecondarySelector&) { return {}; }
  virtual quor::Status Visit(const ast::CSSIdSelector&) { return {}; }
  virtual quor::Status Visit(const ast::CSSClassSelector&) { return {}; }
  virtual quor::Status Visit(const ast::CSSAttributeSelector&) { return {}; }
  virtual quor::Status PreVisit(const ast::Declaration&) { return {}; }
  virtual quor::Status PostVisit(const ast::Declaration&) { return {}; }
  virtual quor::Status PreVisit(const ast::CSSDeclaration&) { return {}; }
  virtual quor::Status PostVisit(const ast::CSSDeclaration&) { return {}; }
  virtual quor::Status PreVisit(const ast::QuorDeclaration&) { return {}; }
  virtual quor::Status PostVisit(const ast::QuorDeclaration&) { return {}; }
};

// Walks one document with one delegate:
//   ASTVisitor visitor;
//   Status status = visitor.Visit(document, &delegate);
class ASTVisitor {
 public:
  // Media rules may nest; a document built in memory deeper than this is refused
  // with a Status instead of exhausting the stack.
  static constexpr int kMaxMediaRuleDepth = 1000;

  quor::Status Visit(const ast::VYLDocument& document, ASTVisitorDelegate* delegate);

 private:
  quor::Status VisitRule(const ast::CSSRule& rule, int depth);
  quor::Status VisitMediaRule(const ast::CSSMediaRule& rule, int depth);
  quor::Status VisitStyleRule(const ast::CSSStyleRule& rule);
  quor::Status VisitSelector(const ast::CSSSelector& selector);
  quor::Status VisitSelectorStep(const ast::CSSSelectorStep& step);
  quor::Status VisitSimpleSelector(const ast::CSSSimpleSelector& selector);
  quor::Status VisitSecondarySelector(const ast::CSSSecondarySelector& selector);
  quor::Status VisitDeclaration(const ast::Declaration& declaration);

  ASTVisitorDelegate* delegate_ = nullptr;
};

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra

#endif  // TESSEL_VYL_CC_AST_VISITOR_H_
