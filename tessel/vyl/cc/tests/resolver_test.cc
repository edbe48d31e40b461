/*
 * Checks which rules Resolver applies to which nodes, and in what order, using a fake tree in
 * place of elements and the Quor engine. Documents are text put together by small helpers; Init
 * indexes their rules, and Resolve then walks the nodes. Each application is logged as
 * "node:rule", and a rule can be set to rewrite its node or to fail. The log is the main evidence:
 * it shows the matching, when names and children are read, and where a walk stops.
 */
#include "tessel/vyl/cc/resolver.h"

#include <map>
#include <memory>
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
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A node of the fake tree. Rules are told apart by the name of their transform's
// first variable; a rule without a transform shows as "<empty>".
struct FakeNode {
  // Used only in the log; matching goes by `id`, `tag` and `classes`. The tests fill this struct
  // by position, so the order of the fields matters.
  std::string name;
  std::string id;
  std::string tag;
  // One empty class rather than none, as ElementTree reports for an element without properties.
  std::vector<std::string> classes = {""};
  std::vector<FakeNode> children;
};

// What applying a rule does to the fake tree: the log of applications, and per
// rule an optional rewrite or failure.
struct FakeRules {
  std::vector<std::string> applied;  // "node:rule"
  // Keyed by rule name. The values are plain function pointers, so a lambda stored here cannot
  // capture anything.
  std::map<std::string, void (*)(FakeNode&)> rewrites;
  std::map<std::string, Status> failures;
};

// Holds borrowed pointers. Child trees share the same FakeRules, so the whole walk writes one log
// in the order of application.
class FakeTree : public Tree {
 public:
  FakeTree(FakeNode* node, FakeRules* rules) : node_(node), rules_(rules) {}

  const std::string& GetTagName() const override { return node_->tag; }
  const std::string& GetIdentifier() const override { return node_->id; }
  std::vector<std::string> GetClassNames() const override { return node_->classes; }
  std::map<std::string, std::string> GetAttributes() const override { return {}; }
  int32_t GetChildCount() const override { return static_cast<int32_t>(node_->children.size()); }
  // The child tree points into the `children` vector, so it is valid only until that vector is
  // changed.
  std::unique_ptr<Tree> GetChild(int32_t index) const override {
    return std::make_unique<FakeTree>(&node_->children[index], rules_);
  }
  // The application is logged before failures are looked up, so a failing rule still appears in
  // the log. A rule with both a failure and a rewrite fails without rewriting.
  Status ApplyUpdateRule(const quor::Transform& transform) override {
    const std::string rule =
        transform.variables_size() > 0 ? transform.variables(0).name() : "<empty>";
    rules_->applied.push_back(node_->name + ":" + rule);
    auto failure = rules_->failures.find(rule);
    if (failure != rules_->failures.end()) return failure->second;
    auto rewrite = rules_->rewrites.find(rule);
    if (rewrite != rules_->rewrites.end()) rewrite->second(*node_);
    return Status();
  }

 private:
  FakeNode* node_;
  FakeRules* rules_;
};

// A style rule named `name` with the given selectors (text format).
std::string Rule(const std::string& name, const std::string& selectors) {
  // The rule's name travels as the name of a transform variable, which is where FakeTree reads it
  // back. It is pasted in unescaped, so it must not contain quotes or backslashes.
  return "rules { style_rule { " + selectors + " transform { variables { name: \"" + name +
         "\" } } } }\n";
}
// Returns a complete `selectors` block, as do Tag and Class. Joining two of them, as in Id("a") +
// Tag("t"), gives a rule with two separate selectors, not one selector that needs both names.
std::string Id(const std::string& id) {
  return "selectors { simple_selector { secondary_selectors { id_selector { identifier: \"" + id +
         "\" } } } } ";
}
std::string Tag(const std::string& tag) {
  return "selectors { simple_selector { tag_selector { identifier: \"" + tag + "\" } } } ";
}
std::string Class(const std::string& name) {
  return "selectors { simple_selector { secondary_selectors { class_selector { identifier: \"" +
         name + "\" } } } } ";
}

class ResolverTest : public ::testing::Test {
 protected:
  // The status of Init is returned unchecked, so a test can expect it to fail.
  Status Init(const std::string& text) {
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &document_)) << text;
    return resolver_.Init(document_);
  }
  Status Resolve(FakeNode* root) {
    std::unique_ptr<Tree> tree = std::make_unique<FakeTree>(root, &rules_);
    return resolver_.Resolve(tree);
  }

  // Declared before `resolver_` and therefore destroyed after it.
  ast::VYLDocument document_;
  Resolver resolver_;
  FakeRules rules_;
};

struct IndexCase {
  const char* name;
  std::string selectors;
  std::vector<std::string> applied;
};

// The node <div id="a" class="c"> against one rule per case.
TEST_F(ResolverTest, IndexesOnlySelectorsOfOneIdTagOrClass) {
  // A selector counts only if it is a single simple selector with a single identifier, tag or
  // class; combinations, steps and attributes are passed over without an error. A rule is applied
  // once for each kind of name it matches by, so tag plus identifier logs it twice, while the same
  // identifier given twice logs it once.
  const std::vector<IndexCase> cases = {
      {"id only", Id("a"), {"n:r"}},
      {"tag only", Tag("div"), {"n:r"}},
      {"class only", Class("c"), {"n:r"}},
      {"tag and id in one simple selector",
       R"(selectors { simple_selector { tag_selector { identifier: "div" }
                      secondary_selectors { id_selector { identifier: "a" } } } })",
       {}},
      {"selector with a step",
       R"(selectors { simple_selector { secondary_selectors { id_selector { identifier: "a" } } }
                      selector_steps { simple_selector {} } })",
       {}},
      {"step holding the only component",
       R"(selectors { selector_steps { simple_selector { tag_selector { identifier: "div" } } } })",
       {}},
      {"attribute only",
       R"(selectors { simple_selector { secondary_selectors {
            attribute_selector { attribute_name: "id" match_value: "a" } } } })",
       {}},
      {"tag of one selector and id of another", Tag("div") + Id("a"), {"n:r", "n:r"}},
      {"the same id twice in one rule", Id("a") + Id("a"), {"n:r"}},
      {"another element's names", Id("b") + Tag("span") + Class("d"), {}},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Document, resolver and log are local to the case, so rules indexed for one case cannot show
    // up in the next.
    ast::VYLDocument document;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(Rule("r", c.selectors), &document));
    Resolver resolver;
    ASSERT_TRUE(resolver.Init(document).ok());
    FakeRules rules;
    FakeNode node{"n", "a", "div", {"c"}, {}};
    std::unique_ptr<Tree> tree = std::make_unique<FakeTree>(&node, &rules);
    EXPECT_TRUE(resolver.Resolve(tree).ok());
    EXPECT_EQ(rules.applied, c.applied);
  }
}

TEST_F(ResolverTest, RulesInMediaRulesAreIndexedWhateverTheirMediums) {
  ASSERT_TRUE(Init(R"(rules { media_rule { mediums: "print" )" + Rule("r", Id("a")) + "} }").ok());
  FakeNode node{"n", "a", "", {""}, {}};
  EXPECT_TRUE(Resolve(&node).ok());
  EXPECT_THAT(rules_.applied, ElementsAre("n:r"));
}

// Indexing stops at the second rule, so "third" is never reached, yet Resolve still works with
// what was indexed before. The second rule has no transform and would have appeared as "n:<empty>"
// had it been kept.
TEST_F(ResolverTest, CssDeclarationEndsInitAndKeepsTheRulesBeforeIt) {
  Status status =
      Init(Rule("first", Id("a")) + R"(rules { style_rule { )" + Id("a") +
           R"(declarations { css_declaration { l_value: "x" } } } })" + Rule("third", Id("a")));
  EXPECT_EQ(status.code(), 6002);
  EXPECT_EQ(status.message(), "VYLDocument found an unexpected CSS Declaration.");
  FakeNode node{"n", "a", "", {""}, {}};
  EXPECT_TRUE(Resolve(&node).ok());
  EXPECT_THAT(rules_.applied, ElementsAre("n:first"));
}

// Document order counts only among the rules of one name; the classes follow the order on the
// node. "class-y" is therefore first in the document but runs after the rules for "x". The class
// "x" stands twice on the node, so its rules run twice, and "all" is applied once for the
// identifier, once for the tag and twice for "x".
TEST_F(ResolverTest, AppliesIdThenTagThenEachClassInDocumentOrder) {
  ASSERT_TRUE(Init(Rule("class-y", Class("y")) + Rule("tag", Tag("t")) +
                   Rule("class-x", Class("x")) + Rule("id", Id("a")) + Rule("id-2", Id("a")) +
                   Rule("all", Id("a") + Tag("t") + Class("x")))
                  .ok());
  FakeNode node{"n", "a", "t", {"x", "y", "x"}, {}};
  EXPECT_TRUE(Resolve(&node).ok());
  EXPECT_THAT(rules_.applied, ElementsAre("n:id", "n:id-2", "n:all", "n:tag", "n:all", "n:class-x",
                                          "n:all", "n:class-y", "n:class-x", "n:all"));
}

// Each kind of name is read only when its turn comes. "retag" runs by identifier and sets the tag
// to "new", so "old-tag" is skipped; "new-tag" then replaces the classes before they are read, so
// "old-class" is skipped too.
TEST_F(ResolverTest, TagAndClassesAreReadAfterTheRulesBeforeThem) {
  ASSERT_TRUE(Init(Rule("retag", Id("a")) + Rule("old-tag", Tag("old")) +
                   Rule("new-tag", Tag("new")) + Rule("old-class", Class("old")) +
                   Rule("new-class", Class("new")))
                  .ok());
  rules_.rewrites["retag"] = [](FakeNode& node) { node.tag = "new"; };
  rules_.rewrites["new-tag"] = [](FakeNode& node) { node.classes = {"new"}; };
  FakeNode node{"n", "a", "old", {"old"}, {}};
  EXPECT_TRUE(Resolve(&node).ok());
  EXPECT_THAT(rules_.applied, ElementsAre("n:retag", "n:new-tag", "n:new-class"));
}

// Children are fetched after the rules of their parent have run, so "old-child" is never visited.
TEST_F(ResolverTest, WalksParentBeforeTheChildrenItWasRewrittenTo) {
  ASSERT_TRUE(Init(Rule("rule", Tag(""))).ok());
  // Without the check on the name, every new child would match the same rule and receive a child
  // of its own, and the walk would not end.
  rules_.rewrites["rule"] = [](FakeNode& node) {
    if (node.name == "root") node.children = {FakeNode{"new-child", "", "", {"x"}, {}}};
  };
  FakeNode root{"root", "", "", {""}, {FakeNode{"old-child", "", "", {""}, {}}}};
  EXPECT_TRUE(Resolve(&root).ok());
  EXPECT_THAT(rules_.applied, ElementsAre("root:rule", "new-child:rule"));
}

// An empty name is looked up like any other, so rules written for empty names do match.
TEST_F(ResolverTest, NodeWithoutNamesMatchesRulesUnderEmptyNames) {
  ASSERT_TRUE(Init(Rule("id", Id("")) + Rule("tag", Tag("")) + Rule("class", Class(""))).ok());
  FakeNode node{"n", "", "", {""}, {}};
  EXPECT_TRUE(Resolve(&node).ok());
  EXPECT_THAT(rules_.applied, ElementsAre("n:id", "n:tag", "n:class"));
}

// The failure ends the remaining rules of the node as well as the descent to its children, and its
// status comes back unchanged.
TEST_F(ResolverTest, FirstFailureStopsTheWholeWalk) {
  ASSERT_TRUE(
      Init(Rule("ok", Class("c")) + Rule("fails", Class("c")) + Rule("after", Class("c"))).ok());
  rules_.failures["fails"] = Status(8001, "engine error");
  FakeNode root{"root", "", "", {"c"}, {FakeNode{"child", "", "", {"c"}, {}}}};
  Status status = Resolve(&root);
  EXPECT_EQ(status.code(), 8001);
  EXPECT_EQ(status.message(), "engine error");
  EXPECT_THAT(rules_.applied, ElementsAre("root:ok", "root:fails"));
}

// Both rules lack a transform, one having an empty `r_value` and the other only a selector. Each
// is still applied with an empty Transform instead of being skipped.
TEST_F(ResolverTest, RuleWithoutTransformRunsTheEmptyProgram) {
  ASSERT_TRUE(Init(R"(rules { style_rule { )" + Id("a") + R"(r_value {} } })" +
                   R"(rules { style_rule { )" + Id("a") + "} }")
                  .ok());
  FakeNode node{"n", "a", "", {""}, {}};
  EXPECT_TRUE(Resolve(&node).ok());
  EXPECT_THAT(rules_.applied, ElementsAre("n:<empty>", "n:<empty>"));
}

// Init accepts a document without rules, and the walk then succeeds although no name finds a
// match.
TEST_F(ResolverTest, EmptyDocumentLeavesTheTreeAlone) {
  ASSERT_TRUE(Init("").ok());
  FakeNode root{"root", "a", "t", {"c"}, {FakeNode{"child", "", "", {""}, {}}}};
  EXPECT_TRUE(Resolve(&root).ok());
  EXPECT_THAT(rules_.applied, IsEmpty());
}

}  // namespace
}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
