/*
 * Converts Elements written in protobuf text format to FlatBuffers and checks the output field by
 * field through the generated readers. Most cases go through Root, Kind or Group, which parse the
 * text, convert it into a fresh builder_, verify the buffer and return a table inside it. An
 * extension is a complete FlatBuffer stored as bytes in its parent, so each level further down
 * takes another Open with the expected extension number. The returned tables point into builder_
 * and last only until the next conversion in the same test. Other cases check failure statuses,
 * the order in which stacked children are taken, and output bytes that must not depend on siblings
 * or on reserved room.
 */
#include "tessel/pb_to_fb/converter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "google/protobuf/text_format.h"
#include "tessel/pb_to_fb/pb_tree_visitor.h"
#include "quor/proto/quor_transform.pb.h"
#include "tessel/pb_to_fb/tests/test_extensions.pb.h"
#include "tessel/pb_to_fb/ui_tree_generated.h"

namespace vantra::tessel::pb_to_fb {
namespace {

using flatbuffers::FlatBufferBuilder;
using quor::Status;

// A parse failure is recorded with the offending text, but the function still returns the element
// as far as it was filled. The assertion has to be an EXPECT, since gtest's fatal ASSERT macros
// work only in functions that return void. Extensions are written as bracketed full names, which
// the parser can resolve only for generated code that is linked in.
Element ParseElement(const std::string& text) {
  Element element;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &element)) << text;
  return element;
}

// Whether a table carries the field at vtable offset `field`.
template <typename T>
bool Has(const T* table, flatbuffers::voffset_t field) {
  // The generated getter returns the schema default both for a missing field and for a stored
  // default, so only the vtable can tell the two apart. The cast is needed because generated
  // tables inherit privately from flatbuffers::Table.
  return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

// A missing string gives "<absent>" and a stored empty one gives "", so a single comparison checks
// presence and content. Building from data and size keeps bytes after a NUL, which a plain C
// string conversion would drop.
std::string AsString(const flatbuffers::String* text) {
  return text == nullptr ? "<absent>" : std::string(text->data(), text->size());
}

// Follows the same convention as AsString for byte vectors: "<absent>" for a null vector and ""
// for one written without bytes. The bytes are copied, so the result outlives the builder.
std::string AsBytes(const flatbuffers::Vector<uint8_t>* bytes) {
  return bytes == nullptr
             ? "<absent>"
             : std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Converts an Element given in text format and reads the result back through
// the verifier and the generated readers.
class ConverterTest : public testing::Test {
 protected:
  // Returns the status unchecked, for the cases that expect a failure. Replacing builder_ frees
  // the previous one, and with it the memory behind each table returned earlier in the test.
  Status Run(const std::string& tree, bool sort_keys = false) {
    builder_ = NewConversionBuilder();
    return Convert(ParseElement(tree), builder_.get(), sort_keys);
  }

  const fb::Element* Root(const std::string& tree, bool sort_keys = false) {
    Status status = Run(tree, sort_keys);
    // Code 0 is success. The check is not fatal, so after a failed conversion the function goes on
    // to the verifier, and the status message in the log names the first cause.
    EXPECT_EQ(status.code(), 0) << status.message();
    // Covers the outer buffer. The content of an extension is only a byte vector at this level, so
    // Open runs a verifier of its own on each nested buffer.
    flatbuffers::Verifier verifier(builder_->GetBufferPointer(), builder_->GetSize());
    EXPECT_TRUE(fb::VerifyElementBuffer(verifier));
    return fb::GetElement(builder_->GetBufferPointer());
  }

  // The nested buffer of `extension`, verified, as a table of type T.
  template <typename T>
  const T* Open(const fb::Extension* extension, int number) {
    // Both null checks record a failure and then return null, because a fatal assertion cannot be
    // used in a function with a return value. A caller that dereferences the result at once relies
    // on the extension being there.
    EXPECT_NE(extension, nullptr);
    if (extension == nullptr) return nullptr;
    // The nested bytes do not say which table type they hold; `number` is the only tag. Checking
    // it first ties the T chosen by the caller to the extension that was really written.
    EXPECT_EQ(extension->number(), number);
    EXPECT_NE(extension->data(), nullptr);
    if (extension->data() == nullptr) return nullptr;
    flatbuffers::Verifier verifier(extension->data()->data(), extension->data()->size());
    // The null argument means that no file identifier is expected in the nested buffer. T has to
    // be named explicitly, as the verifier can only follow the layout it is given.
    EXPECT_TRUE(verifier.VerifyBuffer<T>(nullptr));
    // A nested buffer starts with its own root offset, and its offsets are relative within these
    // bytes. It is therefore read from the start of the data vector, not from the outer buffer.
    return flatbuffers::GetRoot<T>(extension->data()->data());
  }

  // Converts the tree and opens the type extension of its root element, which makes it the entry
  // point for cases about one element type. Each call goes through Root and so replaces builder_.
  template <typename T>
  const T* Kind(const std::string& tree, int number, bool sort_keys = false) {
    const fb::Element* root = Root(tree, sort_keys);
    return Open<T>(root->type(), number);
  }

  // The one property group of the root element.
  template <typename T>
  const T* Group(const std::string& properties, int number) {
    // Wraps the given extension text in a properties block, so callers write only the group
    // itself. The size check then makes index 0 unambiguous: exactly one group came out.
    const fb::Element* root = Root("properties { " + properties + " }");
    EXPECT_EQ(root->properties()->extensions()->size(), 1u);
    return Open<T>(root->properties()->extensions()->Get(0), number);
  }

  // Owns the memory behind the tables that Root, Kind, Group and Open return. As a member it
  // outlives those helper calls, which is why their raw pointers are usable in the test body.
  std::unique_ptr<FlatBufferBuilder> builder_;
};

// Fields that were not set must be missing rather than written as empty strings or vectors, so the
// getters give null.
TEST_F(ConverterTest, EmptyElementIsATableWithoutFields) {
  const fb::Element* root = Root("");
  EXPECT_EQ(root->type(), nullptr);
  EXPECT_EQ(root->properties(), nullptr);
  EXPECT_EQ(root->child_elements(), nullptr);
  EXPECT_EQ(root->key(), nullptr);
}

// A key set to the empty string differs from an unset key: here it reads back as "", while in the
// empty element above the getter gives null.
TEST_F(ConverterTest, KeyIsWrittenWhenSetAndAtFullLength) {
  EXPECT_EQ(AsString(Root("key: ''")->key()), "");
  // A NUL inside a string is kept.
  EXPECT_EQ(AsString(Root("key: 'a\\000b'")->key()), std::string("a\0b", 3));
}

TEST_F(ConverterTest, ChildrenInOrder) {
  const fb::Element* root =
      Root("child_elements { key: 'a' } child_elements { key: 'b' child_elements {} }");
  // Fatal on purpose: the Get calls below index into this vector and do not check the range
  // themselves. The distinct keys a and b would reveal children written in reverse.
  ASSERT_EQ(root->child_elements()->size(), 2u);
  EXPECT_EQ(AsString(root->child_elements()->Get(0)->key()), "a");
  EXPECT_EQ(AsString(root->child_elements()->Get(1)->key()), "b");
  EXPECT_EQ(root->child_elements()->Get(1)->child_elements()->size(), 1u);
}

// Covers a nested type with messages, a list, an enum and a boolean whose defaults differ between
// input and output. Each absent field is checked for null next to siblings that are present.
TEST_F(ConverterTest, TextTypeIsANestedBuffer) {
  const auto* text = Kind<fb::TextType>(
      "type { [vantra.tessel.TextType.text_type] { max_lines: 3"
      "  text { content: 'hi' line_break_mode: LINE_BREAK_MODE_BY_CHAR_WRAPPING"
      "    style_runs { length: 2 font_name: 'f' } }"
      "  truncation_text { android_include_font_padding: false } } }",
      TextType::kTextTypeFieldNumber);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->max_lines(), 3u);
  EXPECT_EQ(AsString(text->text()->content()), "hi");
  // Enums are read back as plain numbers; LINE_BREAK_MODE_BY_CHAR_WRAPPING is 2 in the output.
  EXPECT_EQ(text->text()->line_break_mode(), 2);
  EXPECT_EQ(text->text()->command_runs(), nullptr);
  ASSERT_EQ(text->text()->style_runs()->size(), 1u);
  EXPECT_EQ(AsString(text->text()->style_runs()->Get(0)->font_name()), "f");
  // The schema's default (true) is not the output's (false): unset writes true.
  EXPECT_TRUE(Has(text->text(), fb::AttributedString::VT_ANDROID_INCLUDE_FONT_PADDING));
  EXPECT_TRUE(text->text()->android_include_font_padding());
  // The explicit false must win over the input default of true. Together with the unset case
  // above, this shows that the writer takes the effective input value and does not rely on the
  // output default.
  EXPECT_FALSE(text->truncation_text()->android_include_font_padding());
  EXPECT_EQ(text->additional_truncation_text(), nullptr);
}

// Extensions at one depth share a reused builder: each extension's bytes must
// still be exactly those of the same element converted on its own, whatever
// its siblings, their nested extensions and their sizes were.
TEST_F(ConverterTest, ExtensionBytesDoNotDependOnTheirSiblings) {
  // The small element has one type and one property group and serves as the reference. Its short
  // content makes leftovers of a larger neighbour in a reused builder show up as different bytes.
  const std::string small =
      "type { [vantra.tessel.TextType.text_type] { text { content: 'b' } } }"
      " properties { [vantra.tessel.IdentifierProperties.identifier_properties] {"
      " identifier: 'small' } }";
  // Differs from the small element in more than size: 3000 characters of text, a style run, and
  // commands that nest further extensions inside the property group. This makes the shared
  // builders grow and brings deeper levels into use before the small element is converted again.
  const std::string large =
      "type { [vantra.tessel.TextType.text_type] { max_lines: 9 text { content: '" +
      std::string(3000, 'x') +
      "' style_runs { length: 1 font_name: 'f' } } } }"
      " properties { [vantra.tessel.CommandProperties.command_properties] { on_tap {"
      " [vantra.tessel.SerialCommand.serial_command] { commands {"
      " [vantra.tessel.SetEntityCommand.set_entity_command] { identifier: 'e' } } } } } }";
  // Joins the bytes of the type extension and of each property group, separated by "|", into one
  // string. Both `type` and `properties` must be present, as the lambda dereferences them
  // unchecked.
  auto extension_bytes = [](const fb::Element* element) {
    std::string bytes = AsBytes(element->type()->data());
    for (const fb::Extension* group : *element->properties()->extensions()) {
      bytes += "|" + AsBytes(group->data());
    }
    return bytes;
  };
  Root(small);
  // The bytes are copied into a string here because the next Root call replaces the builder that
  // holds them.
  const std::string alone = extension_bytes(fb::GetElement(builder_->GetBufferPointer()));
  // The order large, small, large, small puts a small element after a large one twice: index 1
  // follows the first use of the builders, and index 3 comes after they have served both sizes.
  const fb::Element* root = Root("child_elements { " + large + " } child_elements { " + small +
                                 " } child_elements { " + large + " } child_elements { " +
                                 small + " }");
  ASSERT_EQ(root->child_elements()->size(), 4u);
  EXPECT_EQ(extension_bytes(root->child_elements()->Get(1)), alone);
  EXPECT_EQ(extension_bytes(root->child_elements()->Get(3)), alone);
  // Guards the comparison itself: if the helper returned the same string for unrelated elements,
  // the two equalities above would pass without proving anything.
  EXPECT_NE(extension_bytes(root->child_elements()->Get(0)), alone);
}

// The unknown group stands first in the input but comes out second, because the extensions are
// listed by ascending number and not in text order. FutureExtension is compiled into the test, so
// its text parses although the walk does not know it.
TEST_F(ConverterTest, PropertiesListKnownAndUnknownGroupsByNumber) {
  const fb::Element* root = Root(
      "properties {"
      "  [vantra.tessel.future.FutureExtension.late_properties] { note: 'n' }"
      "  [vantra.tessel.AccessibilityProperties.accessibility_properties] {"
      "    label: 'l' traits: ACCESSIBILITY_TRAIT_LINK traits: ACCESSIBILITY_TRAIT_IMAGE } }");
  const auto* extensions = root->properties()->extensions();
  ASSERT_EQ(extensions->size(), 2u);
  const auto* accessibility = Open<fb::AccessibilityProperties>(
      extensions->Get(0), AccessibilityProperties::kAccessibilityPropertiesFieldNumber);
  EXPECT_EQ(AsString(accessibility->label()), "l");
  EXPECT_EQ(accessibility->hint(), nullptr);
  ASSERT_EQ(accessibility->traits()->size(), 2u);
  // Traits are stored as enum numbers in input order; the second one, ACCESSIBILITY_TRAIT_IMAGE,
  // is 4.
  EXPECT_EQ(accessibility->traits()->Get(1), 4);
  // An unknown group travels as the serialization of the whole Properties.
  EXPECT_EQ(extensions->Get(1)->number(), 500000002);
  Properties properties;
  ASSERT_TRUE(properties.ParseFromString(AsBytes(extensions->Get(1)->data())));
  EXPECT_EQ(properties.GetExtension(future::FutureExtension::late_properties).note(), "n");
  // The payload is the whole message, so the known accessibility group travels twice: once as its
  // own extension at index 0 and once inside these bytes. A reader of the unknown entry must
  // expect groups that it has already seen.
  EXPECT_TRUE(properties.HasExtension(AccessibilityProperties::accessibility_properties));
}

// The table records that `properties` was set, while the vector inside it stays null. Readers
// therefore have to check both levels before they iterate.
TEST_F(ConverterTest, EmptyPropertiesIsAnEmptyExtensionList) {
  const fb::Element* root = Root("properties {}");
  ASSERT_NE(root->properties(), nullptr);
  EXPECT_EQ(root->properties()->extensions(), nullptr);
}

TEST_F(ConverterTest, StylePropertiesDefaults) {
  const int number = StyleProperties::kStylePropertiesFieldNumber;
  const auto* unset =
      Group<fb::StyleProperties>("[vantra.tessel.StyleProperties.style_properties] {}", number);
  // The field is missing from the vtable, yet the getter gives 1.0, so the value comes from the
  // output schema's default. The same holds for clip_bounds, where the default is true.
  EXPECT_FALSE(Has(unset, fb::StyleProperties::VT_OPACITY));
  EXPECT_EQ(unset->opacity(), 1.0f);
  EXPECT_FALSE(Has(unset, fb::StyleProperties::VT_CLIP_BOUNDS));
  EXPECT_TRUE(unset->clip_bounds());
  EXPECT_EQ(unset->style_properties_extensions(), nullptr);

  // This second conversion replaces builder_, so `unset` must not be read from here on.
  const auto* set = Group<fb::StyleProperties>(
      "[vantra.tessel.StyleProperties.style_properties] { opacity: 0.5 clip_bounds: false"
      "  border_radius_corners { top_right: true } style_properties_extensions {"
      "    [vantra.tessel.BackgroundColor.background_color] { selected: 7 } } }",
      number);
  EXPECT_EQ(set->opacity(), 0.5f);
  // False differs from the output default of true and therefore has to be stored; if it were
  // dropped, the getter would report true.
  EXPECT_FALSE(set->clip_bounds());
  EXPECT_TRUE(set->border_radius_corners()->top_right());
  // The style extensions form a second extension list inside an already nested buffer, so the
  // background colour is two buffers below the root and needs its own Open.
  ASSERT_EQ(set->style_properties_extensions()->extensions()->size(), 1u);
  const auto* background =
      Open<fb::BackgroundColor>(set->style_properties_extensions()->extensions()->Get(0),
                                BackgroundColor::kBackgroundColorFieldNumber);
  EXPECT_EQ(background->selected(), 7u);
}

// Contrasts three ways of treating an unset dimension: height comes back null, flex_basis is a
// zero struct, and within a margin that is set, the sides without a value are zero structs too. A
// reader can take null to mean unset for the first kind only.
TEST_F(ConverterTest, LayoutDimensionsAndEdges) {
  const auto* layout = Group<fb::LayoutProperties>(
      "[vantra.tessel.LayoutProperties.layout_properties] {"
      "  width { value: 2 unit: DIMENSION_UNIT_FRACTION } margin { top { value: 5 } } }",
      LayoutProperties::kLayoutPropertiesFieldNumber);
  EXPECT_EQ(layout->width()->value(), 2.0f);
  EXPECT_EQ(layout->width()->unit(), 2);
  EXPECT_EQ(layout->height(), nullptr);
  // flex_basis is always written, as a zero struct when unset.
  ASSERT_NE(layout->flex_basis(), nullptr);
  EXPECT_EQ(layout->flex_basis()->value(), 0.0f);
  EXPECT_EQ(layout->flex_shrink(), 1.0f);
  // An unset edges message is null as a whole. The rule that its sides are written applies only
  // once the message itself is set, as for the margin below.
  EXPECT_EQ(layout->position(), nullptr);
  // Every side of a DimensionEdges is written.
  const fb::DimensionEdges* margin = layout->margin();
  EXPECT_EQ(margin->top()->value(), 5.0f);
  ASSERT_NE(margin->all(), nullptr);
  ASSERT_NE(margin->left(), nullptr);
  EXPECT_EQ(margin->left()->value(), 0.0f);
}

// Empty strings are not treated alike: a tag_name set to '' is written as an empty string, while
// an attribute with the value '' has no value field at all.
TEST_F(ConverterTest, IdentifierAttributes) {
  const int number = IdentifierProperties::kIdentifierPropertiesFieldNumber;
  const auto* one = Group<fb::IdentifierProperties>(
      "[vantra.tessel.IdentifierProperties.identifier_properties] {"
      "  identifier: 'id' tag_name: '' attributes { key: 'k' value: '' } }",
      number);
  EXPECT_EQ(AsString(one->identifier()), "id");
  EXPECT_EQ(AsString(one->tag_name()), "");
  EXPECT_EQ(one->class_names(), nullptr);
  ASSERT_EQ(one->attributes()->size(), 1u);
  EXPECT_EQ(AsString(one->attributes()->Get(0)->key()), "k");
  EXPECT_EQ(one->attributes()->Get(0)->value(), nullptr);  // empty: left out

  const auto* none = Group<fb::IdentifierProperties>(
      "[vantra.tessel.IdentifierProperties.identifier_properties] {}", number);
  EXPECT_EQ(none->attributes(), nullptr);
}

// The input order b, ab, a must come out as a, ab, b: comparison is byte by byte, and a key that
// is a prefix of another sorts first. The length of a key is not what decides, or b would come
// before ab.
TEST_F(ConverterTest, SortedIdentifierAttributes) {
  const fb::Element* root = Root(
      "properties { [vantra.tessel.IdentifierProperties.identifier_properties] {"
      "  attributes { key: 'b' value: '2' } attributes { key: 'ab' value: '3' }"
      "  attributes { key: 'a' value: '1' } } }",
      /*sort_keys=*/true);
  const auto* identifier =
      Open<fb::IdentifierProperties>(root->properties()->extensions()->Get(0),
                                     IdentifierProperties::kIdentifierPropertiesFieldNumber);
  ASSERT_EQ(identifier->attributes()->size(), 3u);
  EXPECT_EQ(AsString(identifier->attributes()->Get(0)->key()), "a");
  EXPECT_EQ(AsString(identifier->attributes()->Get(1)->key()), "ab");
  // The value at index 2 is the one given with key b, the first input entry, so values have moved
  // together with their keys.
  EXPECT_EQ(AsString(identifier->attributes()->Get(2)->value()), "2");
}

// The model of a component: its Struct is the nested buffer of the Model.
constexpr char kModelPrefix[] =
    "type { [vantra.tessel.ComponentType.component_type] { model {"
    "  [vantra.tessel.Struct.struct_model] { ";
// The four braces close, from the inside out, struct_model, model, component_type and type. Text
// placed between prefix and suffix is therefore the body of the model's Struct.
constexpr char kModelSuffix[] = " } } } }";

// One list holds a value of each kind, and the indices below follow the order in the text: string,
// bytes, int, uint, bool, float, struct, list. A Value in the output is one table with a field per
// kind, so a kind that was not set reads as absent or as its default.
TEST_F(ConverterTest, ModelValuesOfEveryKind) {
  const auto* component = Kind<fb::ComponentType>(
      std::string(kModelPrefix) +
          "fields { key: 'k' value { list_value {"
          "  values { string_value: 's' } values { bytes_value: '' } values { int_value: -3 }"
          "  values { uint_value: 4 } values { bool_value: true } values { float_value: 0.5 }"
          "  values { struct_value { fields { key: 'in' value { null_value: NULL_VALUE } } } }"
          "  values { list_value {} } } } }" +
          kModelSuffix,
      ComponentType::kComponentTypeFieldNumber);
  const auto* model = Open<fb::Struct>(component->model(), Struct::kStructModelFieldNumber);
  ASSERT_EQ(model->fields()->size(), 1u);
  EXPECT_EQ(AsString(model->fields()->Get(0)->key()), "k");
  const auto* values = model->fields()->Get(0)->value()->list_value()->values();
  ASSERT_EQ(values->size(), 8u);
  EXPECT_EQ(AsString(values->Get(0)->string_value()), "s");
  // Index 0 holds a string, so its bytes field must be missing. Together with the next check this
  // separates a kind that was not chosen from one chosen with empty content.
  EXPECT_EQ(AsBytes(values->Get(0)->bytes_value()), "<absent>");
  EXPECT_EQ(AsBytes(values->Get(1)->bytes_value()), "");  // set: written though empty
  EXPECT_EQ(values->Get(2)->int_value(), -3);
  EXPECT_EQ(values->Get(3)->uint_value(), 4u);
  EXPECT_TRUE(values->Get(4)->bool_value());
  EXPECT_EQ(values->Get(5)->float_value(), 0.5f);
  // This inner Struct is an ordinary table in the same nested buffer, read without Open. Only the
  // Struct directly under the Model is wrapped as an extension.
  const auto* inner = values->Get(6)->struct_value();
  ASSERT_EQ(inner->fields()->size(), 1u);
  EXPECT_EQ(AsString(inner->fields()->Get(0)->key()), "in");
  // A null value leaves no trace in the vtable. The entry still has its key and a Value table, so
  // the key is not lost.
  EXPECT_FALSE(Has(inner->fields()->Get(0)->value(), fb::Value::VT_NULL_VALUE));
  // The empty list is present as a table, which keeps its kind visible, but its vector is null and
  // must be checked before it is iterated.
  EXPECT_EQ(values->Get(7)->list_value()->values(), nullptr);
  // Its properties Struct is never written; no store config was set.
  EXPECT_EQ(component->properties(), nullptr);
  EXPECT_EQ(component->store_config(), nullptr);
}

TEST_F(ConverterTest, NullValueAndNoValueGiveIdenticalBuffers) {
  // Returns a copy of the model's nested bytes. Each call runs its own conversion, so the two
  // results can be compared after the first builder is gone.
  auto model_bytes = [&](const std::string& value) {
    const auto* component = Kind<fb::ComponentType>(
        std::string(kModelPrefix) + "fields { key: 'k' value {" + value + "} }" + kModelSuffix,
        ComponentType::kComponentTypeFieldNumber);
    return AsBytes(component->model()->data());
  };
  // Equal bytes mean that a reader of the output cannot tell an explicit null from a Value in
  // which nothing was set.
  EXPECT_EQ(model_bytes("null_value: NULL_VALUE"), model_bytes(""));
}

// The input order b, a, c matches neither sorted nor reversed order. Each key maps to its place in
// the alphabet, so index i must hold the letter 'a' + i with the value i + 1, which also catches
// values left behind when the keys were sorted.
TEST_F(ConverterTest, SortedStructKeys) {
  const auto* component = Kind<fb::ComponentType>(
      std::string(kModelPrefix) +
          "fields { key: 'b' value { int_value: 2 } } fields { key: 'a' value { int_value: 1 } }"
          "fields { key: 'c' value { int_value: 3 } }" +
          kModelSuffix,
      ComponentType::kComponentTypeFieldNumber, /*sort_keys=*/true);
  const auto* fields =
      Open<fb::Struct>(component->model(), Struct::kStructModelFieldNumber)->fields();
  ASSERT_EQ(fields->size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(AsString(fields->Get(i)->key()), std::string(1, 'a' + i));
    EXPECT_EQ(fields->Get(i)->value()->int_value(), i + 1);
  }
}

// Protobuf does not specify the iteration order of a map, so nothing is asserted about positions.
// Each key carries its own number, as in k7 with value 7, and any mismatch between the order of
// keys and the order of values shows up as a wrong pair.
TEST_F(ConverterTest, UnsortedStructPairsEveryKeyWithItsValue) {
  std::string entries;
  for (int i = 0; i < 20; ++i) {
    entries += "fields { key: 'k" + std::to_string(i) +
               "' value { int_value: " + std::to_string(i) + " } }";
  }
  const auto* component = Kind<fb::ComponentType>(
      std::string(kModelPrefix) + entries + kModelSuffix, ComponentType::kComponentTypeFieldNumber);
  const auto* fields =
      Open<fb::Struct>(component->model(), Struct::kStructModelFieldNumber)->fields();
  // The pair check in the loop would also pass on a shorter vector, so the count has to be checked
  // separately.
  ASSERT_EQ(fields->size(), 20u);
  for (const fb::FieldsEntry* entry : *fields) {
    EXPECT_EQ(AsString(entry->key()), "k" + std::to_string(entry->value()->int_value()));
  }
}

// The same entry is accepted without sorting and refused with it. One entry is enough for the
// refusal, even though there is nothing to compare it with, so the check is on the key itself.
TEST_F(ConverterTest, EmptyMapKeys) {
  // Unsorted: written with an empty key string.
  const auto* component = Kind<fb::ComponentType>(
      std::string(kModelPrefix) + "fields { key: '' value {} }" + kModelSuffix,
      ComponentType::kComponentTypeFieldNumber);
  const auto* fields =
      Open<fb::Struct>(component->model(), Struct::kStructModelFieldNumber)->fields();
  EXPECT_EQ(AsString(fields->Get(0)->key()), "");

  // Sorted: refused.
  Status status =
      Run(std::string(kModelPrefix) + "fields { key: '' value {} }" + kModelSuffix, true);
  EXPECT_EQ(status.code(), quor::kStatusConverterNullKey);
  EXPECT_EQ(status.message(), "Null key in Struct field, unable to order output.");
  // The attributes have their own message but share the status code, so a caller has to read the
  // message to learn which map was at fault.
  status =
      Run("properties { [vantra.tessel.IdentifierProperties.identifier_properties] {"
          "  attributes { key: '' value: 'v' } } }",
          true);
  EXPECT_EQ(status.code(), quor::kStatusConverterNullKey);
  EXPECT_EQ(status.message(),
            "Null key in IdentifierProperties attribute, unable to order output.");
}

// Walks through the configs of one component, with each extendable config as a separate nested
// buffer. The decorated template holds another template config, so the last check reads a template
// inside a template.
TEST_F(ConverterTest, ComponentConfigsAndTemplates) {
  const auto* component = Kind<fb::ComponentType>(
      "type { [vantra.tessel.ComponentType.component_type] { custom_class: 'C'"
      "  store_config {}"
      "  entities_config { [vantra.tessel.LocalEntitiesConfig.local_entities_config] {"
      "    result_field: 5 mappings { identifier: 'm' } } }"
      "  template_config {"
      "    [vantra.tessel.DecoratedTemplateConfig.decorated_template_config] {"
      "      decorator_configs { [vantra.tessel.UriDecoratorConfig.uri_decorator_config] {"
      "        uri: 'd' } }"
      "      decorator_configs { [vantra.tessel.VylDecoratorConfig.vyl_decorator_config] {} }"
      "      template_config {"
      "        [vantra.tessel.QuorTemplateConfig.quor_template_config] {} } } } } }",
      ComponentType::kComponentTypeFieldNumber);
  EXPECT_EQ(AsString(component->custom_class()), "C");
  // A store config is written with its vector even when empty.
  ASSERT_NE(component->store_config(), nullptr);
  ASSERT_NE(component->store_config()->entity_mappings(), nullptr);
  EXPECT_EQ(component->store_config()->entity_mappings()->size(), 0u);

  const auto* local = Open<fb::LocalEntitiesConfig>(
      component->entities_config(), LocalEntitiesConfig::kLocalEntitiesConfigFieldNumber);
  EXPECT_EQ(local->result_field(), 5);
  EXPECT_EQ(AsString(local->mappings()->Get(0)->identifier()), "m");

  const auto* decorated = Open<fb::DecoratedTemplateConfig>(
      component->template_config(), DecoratedTemplateConfig::kDecoratedTemplateConfigFieldNumber);
  // The repeated decorators are not a plain vector of tables: each item is an extension, collected
  // in a list table. Items keep their input order, and each one is opened by its own number,
  // because one list can mix types.
  const auto* decorators = decorated->decorator_configs()->extensions();
  ASSERT_EQ(decorators->size(), 2u);
  EXPECT_EQ(AsString(Open<fb::UriDecoratorConfig>(
                         decorators->Get(0), UriDecoratorConfig::kUriDecoratorConfigFieldNumber)
                         ->uri()),
            "d");
  // Byte fields that are always written: empty when unset.
  EXPECT_EQ(AsBytes(Open<fb::VylDecoratorConfig>(decorators->Get(1),
                                                 VylDecoratorConfig::kVylDecoratorConfigFieldNumber)
                        ->contents()),
            "");
  EXPECT_EQ(AsBytes(Open<fb::QuorTemplateConfig>(decorated->template_config(),
                                                 QuorTemplateConfig::kQuorTemplateConfigFieldNumber)
                        ->transform()),
            "");
}

// The text leaves out both transforms, and only the second command gets one in code. That covers
// an unset and a filled transform side by side in one serial command.
TEST_F(ConverterTest, CommandsNestAsExtensionLists) {
  quor::Transform transform;
  transform.add_variables()->set_variable_id(7);
  Element element = ParseElement(
      "properties { [vantra.tessel.CommandProperties.command_properties] {"
      "  on_tap { [vantra.tessel.SerialCommand.serial_command] {"
      "    commands { [vantra.tessel.UpdateEntityCommand.update_entity_command] {"
      "      identifier: 'u' } }"
      "    commands { [vantra.tessel.TransformEntityCommand.transform_entity_command] {"
      "      identifier: 't' } } } } } }");
  // Index 1 selects the second command, which already carries the TransformEntityCommand
  // extension. MutableExtension would silently add an empty extension if this path did not match
  // the text above.
  element.mutable_properties()
      ->MutableExtension(CommandProperties::command_properties)
      ->mutable_on_tap()
      ->MutableExtension(SerialCommand::serial_command)
      ->mutable_commands(1)
      ->MutableExtension(TransformEntityCommand::transform_entity_command)
      ->mutable_transform()
      ->CopyFrom(transform);
  // The element was changed after parsing, so the text helpers do not fit and the conversion is
  // started by hand. This path skips the outer verifier; Open still verifies the nested buffers.
  builder_ = NewConversionBuilder();
  ASSERT_EQ(Convert(element, builder_.get(), false).code(), 0);
  const fb::Element* root = fb::GetElement(builder_->GetBufferPointer());
  const auto* command_properties = Open<fb::CommandProperties>(
      root->properties()->extensions()->Get(0), CommandProperties::kCommandPropertiesFieldNumber);
  EXPECT_EQ(command_properties->on_long_press(), nullptr);
  const auto* serial = Open<fb::SerialCommand>(command_properties->on_tap(),
                                               SerialCommand::kSerialCommandFieldNumber);
  const auto* commands = serial->commands()->extensions();
  ASSERT_EQ(commands->size(), 2u);
  const auto* update = Open<fb::UpdateEntityCommand>(
      commands->Get(0), UpdateEntityCommand::kUpdateEntityCommandFieldNumber);
  EXPECT_EQ(AsString(update->identifier()), "u");
  // An unset transform is written here as an empty vector, so the reader gets "" and not
  // "<absent>".
  EXPECT_EQ(AsBytes(update->transform()), "");
  const auto* transform_command = Open<fb::TransformEntityCommand>(
      commands->Get(1), TransformEntityCommand::kTransformEntityCommandFieldNumber);
  // The transform is not translated to a FlatBuffer table; it is carried as serialized protobuf
  // bytes. A reader needs a protobuf parser for this one field.
  EXPECT_EQ(AsBytes(transform_command->transform()), transform.SerializeAsString());
}

TEST_F(ConverterTest, UnknownCommandCarriesItsWholeCommand) {
  const auto* scrollable = Kind<fb::ScrollableContainerType>(
      "type { [vantra.tessel.ScrollableContainerType.scrollable_container_type] {"
      "  direction: SCROLLABLE_CONTAINER_TYPE_DIRECTION_VERTICAL"
      "  content_offset { x: 1 y: 2 } content_size { width: 3 }"
      "  on_scroll { [vantra.tessel.future.FutureExtension.early_command] {"
      "    note: 'x' } } } }",
      ScrollableContainerType::kScrollableContainerTypeFieldNumber);
  EXPECT_EQ(scrollable->direction(), 2);
  EXPECT_EQ(scrollable->content_offset()->y(), 2.0f);
  EXPECT_EQ(scrollable->content_size()->width(), 3.0f);
  // The number belongs to the extension, 1003 for early_command, but the data is the serialization
  // of the Command around it. A reader must parse a Command and then fetch the extension, as the
  // lines below do.
  EXPECT_EQ(scrollable->on_scroll()->number(), 1003);
  Command command;
  ASSERT_TRUE(command.ParseFromString(AsBytes(scrollable->on_scroll()->data())));
  EXPECT_EQ(command.GetExtension(future::FutureExtension::early_command).note(), "x");
}

TEST_F(ConverterTest, OtherKinds) {
  EXPECT_TRUE(Kind<fb::ContainerType>("type { [vantra.tessel.ContainerType.container_type] {"
                                      "  should_materialize_view: true } }",
                                      ContainerType::kContainerTypeFieldNumber)
                  ->should_materialize_view());
  EXPECT_EQ(Kind<fb::CellType>("type { [vantra.tessel.CellType.cell_type] {"
                               "  highlighted_background_color: 9 } }",
                               CellType::kCellTypeFieldNumber)
                ->highlighted_background_color(),
            9u);
  const auto* expandable = Kind<fb::ExpandableTextType>(
      "type { [vantra.tessel.ExpandableTextType.expandable_text_type] { can_collapse: true"
      "  expand_indicator_text { content: 'e' } collapse_indicator_text { content: 'c' } } }",
      ExpandableTextType::kExpandableTextTypeFieldNumber);
  EXPECT_TRUE(expandable->can_collapse());
  EXPECT_EQ(AsString(expandable->expand_indicator_text()->content()), "e");
  EXPECT_EQ(AsString(expandable->collapse_indicator_text()->content()), "c");
  EXPECT_EQ(expandable->text(), nullptr);
  const auto* editable = Kind<fb::EditableTextType>(
      "type { [vantra.tessel.EditableTextType.editable_text_type] {"
      "  placeholder_text { content: 'p' } on_blur {"
      "    [vantra.tessel.DelayedCommand.delayed_command] { delay_seconds: 1.5 command {"
      "      [vantra.tessel.SetEntityCommand.set_entity_command] { entity: 'E' } } } } } }",
      EditableTextType::kEditableTextTypeFieldNumber);
  EXPECT_EQ(AsString(editable->placeholder_text()->content()), "p");
  EXPECT_EQ(editable->on_focus(), nullptr);
  // The blur command is a delayed command that holds another command, so the entity bytes lie
  // three extension levels below the root: type, on_blur and command.
  const auto* delayed =
      Open<fb::DelayedCommand>(editable->on_blur(), DelayedCommand::kDelayedCommandFieldNumber);
  EXPECT_EQ(delayed->delay_seconds(), 1.5f);
  EXPECT_EQ(AsBytes(Open<fb::SetEntityCommand>(delayed->command(),
                                               SetEntityCommand::kSetEntityCommandFieldNumber)
                        ->entity()),
            "E");
}

TEST_F(ConverterTest, TemplateKinds) {
  // Returns a pointer into builder_, so each result has to be opened and read before the next
  // call. The checks below do that within a single expression.
  auto template_config = [&](const std::string& config) {
    return Kind<fb::ComponentType>(
               "type { [vantra.tessel.ComponentType.component_type] { template_config { " + config +
                   " } } }",
               ComponentType::kComponentTypeFieldNumber)
        ->template_config();
  };
  EXPECT_EQ(AsString(Open<fb::UriTemplateConfig>(
                         template_config("[vantra.tessel.UriTemplateConfig.uri_template_config]"
                                         " { uri: 'u' }"),
                         UriTemplateConfig::kUriTemplateConfigFieldNumber)
                         ->uri()),
            "u");
  EXPECT_EQ(AsString(Open<fb::NativeTemplateConfig>(
                         template_config("[vantra.tessel.NativeTemplateConfig."
                                         "native_template_config] { identifier: 'n' }"),
                         NativeTemplateConfig::kNativeTemplateConfigFieldNumber)
                         ->identifier()),
            "n");
  EXPECT_EQ(AsString(Open<fb::JavaScriptTemplateConfig>(
                         template_config("[vantra.tessel.JavaScriptTemplateConfig."
                                         "java_script_template_config] { script: 's' }"),
                         JavaScriptTemplateConfig::kJavaScriptTemplateConfigFieldNumber)
                         ->script()),
            "s");
  EXPECT_EQ(AsBytes(Open<fb::QuorTemplateConfig>(
                        template_config("[vantra.tessel.QuorTemplateConfig."
                                        "quor_template_config] { transform: 'T' }"),
                        QuorTemplateConfig::kQuorTemplateConfigFieldNumber)
                        ->transform()),
            "T");
}

// Sets only two of the four commands of an optimistic update, to see that the unset ones stay
// null, and fills those two with empty messages. Which empty parts are still written depends on
// the message, as the checks below show.
TEST_F(ConverterTest, OptimisticAndDynamicCommands) {
  const auto* command_properties = Group<fb::CommandProperties>(
      "[vantra.tessel.CommandProperties.command_properties] { on_hidden {"
      "  [vantra.tessel.OptimisticUpdateCommand.optimistic_update_command] {"
      "    async_command { [vantra.tessel.ParallelCommand.parallel_command] {} }"
      "    failure_command { [vantra.tessel.DynamicEntitiesCommand.dynamic_entities_command] {"
      "      entities_config { [vantra.tessel.LocalEntitiesConfig.local_entities_config] {} }"
      "    } } } } touch_expansion {} }",
      CommandProperties::kCommandPropertiesFieldNumber);
  // The message was set without any side, and its table must still be present.
  ASSERT_NE(command_properties->touch_expansion(), nullptr);
  const auto* optimistic = Open<fb::OptimisticUpdateCommand>(
      command_properties->on_hidden(),
      OptimisticUpdateCommand::kOptimisticUpdateCommandFieldNumber);
  EXPECT_EQ(optimistic->optimistic_command(), nullptr);
  const auto* parallel = Open<fb::ParallelCommand>(optimistic->async_command(),
                                                   ParallelCommand::kParallelCommandFieldNumber);
  ASSERT_NE(parallel->commands(), nullptr);  // always written
  EXPECT_EQ(parallel->commands()->extensions(), nullptr);
  const auto* dynamic = Open<fb::DynamicEntitiesCommand>(
      optimistic->failure_command(), DynamicEntitiesCommand::kDynamicEntitiesCommandFieldNumber);
  // Unlike the transform of an update command, which reads as an empty vector when unset, this one
  // is left out. Readers of a dynamic command must handle null.
  EXPECT_EQ(dynamic->transform(), nullptr);  // unset
  const auto* local = Open<fb::LocalEntitiesConfig>(
      dynamic->entities_config(), LocalEntitiesConfig::kLocalEntitiesConfigFieldNumber);
  ASSERT_NE(local->mappings(), nullptr);  // always written
  EXPECT_EQ(local->mappings()->size(), 0u);
}

TEST_F(ConverterTest, AnimatedVectorPlaybackState) {
  // Takes the enum name as text and returns the number in the output. The checks on animation,
  // progress and frame state run again for each playback state, so they must hold whatever the
  // state is.
  auto playback = [&](const char* state) {
    const auto* animated = Kind<fb::AnimatedVectorType>(
        std::string("type { [vantra.tessel.AnimatedVectorType.animated_vector_type] {"
                    "  animation { animation: 'a' } progress_state { end: 1 }"
                    "  playback_state: ") +
            state + " } }",
        AnimatedVectorType::kAnimatedVectorTypeFieldNumber);
    EXPECT_EQ(AsString(animated->animation()->animation()), "a");
    EXPECT_EQ(animated->animation()->url(), nullptr);
    EXPECT_EQ(animated->progress_state()->end(), 1.0f);
    EXPECT_EQ(animated->frame_state(), nullptr);
    return animated->playback_state();
  };
  EXPECT_EQ(playback("PLAYBACK_STATE_UNKNOWN"), 0);
  EXPECT_EQ(playback("PLAYBACK_STATE_PLAYING"), 1);
  EXPECT_EQ(playback("PLAYBACK_STATE_PAUSED"), 2);
  // The mapping is not one to one: the four names give 0, 1, 2 and 1, so STOPPED and PLAYING look
  // the same to a reader of the output.
  EXPECT_EQ(playback("PLAYBACK_STATE_STOPPED"), 1);
}

TEST_F(ConverterTest, ImagesAndSources) {
  const auto* image_type = Kind<fb::ImageType>(
      "type { [vantra.tessel.ImageType.image_type] { image_transition_type: "
      "IMAGE_TRANSITION_TYPE_FADE default_image {"
      "  sources { image_data: '' width: 4 } sources { client_resource { image_name: 'n' } }"
      "  processor { [vantra.tessel.BorderImageProcessor.border_image_processor] {"
      "    border_width: 2 circular: true } } } } }",
      ImageType::kImageTypeFieldNumber);
  EXPECT_EQ(image_type->image(), nullptr);
  EXPECT_EQ(image_type->image_transition_type(), 1);
  const fb::Image* image = image_type->default_image();
  ASSERT_EQ(image->sources()->size(), 2u);
  // Empty image data that was set is written as an empty vector, while the url that was not set
  // stays null. This is how a reader sees which of the two the source was given.
  EXPECT_EQ(AsBytes(image->sources()->Get(0)->image_data()), "");
  EXPECT_EQ(image->sources()->Get(0)->url(), nullptr);
  EXPECT_EQ(image->sources()->Get(0)->width(), 4u);
  EXPECT_EQ(AsString(image->sources()->Get(1)->client_resource()->image_name()), "n");
  const auto* border = Open<fb::BorderImageProcessor>(
      image->processor(), BorderImageProcessor::kBorderImageProcessorFieldNumber);
  EXPECT_EQ(border->border_width(), 2.0f);
  EXPECT_TRUE(border->circular());
  // The getter would return a default for corner_radius in either case; the vtable check proves
  // that the unset field was not written.
  EXPECT_FALSE(Has(border, fb::BorderImageProcessor::VT_CORNER_RADIUS));
}

TEST_F(ConverterTest, CollectionOfElements) {
  const auto* collection = Kind<fb::CollectionType>(
      "type { [vantra.tessel.CollectionType.collection_type] { minimum_line_spacing: 2"
      "  sections { items { key: 'x' } } sections {} content_inset { all { value: 1 } } } }",
      CollectionType::kCollectionTypeFieldNumber);
  EXPECT_EQ(collection->minimum_line_spacing(), 2.0f);  // deprecated, still written
  ASSERT_EQ(collection->sections()->size(), 2u);
  // Items are complete Elements stored in the same buffer as the collection, so they are read
  // directly and need no Open. The second section has no items and gives null instead of an empty
  // vector.
  EXPECT_EQ(AsString(collection->sections()->Get(0)->items()->Get(0)->key()), "x");
  EXPECT_EQ(collection->sections()->Get(1)->items(), nullptr);
  EXPECT_EQ(collection->content_inset()->all()->value(), 1.0f);
  EXPECT_EQ(collection->section_inset(), nullptr);
}

// Children that wait on the same stack (commands, texts, images, dimensions)
// each come back in their own field.
std::string Command(const std::string& id) {
  // Builds a braced text fragment, so the caller writes only the field name in front. The id is
  // pasted in unescaped and must not contain a quote. From here on the plain name Command means
  // this function and hides the message type, so code that declares a Command variable has to stay
  // above it.
  return "{ [vantra.tessel.UpdateEntityCommand.update_entity_command] { identifier: '" + id +
         "' } }";
}

TEST_F(ConverterTest, ChildrenSharingAStackLandInTheirOwnFields) {
  // Opens a command as an update command and returns its identifier. The null branch keeps a
  // missing command from crashing the test, so the failure names the field instead.
  auto id = [&](const fb::Extension* command) {
    const auto* update =
        Open<fb::UpdateEntityCommand>(command, UpdateEntityCommand::kUpdateEntityCommandFieldNumber);
    return update == nullptr ? "<absent>" : AsString(update->identifier());
  };
  // The five fields have the same type and are set together, so fields taken from the stack in the
  // wrong order would still give a valid buffer. Only the distinct ids reveal a swap.
  const auto* commands = Group<fb::CommandProperties>(
      "[vantra.tessel.CommandProperties.command_properties] { on_tap " + Command("tap") +
          " on_long_press " + Command("long") + " on_visible " + Command("visible") +
          " on_first_visible " + Command("first") + " on_hidden " + Command("hidden") + " }",
      CommandProperties::kCommandPropertiesFieldNumber);
  EXPECT_EQ(id(commands->on_tap()), "tap");
  EXPECT_EQ(id(commands->on_long_press()), "long");
  EXPECT_EQ(id(commands->on_visible()), "visible");
  EXPECT_EQ(id(commands->on_first_visible()), "first");
  EXPECT_EQ(id(commands->on_hidden()), "hidden");

  const auto* optimistic = Open<fb::OptimisticUpdateCommand>(
      Group<fb::CommandProperties>(
          "[vantra.tessel.CommandProperties.command_properties] { on_tap {"
          "  [vantra.tessel.OptimisticUpdateCommand.optimistic_update_command] {"
          "    optimistic_command " +
              Command("o") + " async_command " + Command("a") + " success_command " +
              Command("s") + " failure_command " + Command("f") + " } } }",
          CommandProperties::kCommandPropertiesFieldNumber)
          ->on_tap(),
      OptimisticUpdateCommand::kOptimisticUpdateCommandFieldNumber);
  EXPECT_EQ(id(optimistic->optimistic_command()), "o");
  EXPECT_EQ(id(optimistic->async_command()), "a");
  EXPECT_EQ(id(optimistic->success_command()), "s");
  EXPECT_EQ(id(optimistic->failure_command()), "f");

  // Two texts and four commands are set at once, which exercises two kinds of stacked children in
  // the same parent. Each kind has to be taken in the right order independently of the other.
  const auto* editable = Kind<fb::EditableTextType>(
      "type { [vantra.tessel.EditableTextType.editable_text_type] { text { content: 't' }"
      "  placeholder_text { content: 'p' } on_focus " +
          Command("focus") + " on_blur " + Command("blur") + " on_change " + Command("change") +
          " on_clear " + Command("clear") + " } }",
      EditableTextType::kEditableTextTypeFieldNumber);
  EXPECT_EQ(AsString(editable->text()->content()), "t");
  EXPECT_EQ(AsString(editable->placeholder_text()->content()), "p");
  EXPECT_EQ(id(editable->on_focus()), "focus");
  EXPECT_EQ(id(editable->on_blur()), "blur");
  EXPECT_EQ(id(editable->on_change()), "change");
  EXPECT_EQ(id(editable->on_clear()), "clear");

  const auto* expandable = Kind<fb::ExpandableTextType>(
      "type { [vantra.tessel.ExpandableTextType.expandable_text_type] { text { content: '1' }"
      "  truncation_text { content: '2' } additional_truncation_text { content: '3' }"
      "  expand_indicator_text { content: '4' } collapse_indicator_text { content: '5' } } }",
      ExpandableTextType::kExpandableTextTypeFieldNumber);
  EXPECT_EQ(AsString(expandable->text()->content()), "1");
  EXPECT_EQ(AsString(expandable->truncation_text()->content()), "2");
  EXPECT_EQ(AsString(expandable->additional_truncation_text()->content()), "3");
  EXPECT_EQ(AsString(expandable->expand_indicator_text()->content()), "4");
  EXPECT_EQ(AsString(expandable->collapse_indicator_text()->content()), "5");

  const auto* image_type = Kind<fb::ImageType>(
      "type { [vantra.tessel.ImageType.image_type] { image { sources { url: '1' } }"
      "  default_image { sources { url: '2' } } error_image { sources { url: '3' } } } }",
      ImageType::kImageTypeFieldNumber);
  EXPECT_EQ(AsString(image_type->image()->sources()->Get(0)->url()), "1");
  EXPECT_EQ(AsString(image_type->default_image()->sources()->Get(0)->url()), "2");
  EXPECT_EQ(AsString(image_type->error_image()->sources()->Get(0)->url()), "3");

  const auto* layout = Group<fb::LayoutProperties>(
      "[vantra.tessel.LayoutProperties.layout_properties] { position { top { value: 1 } }"
      "  height { value: 2 } width { value: 3 } min_width { value: 4 } min_height { value: 5 }"
      "  max_width { value: 6 } max_height { value: 7 } margin { top { value: 8 } }"
      "  padding { top { value: 9 } } flex_basis { value: 10 } }",
      LayoutProperties::kLayoutPropertiesFieldNumber);
  // The array lists the fields in the order of the values in the text, so entry i must hold i + 1:
  // position top is 1 and flex_basis is 10. Edges stand between plain dimensions, so a side that
  // took a value meant for a neighbouring field would show up.
  const fb::Dimension* dimensions[] = {
      layout->position()->top(), layout->height(),     layout->width(),
      layout->min_width(),       layout->min_height(), layout->max_width(),
      layout->max_height(),      layout->margin()->top(), layout->padding()->top(),
      layout->flex_basis()};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(dimensions[i]->value(), i + 1.0f) << i;
}

// The failing element is a child, not the root, so the status has to travel up through the
// enclosing visit before Convert returns it. The child's `type` is set but carries no extension,
// and that counts as an error, unlike an element without a type.
TEST_F(ConverterTest, WalkFailureIsReturned) {
  Status status = Run("child_elements { type {} }");
  EXPECT_EQ(status.code(), quor::kStatusExtensionNotFound);
  EXPECT_EQ(status.message(), "pb_to_fb: Type extension not found.");
}

// A known and an unknown entities config: both Extension tables are built, the
// component takes the later, and the other is left on its stack.
TEST_F(ConverterTest, LeftoverExtensionFailsTheStackCheck) {
  Status status =
      Run("type { [vantra.tessel.ComponentType.component_type] { entities_config {"
          "  [vantra.tessel.LocalEntitiesConfig.local_entities_config] {}"
          "  [vantra.tessel.EnvironmentEntitiesConfig.environment_entities_config] {} } } }");
  EXPECT_EQ(status.code(), quor::kStatusConverterStackSizeMismatch);
  // The message names the stack and both sizes. Two entities configs were pushed and the component
  // took one, which leaves the actual size at 1.
  EXPECT_EQ(status.message(),
            "pb_to_fb: Unexpected size for \"extension_stack_\"\nExpected: 0, Actual: 1");
  // The root was finished before the check.
  EXPECT_GT(builder_->GetSize(), 0u);
}

// Convert reserves room in an empty root builder before the walk. The buffer
// must be byte for byte what the same walk builds into a builder left to grow
// on its own, for trees that fit the room and for trees that outgrow it.
TEST_F(ConverterTest, ReservedRootBuilderGivesTheSameBytes) {
  // The item combines a type with two property groups, so each copy of it produces three nested
  // buffers. It serves both as the root and as the template for the children.
  const Element item = ParseElement(
      "type { [vantra.tessel.TextType.text_type] { text { content: \"Hello\" } } }"
      "properties { [vantra.tessel.LayoutProperties.layout_properties] {"
      "  width { value: 5 } margin { all { value: 4 } } }"
      "  [vantra.tessel.IdentifierProperties.identifier_properties] {"
      "  identifier: \"item\" class_names: \"row\" } }");
  // With 200 children the keys alone come to at least 200 × 4096 = 819,200 bytes, which pushes the
  // third case past the reserved room.
  constexpr size_t kLongKey = 4096;
  const struct {
    const char* name;
    int children;
    size_t key_size;
  } cases[] = {{"one element", 0, 0}, {"fits the room", 200, 4}, {"outgrows it", 200, kLongKey}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Element root = item;
    for (int i = 0; i < c.children; ++i) {
      Element* child = root.add_child_elements();
      *child = item;
      // The index makes each key different, running from kkkk0 to kkkk199 in the second case.
      // Children that were lost or reordered would then change the bytes.
      child->set_key(std::string(c.key_size, 'k') + std::to_string(i));
    }
    std::unique_ptr<FlatBufferBuilder> reserved = NewConversionBuilder();
    ASSERT_TRUE(Convert(root, reserved.get(), /*sort_keys=*/false).ok());

    // Does by hand what Convert does, but without reserving room: the converter is the visitor's
    // delegate and writes into this builder. Both objects get the same sort flag as the Convert
    // call above, since a difference there could alter the output for a reason unrelated to room.
    std::unique_ptr<FlatBufferBuilder> grown = NewConversionBuilder();
    impl::Converter converter(grown.get(), /*sort_keys=*/false);
    PBTreeVisitor visitor(/*sort_keys=*/false);
    ASSERT_TRUE(visitor.Visit(root, &converter).ok());
    // Has to follow the walk, because it finishes the root that the hooks have built and then
    // checks that the stacks are empty. The buffer pointer read below is valid only for a finished
    // builder.
    ASSERT_TRUE(converter.FinishAndCheck().ok());

    // Compares only the used part of each buffer, from the buffer pointer over GetSize bytes, so
    // different capacities do not matter. The strings are built with an explicit length, because
    // the bytes contain NULs.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reserved->GetBufferPointer()),
                          reserved->GetSize()),
              std::string(reinterpret_cast<const char*>(grown->GetBufferPointer()),
                          grown->GetSize()));
  }
}

}  // namespace
}  // namespace vantra::tessel::pb_to_fb
