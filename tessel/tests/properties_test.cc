// The property groups of an element: explicit defaults, the descriptor order of
// their fields against the wire order, the style group's own extension point,
// unpacked traits and the attributes map.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tessel/proto/properties.pb.h"
#include "tessel/proto/properties/accessibility_properties.pb.h"
#include "tessel/proto/properties/command_properties.pb.h"
#include "tessel/proto/properties/identifier_properties.pb.h"
#include "tessel/proto/properties/layout_properties.pb.h"
#include "tessel/proto/properties/style/background_color.pb.h"
#include "tessel/proto/properties/style_properties.pb.h"
#include "tessel/tests/schema_test_util.h"
#include "tessel/tests/wire.h"

namespace vantra::tessel {
namespace {

using tessel_test::FloatField;
using tessel_test::LengthField;
using tessel_test::SerializeDeterministically;
using tessel_test::VarintField;

// Returns the numbers in the order of the .proto declaration, because field(i) is indexed by
// declaration and not by number.
std::vector<int> DeclaredFieldNumbers(const google::protobuf::Descriptor* descriptor) {
  std::vector<int> numbers;
  for (int i = 0; i < descriptor->field_count(); ++i) numbers.push_back(descriptor->field(i)->number());
  return numbers;
}

TEST(StyleProperties, ReadsItsDefaultsWhileEmptyAndWritesAnOpacitySetToOne) {
  StyleProperties style;
  EXPECT_EQ(style.opacity(), 1.0f);
  EXPECT_TRUE(style.clip_bounds());
  EXPECT_FALSE(style.opaque());
  // The unset corners are read through their default instance. This does not make them present, as
  // the empty output on the next line shows.
  EXPECT_FALSE(style.border_radius_corners().top_left());
  EXPECT_EQ(style.SerializeAsString(), "");
  // The value equals the default, yet setting it makes the field present, so it is written: 0x15
  // is field 2 with a four-byte payload, and 00 00 80 3f is 1.0f in little-endian order.
  style.set_opacity(1);
  EXPECT_EQ(style.SerializeAsString(), std::string("\x15\x00\x00\x80\x3f", 5));
}

TEST(StyleProperties, FieldsAreDeclaredOutOfOrderButWrittenInNumberOrder) {
  // The declaration puts 9 before 7 and 6 last, so a writer that followed it would fail the byte
  // comparison below.
  EXPECT_EQ(DeclaredFieldNumbers(StyleProperties::descriptor()),
            (std::vector<int>{1, 2, 3, 4, 5, 9, 7, 8, 6}));
  StyleProperties style;
  style.set_background_color(1);
  style.set_opacity(0.5f);
  style.set_border_color(2);
  style.set_border_width(3);
  style.set_border_radius(4);
  style.mutable_border_radius_corners();
  style.set_clip_bounds(false);
  style.set_opaque(true);
  style.mutable_style_properties_extensions();
  EXPECT_EQ(style.SerializeAsString(),
            VarintField(1, 1) + FloatField(2, 0.5f) + VarintField(3, 2) + FloatField(4, 3) +
                FloatField(5, 4) + LengthField(6, "") + VarintField(7, 0) + VarintField(8, 1) +
                LengthField(9, ""));
}

TEST(StyleProperties, BackgroundColorSurvivesTwoLevelsBelowProperties) {
  Properties properties;
  // Two extension points are crossed: Properties holds the style group as an extension, and that
  // group's ordinary field style_properties_extensions holds the color as an extension of its own.
  BackgroundColor* color = properties.MutableExtension(StyleProperties::style_properties)
                               ->mutable_style_properties_extensions()
                               ->MutableExtension(BackgroundColor::background_color);
  color->set_selected(0xff0000ff);
  color->set_highlighted(7);
  const std::string bytes = properties.SerializeAsString();

  Properties parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  const StyleProperties_StylePropertiesExtensions& extensions =
      parsed.GetExtension(StyleProperties::style_properties).style_properties_extensions();
  ASSERT_TRUE(extensions.HasExtension(BackgroundColor::background_color));
  EXPECT_EQ(extensions.GetExtension(BackgroundColor::background_color).selected(), 0xff0000ffu);
  EXPECT_TRUE(extensions.unknown_fields().empty());
  EXPECT_EQ(parsed.SerializeAsString(), bytes);
}

TEST(LayoutProperties, FlexShrinkDefaultsToOneAndFlexGrowToZero) {
  LayoutProperties layout;
  EXPECT_EQ(layout.flex_shrink(), 1.0f);
  EXPECT_EQ(layout.flex_grow(), 0.0f);
  // Reading a default does not set the field, so the message still takes zero bytes.
  EXPECT_EQ(layout.SerializeAsString(), "");
}

TEST(AccessibilityProperties, TraitsAreWrittenUnpackedAndAcceptedPacked) {
  // 2 and 3 are declared traits; 10 and -1 are not and stay unknown varints of field 5.
  const std::string packed_run = LengthField(5, "\x02\x0a\x03");
  struct Case {
    const char* form;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"unpacked", VarintField(5, 2) + VarintField(5, 10) + VarintField(5, 3)},
      {"packed", packed_run},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    AccessibilityProperties accessibility;
    ASSERT_TRUE(accessibility.ParseFromString(c.input));
    ASSERT_EQ(accessibility.traits_size(), 2);
    EXPECT_EQ(accessibility.traits(0), ACCESSIBILITY_TRAIT_BUTTON);
    EXPECT_EQ(accessibility.traits(1), ACCESSIBILITY_TRAIT_LINK);
    // Both forms come out unpacked, with one tag per value. The 10 went to the unknown fields
    // while parsing, so it now follows the 3 it was read before: 28 02 28 03 28 0a.
    EXPECT_EQ(accessibility.SerializeAsString(),
              VarintField(5, 2) + VarintField(5, 3) + VarintField(5, 10));
  }
  AccessibilityProperties negative;
  // Unknown varints are stored with 64 bits, so the sign-extended -1 comes back byte for byte
  // although it never appears in traits.
  ASSERT_TRUE(negative.ParseFromString(VarintField(5, -1)));
  EXPECT_EQ(negative.traits_size(), 0);
  EXPECT_EQ(negative.SerializeAsString(), VarintField(5, -1));
}

TEST(IdentifierProperties, AttributesKeepTheLastValueAndSortDeterministically) {
  // One map entry of attributes, which is field 3: the key is field 1 of the entry and the value
  // field 2.
  auto entry = [](const std::string& key, const std::string& value) {
    return LengthField(3, LengthField(1, key) + LengthField(2, value));
  };
  IdentifierProperties identifiers;
  ASSERT_TRUE(identifiers.ParseFromString(entry("role", "old") + entry("b", "2") +
                                          entry("role", "new") + entry("a", "1")));
  EXPECT_EQ(identifiers.attributes().at("role"), "new");
  // Four entries were read, but "role" came twice, so three keys remain.
  EXPECT_EQ(identifiers.attributes_size(), 3u);
  EXPECT_EQ(SerializeDeterministically(identifiers),
            entry("a", "1") + entry("b", "2") + entry("role", "new"));
}

TEST(CommandProperties, KeepsAnUnregisteredExtensionAfterItsOwnFields) {
  EXPECT_EQ(DeclaredFieldNumbers(CommandProperties::descriptor()),
            (std::vector<int>{1, 2, 3, 6, 4, 5}));
  // 1000 is the first number of the extension range, but no extension is registered for it; 7 lies
  // below the range and is not declared. Both end up as unknown fields.
  const std::string unregistered = LengthField(1000, VarintField(1, 1));
  const std::string undeclared_low = VarintField(7, 1);
  CommandProperties commands;
  // The input puts the unknown fields first and 6 before 1. The output has the declared fields by
  // number, then the unknown ones as they were read, so 1000 stays ahead of 7.
  ASSERT_TRUE(commands.ParseFromString(unregistered + undeclared_low + LengthField(6, "") +
                                       LengthField(1, "")));
  EXPECT_TRUE(commands.has_on_tap());
  EXPECT_TRUE(commands.has_on_first_visible());
  EXPECT_EQ(commands.SerializeAsString(),
            LengthField(1, "") + LengthField(6, "") + unregistered + undeclared_low);
}

}  // namespace
}  // namespace vantra::tessel
