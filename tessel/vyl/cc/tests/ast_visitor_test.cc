/*
 * Feeds text-format documents to ASTVisitor and checks which delegate hooks run, in which order
 * and with what final status. A recording delegate turns each hook call into a string such as
 * "PreVisit CSSRule", and the tests compare those strings with tables. Full lists are compared
 * where a walk succeeds; where it ends early, the last entries, the error code or the message tell
 * where and why it stopped. The hook strings are the shared vocabulary, so a renamed message must
 * change in the macro calls and in the tables together.
 */
#include "tessel/vyl/cc/ast_visitor.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace {

using quor::Status;
using ::testing::ElementsAreArray;

// A parse failure is recorded without ending the test, so the caller goes on with whatever was
// parsed; the text is printed to show which case was malformed.
ast::VYLDocument Document(const std::string& text) {
  ast::VYLDocument document;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &document)) << text;
  return document;
}

// Records every hook by name; fails at the hook named `fail_at`, if any.
class RecordingDelegate : public ASTVisitorDelegate {
 public:
  // `fail_at` is compared with the whole recorded string, so it has to name hook and message
  // together, as in "Visit CSSClassSelector".
  explicit RecordingDelegate(std::string fail_at = "") : fail_at_(std::move(fail_at)) {}

  std::vector<std::string> hooks;

// Both arguments are turned into text and joined, so RECORD_HOOK(PreVisit, CSSRule) overrides
// PreVisit(const ast::CSSRule&) and records "PreVisit CSSRule". Because of `override`, a hook that
// the delegate interface does not declare fails to compile instead of silently never being called.
#define RECORD_HOOK(hook, message) \
  Status hook(const ast::message&) override { return Record(#hook " " #message); }
  RECORD_HOOK(PreVisit, VYLDocument)
  RECORD_HOOK(PostVisit, VYLDocument)
  RECORD_HOOK(PreVisit, CSSRule)
  RECORD_HOOK(PostVisit, CSSRule)
  RECORD_HOOK(PreVisit, CSSMediaRule)
  RECORD_HOOK(PostVisit, CSSMediaRule)
  RECORD_HOOK(PreVisit, CSSStyleRule)
  RECORD_HOOK(PostVisit, CSSStyleRule)
  RECORD_HOOK(PreVisit, CSSSelector)
  RECORD_HOOK(PostVisit, CSSSelector)
  RECORD_HOOK(PreVisit, CSSSelectorStep)
  RECORD_HOOK(PostVisit, CSSSelectorStep)
  RECORD_HOOK(PreVisit, CSSSimpleSelector)
  RECORD_HOOK(PostVisit, CSSSimpleSelector)
  RECORD_HOOK(Visit, CSSTagSelector)
  RECORD_HOOK(PreVisit, CSSSecondarySelector)
  RECORD_HOOK(PostVisit, CSSSecondarySelector)
  RECORD_HOOK(Visit, CSSIdSelector)
  RECORD_HOOK(Visit, CSSClassSelector)
  RECORD_HOOK(Visit, CSSAttributeSelector)
  RECORD_HOOK(PreVisit, Declaration)
  RECORD_HOOK(PostVisit, Declaration)
  RECORD_HOOK(PreVisit, CSSDeclaration)
  RECORD_HOOK(PostVisit, CSSDeclaration)
  RECORD_HOOK(PreVisit, QuorDeclaration)
  RECORD_HOOK(PostVisit, QuorDeclaration)
#undef RECORD_HOOK

 private:
  // The hook is recorded before it is compared with `fail_at_`, so the failing hook is itself the
  // last entry of `hooks`.
  Status Record(const std::string& hook) {
    hooks.push_back(hook);
    if (hook == fail_at_) return Status(42, "stop at " + hook);
    return Status();
  }

  std::string fail_at_;
};

struct WalkCase {
  const char* name;
  const char* document;
  std::vector<std::string> hooks;
};

// The lists are complete: a surplus, absent or swapped hook fails the case. They fix that a tag
// selector comes before the secondary selectors, a simple selector before the steps, and selectors
// before declarations. Parts without a hook leave no trace, such as `mediums`, an empty
// `transform` or a simple selector that is not set.
TEST(ASTVisitorTest, ReportsEveryMessageInDocumentOrder) {
  const std::vector<WalkCase> cases = {
      {"empty document", "", {"PreVisit VYLDocument", "PostVisit VYLDocument"}},
      {"selector without parts",
       "rules { style_rule { selectors {} } }",
       {"PreVisit VYLDocument", "PreVisit CSSRule", "PreVisit CSSStyleRule", "PreVisit CSSSelector",
        "PostVisit CSSSelector", "PostVisit CSSStyleRule", "PostVisit CSSRule",
        "PostVisit VYLDocument"}},
      {"two selectors and a declaration",
       R"(rules { style_rule {
            selectors { simple_selector { tag_selector { identifier: "div" }
                                          secondary_selectors { id_selector { identifier: "a" } } } }
            selectors { simple_selector { secondary_selectors { class_selector { identifier: "c" } } }
                        selector_steps { combinator: VYL_CSS_COMBINATOR_CHILD_SELECTOR
                                         simple_selector { secondary_selectors {
                                           attribute_selector { attribute_name: "x" } } } } }
            declarations { quor_declaration { string_value: "q" } }
            transform {} } })",
       {"PreVisit VYLDocument",
        "PreVisit CSSRule",
        "PreVisit CSSStyleRule",
        "PreVisit CSSSelector",
        "PreVisit CSSSimpleSelector",
        "Visit CSSTagSelector",
        "PreVisit CSSSecondarySelector",
        "Visit CSSIdSelector",
        "PostVisit CSSSecondarySelector",
        "PostVisit CSSSimpleSelector",
        "PostVisit CSSSelector",
        "PreVisit CSSSelector",
        "PreVisit CSSSimpleSelector",
        "PreVisit CSSSecondarySelector",
        "Visit CSSClassSelector",
        "PostVisit CSSSecondarySelector",
        "PostVisit CSSSimpleSelector",
        "PreVisit CSSSelectorStep",
        "PreVisit CSSSimpleSelector",
        "PreVisit CSSSecondarySelector",
        "Visit CSSAttributeSelector",
        "PostVisit CSSSecondarySelector",
        "PostVisit CSSSimpleSelector",
        "PostVisit CSSSelectorStep",
        "PostVisit CSSSelector",
        "PreVisit Declaration",
        "PreVisit QuorDeclaration",
        "PostVisit QuorDeclaration",
        "PostVisit Declaration",
        "PostVisit CSSStyleRule",
        "PostVisit CSSRule",
        "PostVisit VYLDocument"}},
      {"css declaration",
       R"(rules { style_rule { declarations { css_declaration { l_value: "a" r_value: "b" } } } })",
       {"PreVisit VYLDocument", "PreVisit CSSRule", "PreVisit CSSStyleRule", "PreVisit Declaration",
        "PreVisit CSSDeclaration", "PostVisit CSSDeclaration", "PostVisit Declaration",
        "PostVisit CSSStyleRule", "PostVisit CSSRule", "PostVisit VYLDocument"}},
      {"media rule inside a media rule",
       R"(rules { media_rule { mediums: "screen" rules { media_rule { rules { style_rule {} } } } } })",
       {"PreVisit VYLDocument", "PreVisit CSSRule", "PreVisit CSSMediaRule", "PreVisit CSSRule",
        "PreVisit CSSMediaRule", "PreVisit CSSRule", "PreVisit CSSStyleRule",
        "PostVisit CSSStyleRule", "PostVisit CSSRule", "PostVisit CSSMediaRule",
        "PostVisit CSSRule", "PostVisit CSSMediaRule", "PostVisit CSSRule",
        "PostVisit VYLDocument"}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new delegate for each case, since `hooks` only grows and would carry over the calls of the
    // case before.
    RecordingDelegate delegate;
    ASTVisitor visitor;
    Status status = visitor.Visit(Document(c.document), &delegate);
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_THAT(delegate.hooks, ElementsAreArray(c.hooks));
  }
}

// `message` is compared in full, including the bracketed position, so moving the reporting code
// within ast_visitor means updating the numbers in the table.
struct ErrorCase {
  const char* name;
  const char* document;
  const char* message;
  std::vector<std::string> last_hooks;  // the hooks called at the end, in order
};

// PreVisit runs before the kind of a message is looked at, so the last hook is the PreVisit of the
// message that has none. Neither its own PostVisit nor those of its ancestors follow. In the first
// case the valid rule is still finished: its PostVisit comes just before the failing PreVisit.
TEST(ASTVisitorTest, UnsetOneofEndsTheWalkWithAPositionedError) {
  const std::vector<ErrorCase> cases = {
      {"second rule without a kind",
       "rules { style_rule {} } rules {}",
       "CSSRule found unknown rule type. [tessel/vyl/cc/ast_visitor:162]",
       {"PostVisit CSSRule", "PreVisit CSSRule"}},
      {"secondary selector without a kind",
       "rules { style_rule { selectors { simple_selector { secondary_selectors {} } } } }",
       "CSSSecondarySelector found unknown rule type. [tessel/vyl/cc/ast_visitor:275]",
       {"PreVisit CSSSimpleSelector", "PreVisit CSSSecondarySelector"}},
      {"declaration without a kind",
       "rules { style_rule { declarations {} } }",
       "Declaration found unknown declaration type. [tessel/vyl/cc/ast_visitor:308]",
       {"PreVisit CSSStyleRule", "PreVisit Declaration"}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDelegate delegate;
    ASTVisitor visitor;
    Status status = visitor.Visit(Document(c.document), &delegate);
    EXPECT_EQ(status.code(), 6002);
    EXPECT_EQ(status.message(), c.message);
    // Stepping back further than the vector is long would be undefined behaviour, so a walk that
    // stopped too early has to end the test here.
    ASSERT_GE(delegate.hooks.size(), c.last_hooks.size());
    std::vector<std::string> tail(delegate.hooks.end() - c.last_hooks.size(), delegate.hooks.end());
    EXPECT_THAT(tail, ElementsAreArray(c.last_hooks));
  }
}

// The failing hook sits in the first of two rules. With it as the last entry, neither the
// PostVisit hooks of the messages around it nor the second rule were reached.
TEST(ASTVisitorTest, FailingHookStatusIsReturnedAndNothingElseIsCalled) {
  RecordingDelegate delegate("Visit CSSClassSelector");
  ASTVisitor visitor;
  Status status = visitor.Visit(Document(R"(rules { style_rule { selectors { simple_selector {
                    secondary_selectors { class_selector { identifier: "c" } } } } } }
                  rules { style_rule {} })"),
                                &delegate);
  EXPECT_EQ(status.code(), 42);
  EXPECT_EQ(status.message(), "stop at Visit CSSClassSelector");
  EXPECT_EQ(delegate.hooks.back(), "Visit CSSClassSelector");
}

TEST(ASTVisitorTest, MediaRulesNestedBeyondTheLimitAreRefused) {
  ast::VYLDocument document;
  ast::CSSRule* rule = document.add_rules();
  // The loop runs kMaxMediaRuleDepth + 1 times, and each pass nests one more media rule: a limit
  // of 2 would give passes 0, 1 and 2, so three nested media rules.
  for (int depth = 0; depth <= ASTVisitor::kMaxMediaRuleDepth; ++depth) {
    rule = rule->mutable_media_rule()->add_rules();
  }
  // The innermost rule gets a kind so that depth is the one thing wrong with the document. A rule
  // without a kind also ends in 6002, which is why the message is checked too.
  rule->mutable_style_rule();
  RecordingDelegate delegate;
  ASTVisitor visitor;
  Status status = visitor.Visit(document, &delegate);
  EXPECT_EQ(status.code(), 6002);
  EXPECT_THAT(status.message(), ::testing::HasSubstr("CSSMediaRule nesting is too deep."));
}

}  // namespace
}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
