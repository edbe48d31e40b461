#include "tessel/vyl/cc/element_tree.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "tessel/proto/properties/identifier_properties.pb.h"
#include "quor/cc/tests/program_builder.h"
#include "tessel/vyl/cc/testing/rule_programs.h"
#include "tessel/vyl/proto/vyl_input.pb.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace {

using quor::Status;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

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

TEST(ElementTreeTest, ElementWithoutPropertiesHasEmptyNamesAndOneEmptyClass) {
  Model model;
  Element element;
  ElementTree tree(&model, &element);
  EXPECT_EQ(tree.GetIdentifier(), "");
  EXPECT_EQ(tree.GetTagName(), "");
  EXPECT_THAT(tree.GetClassNames(), ElementsAre(""));
}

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

TEST(ElementTreeTest, RuleGetsTheNodeWithItsSubtree) {
  Model model;
  Element element = ElementWithNames("a", "", "");
  element.add_child_elements()->set_key("child");
  ElementTree tree(&model, &element);
  ASSERT_TRUE(tree.ApplyUpdateRule(testing::WrapInParentRule()).ok());
  ASSERT_EQ(element.child_elements_size(), 1);
  EXPECT_EQ(element.child_elements(0).child_elements(0).key(), "child");
}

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
    impl::UpdateRuleInput expected;
    *expected.mutable_element() = c.element;
    *expected.mutable_data() = c.model;
    Element element = c.element;
    Model model = c.model;
    ElementTree tree(&model, &element);
    ASSERT_TRUE(tree.ApplyUpdateRule(echo).ok());
    ASSERT_EQ(element.child_elements_size(), 1);
    const auto& unknown =
        element.child_elements(0).GetReflection()->GetUnknownFields(element.child_elements(0));
    ASSERT_EQ(unknown.field_count(), 1);
    EXPECT_EQ(unknown.field(0).length_delimited(), expected.SerializeAsString());
  }
}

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

TEST(ElementTreeTest, OutputThatIsNotAnElementFails) {
  Model model;
  Element element;
  ElementTree tree(&model, &element);
  // A child field whose bytes are not a message.
  Status status = tree.ApplyUpdateRule(testing::ConstantOutputRule(std::string("\x1A\x01\xFF", 3)));
  EXPECT_EQ(status.code(), 6002);
  EXPECT_EQ(status.message(), "Resolver failed to deserialize the output.");
}

}  // namespace
}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
