/*
 * Checks ElementTree, which presents an Element and its Model as a Tree and lets Quor rules
 * rewrite the node. The first tests take one behaviour at a time: reading names, reaching
 * children, what a rule receives, and what its output or failure does to the node. The later ones
 * run the same work through ElementTree and through PlainElementTree, a direct implementation
 * without reuse, and require equal statuses and equal bytes. A tree writes into the Element it was
 * given, so results are read from the test's own variable or from the parent that holds the node.
 */
#include "tessel/vyl/cc/element_tree.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "tessel/proto/properties/identifier_properties.pb.h"
#include "quor/cc/tests/program_builder.h"
#include "quor/cc/transform_processor.h"
#include "tessel/vyl/cc/resolver.h"
#include "tessel/vyl/cc/testing/rule_programs.h"
#include "tessel/vyl/proto/vyl_ast.pb.h"
#include "tessel/vyl/proto/vyl_input.pb.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace {

using quor::Status;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// `classes` is stored as one unsplit string, as in "x y". The properties and the extension become
// present even when all three names are empty.
Element ElementWithNames(const std::string& id, const std::string& tag,
                         const std::string& classes) {
  Element element;
  IdentifierProperties* names =
      element.mutable_properties()->MutableExtension(IdentifierProperties::identifier_properties);
  names->set_identifier(id);
  names->set_tag_name(tag);
  names->set_class_names(classes);
  return element;
}

// Each blank separates two names, so n blanks give n + 1 names: "x  y" has two blanks and gives
// "x", "" and "y". A tab is part of a name, and empty text still gives one empty name.
TEST(SplitClassNamesTest, SplitsAtEveryBlankKeepingEmptyNames) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {""}},        {"x", {"x"}},      {"x y", {"x", "y"}}, {"x  y", {"x", "", "y"}},
      {" x", {"", "x"}}, {"x ", {"x", ""}}, {"x\ty", {"x\ty"}},
  };
  for (const auto& [text, names] : cases) {
    EXPECT_THAT(SplitClassNames(text), ElementsAreArray(names)) << '"' << text << '"';
  }
}

TEST(ElementTreeTest, ReadsNamesFromIdentifierProperties) {
  Model model;
  Element element = ElementWithNames("a", "div", "x y");
  ElementTree tree(&model, &element);
  EXPECT_EQ(tree.GetIdentifier(), "a");
  EXPECT_EQ(tree.GetTagName(), "div");
  EXPECT_THAT(tree.GetClassNames(), ElementsAre("x", "y"));
  EXPECT_TRUE(tree.GetAttributes().empty());
}

// Absent properties read like empty ones. The class list then holds one empty name instead of
// being empty, which lets a rule for the empty class match such a node.
TEST(ElementTreeTest, ElementWithoutPropertiesHasEmptyNamesAndOneEmptyClass) {
  Model model;
  Element element;
  ElementTree tree(&model, &element);
  EXPECT_EQ(tree.GetIdentifier(), "");
  EXPECT_EQ(tree.GetTagName(), "");
  EXPECT_THAT(tree.GetClassNames(), ElementsAre(""));
}

// The child's tree works on the Element inside the parent, so the new tag shows up in `parent`
// without any step that writes the child back. The same child tree stays usable after its update,
// and the identifier survives because the rule changes the tag name alone.
TEST(ElementTreeTest, ChildIsRewrittenInPlaceInsideItsParent) {
  Model model;
  Element parent;
  *parent.add_child_elements() = ElementWithNames("first", "", "");
  *parent.add_child_elements() = ElementWithNames("second", "", "");
  ElementTree tree(&model, &parent);
  ASSERT_EQ(tree.GetChildCount(), 2);
  std::unique_ptr<Tree> child = tree.GetChild(1);
  EXPECT_EQ(child->GetIdentifier(), "second");
  ASSERT_TRUE(child->ApplyUpdateRule(testing::SetTagNameRule("span")).ok());
  EXPECT_EQ(parent.child_elements(1)
                .properties()
                .GetExtension(IdentifierProperties::identifier_properties)
                .tag_name(),
            "span");
  EXPECT_EQ(child->GetIdentifier(), "second");
}

// The output is not merged over the old node. The identity rule keeps key and child because it
// outputs them again, while the constant rule outputs nothing and leaves a node of zero bytes. The
// tree object is used throughout, so its getters have to answer from the new content after each
// application.
TEST(ElementTreeTest, RuleOutputReplacesTheWholeNode) {
  Model model;
  Element element = ElementWithNames("a", "div", "x");
  element.set_key("k");
  element.add_child_elements();
  ElementTree tree(&model, &element);

  ASSERT_TRUE(tree.ApplyUpdateRule(testing::IdentityRule()).ok());
  EXPECT_EQ(element.key(), "k");
  EXPECT_EQ(element.child_elements_size(), 1);

  ASSERT_TRUE(tree.ApplyUpdateRule(testing::ConstantOutputRule("")).ok());
  EXPECT_EQ(element.ByteSizeLong(), 0u);
  EXPECT_EQ(tree.GetChildCount(), 0);
  EXPECT_THAT(tree.GetClassNames(), ElementsAre(""));
}

// Wrapping puts the old node one level down, so the element keyed "child" ends up as a grandchild
// of `element`. A rule input without the subtree would lose it.
TEST(ElementTreeTest, RuleGetsTheNodeWithItsSubtree) {
  Model model;
  Element element = ElementWithNames("a", "", "");
  element.add_child_elements()->set_key("child");
  ElementTree tree(&model, &element);
  ASSERT_TRUE(tree.ApplyUpdateRule(testing::WrapInParentRule()).ok());
  ASSERT_EQ(element.child_elements_size(), 1);
  EXPECT_EQ(element.child_elements(0).child_elements(0).key(), "child");
}

// The model is given a field so that its bytes are not empty; otherwise the final comparison would
// hold even if the rule never received the model.
TEST(ElementTreeTest, RuleGetsTheModel) {
  Model model;
  (*model.MutableExtension(Struct::struct_model)->mutable_fields())["k"].set_string_value("v");
  Element element;
  ElementTree tree(&model, &element);
  ASSERT_TRUE(tree.ApplyUpdateRule(testing::ModelAsChildRule()).ok());
  ASSERT_EQ(element.child_elements_size(), 1);
  // The model's bytes stand in the child as fields Element does not know.
  EXPECT_EQ(element.child_elements(0).SerializeAsString(), model.SerializeAsString());
}

// The rule sees the exact bytes protobuf gives for an UpdateRuleInput holding
// copies of the node and the model, for empty and filled messages alike.
TEST(ElementTreeTest, RuleInputIsTheSerializedUpdateRuleInput) {
  // The input id ties the reference to the declared INPUT variable. The other two are field
  // numbers: 3 has to be the children field of Element, and 7 has to stay a number Element does
  // not use, or the parser would interpret the echoed bytes instead of keeping them.
  constexpr int32_t kInputId = 1;
  constexpr int32_t kChildrenField = 3;
  constexpr int32_t kUnknownField = 7;
  // Outputs an element whose only child carries the whole rule input in a field
  // Element does not know, so it comes back byte for byte.
  const quor::Transform echo = quor::testing::Program(
      {}, {quor::testing::MakeVariable(kInputId, quor::QUOR_VARIABLE_TYPE_INPUT),
           quor::testing::MakeVariable(
               2, quor::QUOR_VARIABLE_TYPE_OUTPUT,
               quor::testing::MessageOf(
                   0, {{kChildrenField,
                        quor::testing::MessageOf(
                            0, {{kUnknownField, quor::testing::Reference(kInputId)}})}}))});
  // Each map in these inputs holds a single entry, because protobuf does not promise an order for
  // map entries and the test compares serialized bytes.
  Model filled_model;
  (*filled_model.MutableExtension(Struct::struct_model)->mutable_fields())["k"].set_string_value(
      "v");
  Element filled = ElementWithNames("a", "b", "c d");
  (*filled.mutable_properties()
        ->MutableExtension(IdentifierProperties::identifier_properties)
        ->mutable_attributes())["x"] = "y";
  filled.add_child_elements()->set_key("child");
  const struct {
    Element element;
    Model model;
  } cases[] = {{Element(), Model()}, {filled, Model()}, {Element(), filled_model},
               {filled, filled_model}};
  for (const auto& c : cases) {
    // Both fields are marked present even when the copied message is empty, and an empty
    // submessage still takes a tag and a length. For the empty pair the expected input is the four
    // bytes 0A 00 12 00, not an empty string.
    impl::UpdateRuleInput expected;
    *expected.mutable_element() = c.element;
    *expected.mutable_data() = c.model;
    // The rule overwrites the node, so it works on copies and `c` stays as it was for building
    // `expected`.
    Element element = c.element;
    Model model = c.model;
    ElementTree tree(&model, &element);
    ASSERT_TRUE(tree.ApplyUpdateRule(echo).ok());
    ASSERT_EQ(element.child_elements_size(), 1);
    const auto& unknown =
        element.child_elements(0).GetReflection()->GetUnknownFields(element.child_elements(0));
    // Exactly one unknown field, so its payload is the entire rule input and nothing of it was
    // parsed as a known field of the child.
    ASSERT_EQ(unknown.field_count(), 1);
    EXPECT_EQ(unknown.field(0).length_delimited(), expected.SerializeAsString());
  }
}

// A transform without variables declares no input, so the processor rejects the one it is handed.
// The node is compared by its bytes, which shows that no field of it was touched.
TEST(ElementTreeTest, ProcessorErrorsPassThroughAndLeaveTheNodeAlone) {
  Model model;
  Element element = ElementWithNames("a", "div", "");
  const std::string before = element.SerializeAsString();
  ElementTree tree(&model, &element);
  Status status = tree.ApplyUpdateRule(quor::Transform());
  EXPECT_EQ(status.code(), 8001);
  EXPECT_THAT(status.message(), HasSubstr("Inconsistent # of inputs."));
  EXPECT_EQ(element.SerializeAsString(), before);
}

// Here the program itself succeeds and the failure comes from parsing its output, hence 6002 from
// the resolver side instead of the processor's 8001.
TEST(ElementTreeTest, OutputThatIsNotAnElementFails) {
  Model model;
  Element element;
  ElementTree tree(&model, &element);
  // A child field whose bytes are not a message.
  Status status = tree.ApplyUpdateRule(testing::ConstantOutputRule(std::string("\x1A\x01\xFF", 3)));
  EXPECT_EQ(status.code(), 6002);
  EXPECT_EQ(status.message(), "Resolver failed to deserialize the output.");
}

// A rule application in its plain form: the node and the model copied into an
// UpdateRuleInput, serialized, run through the rule and the output parsed over
// the node. ElementTree keeps bytes and parsed children between applications;
// what it gives must be exactly what this gives.
class PlainElementTree : public Tree {
 public:
  // Both pointers are borrowed: the model and the element have to outlive this tree and the child
  // trees made from it.
  PlainElementTree(Model* model, Element* element) : model_(model), element_(element) {}

  const std::string& GetTagName() const override { return Names().tag_name(); }
  const std::string& GetIdentifier() const override { return Names().identifier(); }
  std::vector<std::string> GetClassNames() const override {
    return SplitClassNames(Names().class_names());
  }
  // No attributes are needed for the comparison, as the documents below select by identifier, tag
  // and class.
  std::map<std::string, std::string> GetAttributes() const override { return {}; }
  int32_t GetChildCount() const override { return element_->child_elements_size(); }
  // The child tree points at the Element inside the parent, so rewriting the child changes the
  // parent directly. After the parent itself is rewritten, children have to be fetched again.
  std::unique_ptr<Tree> GetChild(int32_t index) const override {
    return std::make_unique<PlainElementTree>(model_, element_->mutable_child_elements(index));
  }
  // The output is parsed only after the processor succeeded, so a processor error leaves the
  // element as it was. ParseFromString clears the element first, so fields absent from the output
  // disappear. When parsing fails, the element may hold part of the output, and ElementTree has to
  // end in that same state.
  Status ApplyUpdateRule(const quor::Transform& transform) override {
    impl::UpdateRuleInput input;
    *input.mutable_element() = *element_;
    *input.mutable_data() = *model_;
    const std::string bytes = input.SerializeAsString();
    std::string output;
    quor::TransformProcessor processor(&transform);
    std::vector<std::string*> outputs = {&output};
    Status status = processor.Process({&bytes}, &outputs);
    if (!status.ok()) return status;
    if (!element_->ParseFromString(output)) {
      return Status(quor::kStatusResolverError, "Resolver failed to deserialize the output.");
    }
    return Status();
  }

 private:
  // An absent extension reads as its default instance, so the names come out empty. The references
  // handed out point into the element and should not be kept across ApplyUpdateRule.
  const IdentifierProperties& Names() const {
    return element_->properties().GetExtension(IdentifierProperties::identifier_properties);
  }

  Model* model_;
  Element* element_;
};

// Protobuf's parser accepts 100 nested messages by default. A chain of 150 elements can therefore
// be built and serialized, but a rule output that holds it whole cannot be parsed back.
constexpr int kPastParseDepth = 150;

// The index makes each node recognizable while tag and class stay common to all: RowElement(6) has
// identifier "e6", tag "t", class "row", key "key-6" and, as 6 is divisible by 3, a type.
Element RowElement(int index) {
  Element element = ElementWithNames("e" + std::to_string(index), "t", "row");
  element.set_key("key-" + std::to_string(index));
  // Some nodes have a type, which protobuf writes before the children.
  if (index % 3 == 0) element.mutable_type();
  return element;
}

// Each element is the only child of the one before, so Chain(3) is e0 holding e1 holding e2. A
// length of 1 gives the root alone.
Element Chain(int length) {
  Element root = RowElement(0);
  Element* element = &root;
  for (int i = 1; i < length; ++i) {
    element = element->add_child_elements();
    *element = RowElement(i);
  }
  return root;
}

// A root, four children and three grandchildren under each; with
// `unknown_fields`, every other node also carries fields Element does not know.
Element Wide(bool unknown_fields) {
  // Indexes are given depth first: the children are e1, e5, e9 and e13, and e5 holds e6, e7 and
  // e8. The rules of the reuse test pick nodes by these identifiers, so changing the shape changes
  // what they hit.
  Element root = RowElement(0);
  int index = 1;
  for (int c = 0; c < 4; ++c) {
    Element* child = root.add_child_elements();
    *child = RowElement(index++);
    for (int g = 0; g < 3; ++g) *child->add_child_elements() = RowElement(index++);
  }
  if (unknown_fields) {
    // The lambda calls itself through the std::function it captures by reference. The shared count
    // runs parent first, in the same order as the indexes, so the marked nodes are e0, e2, e4 and
    // so on up to e16.
    std::function<void(Element*, int*)> mark = [&mark](Element* element, int* count) {
      if ((*count)++ % 2 == 0) {
        auto* unknown = element->GetReflection()->MutableUnknownFields(element);
        unknown->AddVarint(99, 7);
        unknown->AddLengthDelimited(100, "extra");
      }
      for (Element& child : *element->mutable_child_elements()) mark(&child, count);
    };
    int count = 0;
    mark(&root, &count);
  }
  return root;
}

struct RuleSpec {
  std::string kind;  // "id", "tag" or "class"
  std::string name;
  quor::Transform transform;
};

// Each rule gets one selector made of one simple selector with a single name. A kind other than
// "tag" or "id" becomes a class selector.
ast::VYLDocument Document(const std::vector<RuleSpec>& rules) {
  ast::VYLDocument document;
  for (const RuleSpec& rule : rules) {
    ast::CSSStyleRule* style_rule = document.add_rules()->mutable_style_rule();
    ast::CSSSimpleSelector* selector = style_rule->add_selectors()->mutable_simple_selector();
    if (rule.kind == "tag") {
      selector->mutable_tag_selector()->set_identifier(rule.name);
    } else if (rule.kind == "id") {
      selector->add_secondary_selectors()->mutable_id_selector()->set_identifier(rule.name);
    } else {
      selector->add_secondary_selectors()->mutable_class_selector()->set_identifier(rule.name);
    }
    *style_rule->mutable_transform() = rule.transform;
  }
  return document;
}

// `element` is taken by value, so each run rewrites its own copy. The bytes are returned even when
// resolving failed, so a half-rewritten tree is compared as well.
template <typename TreeType>
std::pair<Status, std::string> ResolveWith(const ast::VYLDocument& document, Element element) {
  Model model;
  (*model.MutableExtension(Struct::struct_model)->mutable_fields())["k"].set_string_value("v");
  Resolver resolver;
  EXPECT_TRUE(resolver.Init(document).ok());
  std::unique_ptr<Tree> root = std::make_unique<TreeType>(&model, &element);
  Status status = resolver.Resolve(root);
  return {status, element.SerializeAsString()};
}

// Whole resolves over trees of several shapes, with rules that keep the
// children, add one, replace them, drop the node or fail halfway, give the same
// statuses and trees as the plain form.
TEST(ElementTreeReuseTest, ResolvesExactlyAsThePlainForm) {
  // The added child has class "row", so when the walk goes down into it, the class rule applies to
  // it too.
  const std::string new_child = ElementWithNames("new", "t", "row").SerializeAsString();
  Element replacement = RowElement(40);
  *replacement.add_child_elements() = RowElement(41);
  *replacement.add_child_elements() = RowElement(42);
  const std::string replacement_bytes = replacement.SerializeAsString();
  // The children of e5 with one key changed for another of the same length.
  Element lookalike = RowElement(5);
  for (int index : {6, 7, 8}) *lookalike.add_child_elements() = RowElement(index);
  // Under e5 in the wide tree, index 2 is e8, and "key-8" becomes "key-X". Child count and byte
  // length stay the same, so reuse decided by size alone would keep the old child.
  lookalike.mutable_child_elements(2)->set_key("key-X");

  // Identifier rules run before tag rules and those before class rules. In the second set e2 is
  // therefore tagged "first", then "again", and ends as "styled". In the last set e3 fails while
  // the nodes visited before it keep their new tags.
  const struct {
    const char* name;
    std::vector<RuleSpec> rules;
  } rule_sets[] = {
      {"retag every row", {{"class", "row", testing::SetTagNameRule("styled")}}},
      {"several rules per node",
       {{"class", "row", testing::SetTagNameRule("styled")},
        {"class", "row", testing::IdentityRule()},
        {"id", "e2", testing::SetTagNameRule("first")},
        {"tag", "first", testing::SetTagNameRule("again")}}},
      {"children added and replaced",
       {{"class", "row", testing::SetTagNameRule("styled")},
        {"id", "e2", testing::AppendChildRule(new_child)},
        {"id", "e5", testing::ConstantOutputRule(replacement_bytes)}}},
      {"children replaced by lookalikes",
       {{"id", "e5", testing::ConstantOutputRule(lookalike.SerializeAsString())},
        {"class", "row", testing::SetTagNameRule("styled")}}},
      {"node dropped",
       {{"id", "e1", testing::ConstantOutputRule("")},
        {"class", "row", testing::SetTagNameRule("styled")}}},
      {"failure halfway",
       {{"class", "row", testing::SetTagNameRule("styled")},
        {"id", "e3", testing::ConstantOutputRule(std::string("\x1A\x01\xFF", 3))}}},
  };
  const struct {
    const char* name;
    Element tree;
  } trees[] = {
      {"chain", Chain(20)},
      {"wide", Wide(false)},
      {"wide with unknown fields", Wide(true)},
      {"chain past the parse depth", Chain(kPastParseDepth)},
  };
  // Six rule sets over four trees give 24 comparisons. Each set has a rule for class "row", which
  // the root carries, so the deep chain meets the parse limit in every set.
  for (const auto& rule_set : rule_sets) {
    const ast::VYLDocument document = Document(rule_set.rules);
    for (const auto& tree : trees) {
      SCOPED_TRACE(std::string(rule_set.name) + " / " + tree.name);
      const auto [plain_status, plain_tree] = ResolveWith<PlainElementTree>(document, tree.tree);
      const auto [status, resolved_tree] = ResolveWith<ElementTree>(document, tree.tree);
      EXPECT_EQ(status.code(), plain_status.code());
      EXPECT_EQ(status.message(), plain_status.message());
      EXPECT_EQ(resolved_tree, plain_tree);
    }
  }
}

// Used outside the resolver's walk: a node whose children were rewritten
// through their own nodes, or that is asked for the same child twice, sees the
// children as they now are, also once a child has grown past protobuf's parse
// depth. Returns each step's status and the parent as it ends.
template <typename TreeType>
std::string RewriteParentAfterChildren() {
  // An upper bound that keeps the wrapping loop finite; the parse depth is expected to end it
  // earlier.
  constexpr int kMaxWraps = 200;
  Model model;
  Element parent = RowElement(0);
  *parent.add_child_elements() = Chain(2);
  *parent.add_child_elements() = RowElement(9);
  TreeType tree(&model, &parent);
  std::string steps;
  // Code and message of each step go into one string, so a single comparison covers them all.
  const auto step = [&steps](const Status& status) {
    steps += std::to_string(status.code()) + " " + status.message() + "\n";
  };
  // Two rules in a row without touching a child: the second starts from whatever the first one
  // left behind.
  step(tree.ApplyUpdateRule(testing::SetTagNameRule("p")));
  step(tree.ApplyUpdateRule(testing::SetTagNameRule("p2")));
  std::unique_ptr<Tree> child = tree.GetChild(0);
  Element added;
  added.set_key("added");
  step(child->ApplyUpdateRule(testing::AppendChildRule(added.SerializeAsString())));
  // A second tree for the same child, taken after the first one rewrote it. It has to count two
  // children, the one from Chain(2) and the added one.
  std::unique_ptr<Tree> twice = tree.GetChild(0);
  steps += "children " + std::to_string(twice->GetChildCount()) + "\n";
  step(twice->ApplyUpdateRule(testing::WrapInParentRule()));
  step(tree.ApplyUpdateRule(testing::SetTagNameRule("q")));

  std::unique_ptr<Tree> second = tree.GetChild(1);
  // Each wrap nests the second child one level deeper until its output no longer parses. The count
  // goes into the result, so both implementations have to give up at the same depth. The failing
  // status itself is not logged.
  int wraps = 0;
  while (wraps < kMaxWraps && second->ApplyUpdateRule(testing::WrapInParentRule()).ok()) ++wraps;
  steps += "wraps " + std::to_string(wraps) + "\n";
  step(tree.ApplyUpdateRule(testing::IdentityRule()));
  return steps + parent.SerializeAsString();
}

// The last two checks look at the plain run alone and make sure the scenario reached what it is
// for: the child seen with two children, and a logged step failing on depth. Without them, equal
// results could come from steps that never got there.
TEST(ElementTreeReuseTest, ParentSeesChildrenRewrittenThroughTheirNodes) {
  const std::string plain = RewriteParentAfterChildren<PlainElementTree>();
  EXPECT_EQ(RewriteParentAfterChildren<ElementTree>(), plain);
  EXPECT_THAT(plain, HasSubstr("children 2\n"));
  EXPECT_THAT(plain, HasSubstr("6002 Resolver failed to deserialize the output.\n"));
}

}  // namespace
}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
