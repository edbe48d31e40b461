// The style-sheet syntax tree: a document's rules are field 2 only, rules nest in
// media rules, and a style rule carries a Quor expression or a compiled transform.
#include <string>

#include "gtest/gtest.h"
#include "tessel/tests/wire.h"
#include "tessel/vyl/proto/vyl_ast.pb.h"

namespace vantra::tessel::vyl::ast {
namespace {

using tessel_test::LengthField;

// Rules are read from field 2 only. The input is 0x0a 0x02 0x12 0x00, whose outer field 1 stays
// unknown, so its payload is not looked into and comes back byte for byte.
TEST(VYLDocument, RulesUnderFieldOneAreUnknownAndWrittenBack) {
  const std::string bytes = LengthField(1, LengthField(2, ""));
  VYLDocument document;
  ASSERT_TRUE(document.ParseFromString(bytes));
  EXPECT_EQ(document.rules_size(), 0);
  EXPECT_EQ(document.SerializeAsString(), bytes);
}

TEST(VYLDocument, MediaRulesNestAndStyleRulesCarryTheirUpdateValue) {
  VYLDocument document;
  CSSMediaRule* media = document.add_rules()->mutable_media_rule();
  media->add_mediums("screen");
  CSSStyleRule* rule = media->add_rules()->mutable_style_rule();
  CSSSimpleSelector* selector = rule->add_selectors()->mutable_simple_selector();
  // Together with the class selector below this is what CSS writes as text.title: the tag sits on
  // the simple selector, the class in its secondary list.
  selector->mutable_tag_selector()->set_identifier("text");
  selector->add_secondary_selectors()->mutable_class_selector()->set_identifier("title");
  // Setting the transform selects that arm of the update_value oneof, which is what
  // update_value_case reports after parsing.
  rule->mutable_transform()->add_variables()->set_name("out");
  rule->add_declarations()->mutable_css_declaration()->set_l_value("color");

  VYLDocument parsed;
  ASSERT_TRUE(parsed.ParseFromString(document.SerializeAsString()));
  // True only if each required field in the whole tree is set, nested messages included.
  EXPECT_TRUE(parsed.IsInitialized());
  const CSSStyleRule& read = parsed.rules(0).media_rule().rules(0).style_rule();
  EXPECT_EQ(read.update_value_case(), CSSStyleRule::kTransform);
  EXPECT_EQ(read.transform().variables(0).name(), "out");
  EXPECT_EQ(read.selectors(0).simple_selector().secondary_selectors(0).class_selector().identifier(),
            "title");
  EXPECT_EQ(parsed.SerializeAsString(), document.SerializeAsString());
}

}  // namespace
}  // namespace vantra::tessel::vyl::ast
