// What the compiled-in descriptors of the UI and style-sheet schemas record: file
// conventions, explicit defaults and deprecated marks, declaration orders, and the
// keyword option of enum values, whose declaring file is not compiled in.
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/descriptor_database.h"
#include "google/protobuf/unknown_field_set.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::EnumValueDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::FileDescriptorProto;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;
using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

// Checks the descriptors linked into this binary from two views: the raw FileDescriptorProto held
// in the generated database, and the cross-linked descriptors that the generated pool builds from
// it. The raw view shows whether something was written down at all, such as a JSON name or an
// option; the pool view is easier to walk by message, field and enum. Helpers list the files,
// visit their messages and enums, and decode this option number out of the unknown fields. The
// tests compare the results with fixed lists and counts, so a schema change usually needs a
// matching change here.
constexpr int kKeywordOption = 189198721;
// Lies outside tessel/proto/, so UiSchemaFiles() does not return it and the UI conventions are not
// applied to it.
constexpr char kVylAst[] = "tessel/vyl/proto/vyl_ast.proto";

// Asks the database rather than the pool, because the database knows each file that generated code
// has registered, even one the pool has not built yet.
std::vector<std::string> UiSchemaFiles() {
  std::vector<std::string> names;
  DescriptorPool::internal_generated_database()->FindAllFileNames(&names);
  std::vector<std::string> ui;
  for (const std::string& name : names) {
    // rfind with position 0 can match only at the start, which makes this a prefix test:
    // "tessel/proto/type.proto" passes and "tessel/vyl/proto/vyl_ast.proto" does not.
    if (name.rfind("tessel/proto/", 0) == 0) ui.push_back(name);
  }
  return ui;
}

// The descriptor exactly as compiled into the generated code.
FileDescriptorProto EmbeddedDescriptor(const std::string& name) {
  FileDescriptorProto file;
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and so compile only in
  // void functions. A missing file is reported by name.
  EXPECT_TRUE(DescriptorPool::internal_generated_database()->FindFileByName(name, &file)) << name;
  return file;
}

// Gives the linked view, where types, defaults and containing oneofs are resolved. Use
// EmbeddedDescriptor() when the question is whether a setting was recorded explicitly.
const FileDescriptor* PoolFile(const std::string& name) {
  const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(name);
  EXPECT_NE(file, nullptr) << name;
  return file;
}

// Visits a message before the messages nested in it, to any depth.
void ForEachMessage(const Descriptor* message, const std::function<void(const Descriptor*)>& visit) {
  visit(message);
  for (int i = 0; i < message->nested_type_count(); ++i) ForEachMessage(message->nested_type(i), visit);
}

void ForEachMessage(const FileDescriptor* file, const std::function<void(const Descriptor*)>& visit) {
  for (int i = 0; i < file->message_type_count(); ++i) ForEachMessage(file->message_type(i), visit);
}

// Enums live in two places, at file level and inside messages, and both are visited.
// PLAYBACK_STATE_STOPPED, for example, belongs to an enum nested in AnimatedVectorType.
void ForEachEnum(const FileDescriptor* file, const std::function<void(const EnumDescriptor*)>& visit) {
  for (int i = 0; i < file->enum_type_count(); ++i) visit(file->enum_type(i));
  ForEachMessage(file, [&](const Descriptor* message) {
    for (int i = 0; i < message->enum_type_count(); ++i) visit(message->enum_type(i));
  });
}

// Every field and extension of the UI schema, by full name.
std::vector<const FieldDescriptor*> UiSchemaFields() {
  std::vector<const FieldDescriptor*> fields;
  for (const std::string& name : UiSchemaFiles()) {
    ForEachMessage(PoolFile(name), [&](const Descriptor* message) {
      for (int i = 0; i < message->field_count(); ++i) fields.push_back(message->field(i));
      // An extension is listed under the message that declares it, not the one it extends, so
      // IdentifierProperties.identifier_properties is found while visiting IdentifierProperties.
      for (int i = 0; i < message->extension_count(); ++i) fields.push_back(message->extension(i));
    });
  }
  return fields;
}

// The keyword an enum value carries, or "" when it carries none; a malformed
// option fails the test.
std::string Keyword(const EnumValueDescriptor* value) {
  const auto& options = value->options();
  // The option's extension is not linked in, so the parser cannot recognise it and leaves its
  // bytes among the unknown fields of the options.
  const UnknownFieldSet& unknown = options.GetReflection()->GetUnknownFields(options);
  if (unknown.empty()) return "";
  EXPECT_EQ(unknown.field_count(), 1) << value->full_name();
  EXPECT_EQ(unknown.field(0).number(), kKeywordOption) << value->full_name();
  UnknownFieldSet keyword;
  // The option is a message whose field 1 holds the keyword: for "fade" the payload is tag byte
  // 10, length 4 and the four letters. The order of the tests matters. The outer type is checked
  // before its payload is read, the payload is parsed before its fields are counted, and the count
  // is checked before field 0 is touched.
  if (unknown.field(0).type() != UnknownField::TYPE_LENGTH_DELIMITED ||
      !keyword.ParseFromString(unknown.field(0).length_delimited()) ||
      keyword.field_count() != 1 || keyword.field(0).number() != 1 ||
      keyword.field(0).type() != UnknownField::TYPE_LENGTH_DELIMITED) {
    ADD_FAILURE() << "malformed keyword option on " << value->full_name();
    // The failure is already recorded here, so returning "" cannot let a malformed option pass on
    // a value that is expected to have no keyword.
    return "";
  }
  return keyword.field(0).length_delimited();
}

TEST(UiSchemaFiles, FollowTheConventionsOfEveryUiFile) {
  const std::vector<std::string> files = UiSchemaFiles();
  EXPECT_EQ(files.size(), 47u);
  // Builds the one set of options that each UI file must have. Explicitly set proto2 fields are
  // serialised even when they equal their default, so a file that merely relies on a default
  // differs from this.
  google::protobuf::FileOptions options;
  options.set_optimize_for(google::protobuf::FileOptions::SPEED);
  options.set_cc_enable_arenas(true);
  options.set_objc_class_prefix("TSLPB");
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const FileDescriptorProto file = EmbeddedDescriptor(name);
    EXPECT_EQ(file.package(), "vantra.tessel");
    // A proto2 descriptor leaves syntax out; a proto3 one records it.
    EXPECT_FALSE(file.has_syntax());  // proto2
    EXPECT_EQ(file.service_size(), 0);
    // Comparing serialised bytes also catches options that are not named here, including unknown
    // ones, which checks of single fields would miss.
    EXPECT_EQ(file.options().SerializeAsString(), options.SerializeAsString());
  }
}

TEST(UiSchemaFiles, NoFieldIsRequiredAndEveryFieldRecordsItsJsonName) {
  for (const FieldDescriptor* field : UiSchemaFields()) {
    EXPECT_NE(field->label(), FieldDescriptor::LABEL_REQUIRED) << field->full_name();
  }
  // Read from the embedded descriptor because FieldDescriptor::json_name() in the pool yields a
  // derived name even when none was recorded.
  FileDescriptorProto file = EmbeddedDescriptor("tessel/proto/properties/layout_properties.proto");
  // Without this, a message with no fields would pass the loop below unchecked.
  ASSERT_GT(file.message_type(0).field_size(), 0);
  for (const auto& field : file.message_type(0).field()) {
    EXPECT_TRUE(field.has_json_name()) << field.name();
  }
  // The index is the position in the declaration, not the field number: 13 is the fourteenth field
  // declared, flex_shrink.
  EXPECT_EQ(file.message_type(0).field(13).json_name(), "flexShrink");
}

// The lowerCamelCase form of a field name, as protobuf derives a JSON name.
std::string LowerCamelCase(const std::string& name) {
  std::string json;
  bool capitalize_next = false;
  for (char c : name) {
    if (c == '_') {
      capitalize_next = true;
    } else {
      // std::toupper takes an int that must be representable as unsigned char, or EOF; a plain
      // char may be negative, hence the inner cast.
      json += capitalize_next ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      capitalize_next = false;
    }
  }
  return json;
}

using FieldProtos = google::protobuf::RepeatedPtrField<google::protobuf::FieldDescriptorProto>;

void ExpectJsonNames(const std::string& scope, const FieldProtos& fields) {
  for (const auto& field : fields) {
    // Checked apart from the value, because an absent json_name reads as "", which would look like
    // a wrong name rather than a missing one.
    EXPECT_TRUE(field.has_json_name()) << scope << "." << field.name();
    EXPECT_EQ(field.json_name(), LowerCamelCase(field.name())) << scope << "." << field.name();
  }
}

// Extends the scope with each level of nesting, for failure messages only. It starts as the file
// name, so a failing field reads like "tessel/vyl/proto/vyl_ast.proto.CSSRule.media_rule".
void ExpectJsonNames(const std::string& scope, const google::protobuf::DescriptorProto& message) {
  const std::string name = scope + "." + message.name();
  ExpectJsonNames(name, message.field());
  ExpectJsonNames(name, message.extension());
  for (const auto& nested : message.nested_type()) ExpectJsonNames(name, nested);
}

// Every schema file compiled in here (UI, style-sheet and Quor), not only those
// built with the keyword option.
TEST(SchemaFiles, EmbeddedDescriptorsRecordTheJsonNameOfEveryField) {
  std::vector<std::string> names;
  DescriptorPool::internal_generated_database()->FindAllFileNames(&names);
  int schema_files = 0;
  for (const std::string& name : names) {
    // protobuf's own files can be linked in too; they are neither checked nor counted.
    if (name.rfind("google/protobuf/", 0) == 0) continue;
    ++schema_files;
    const FileDescriptorProto file = EmbeddedDescriptor(name);
    ExpectJsonNames(name, file.extension());
    for (const auto& message : file.message_type()) ExpectJsonNames(name, message);
  }
  // 47 UI files, one style-sheet file and 11 Quor files, 59 in all. Linking in another schema file
  // breaks this sum, so the count has to move with the build.
  EXPECT_EQ(schema_files, 47 + 1 + 11);
}

TEST(UiSchemaFiles, OnlyTheseFieldsDeclareADefault) {
  std::map<std::string, std::string> declared;
  for (const FieldDescriptor* field : UiSchemaFields()) {
    google::protobuf::FieldDescriptorProto proto;
    // CopyTo turns the linked field back into a proto, which has a default only where the schema
    // declares one. That separates the explicit "false" of RectCorners.top_left from the implicit
    // false of any other bool.
    field->CopyTo(&proto);
    if (proto.has_default_value()) declared[field->full_name()] = proto.default_value();
  }
  // Comparing whole maps finds a default that was added as well as one that was lost or changed.
  // Values are in the descriptor's text form, so a default of 1 is "1".
  EXPECT_EQ(declared, (std::map<std::string, std::string>{
                          {"vantra.tessel.AttributedString.android_include_font_padding", "true"},
                          {"vantra.tessel.LayoutProperties.flex_shrink", "1"},
                          {"vantra.tessel.RectCorners.bottom_left", "false"},
                          {"vantra.tessel.RectCorners.bottom_right", "false"},
                          {"vantra.tessel.RectCorners.top_left", "false"},
                          {"vantra.tessel.RectCorners.top_right", "false"},
                          {"vantra.tessel.StyleProperties.clip_bounds", "true"},
                          {"vantra.tessel.StyleProperties.opacity", "1"},
                          {"vantra.tessel.StyleProperties.opaque", "false"},
                      }));
}

TEST(UiSchemaFiles, OnlyTheseFieldsAreDeprecated) {
  std::vector<std::string> deprecated;
  for (const FieldDescriptor* field : UiSchemaFields()) {
    if (field->options().deprecated()) deprecated.push_back(field->full_name());
  }
  // Order is ignored, as it depends on how the files are listed and not on the schema.
  EXPECT_THAT(deprecated, UnorderedElementsAreArray({
                              "vantra.tessel.CollectionType.minimum_line_spacing",
                              "vantra.tessel.CollectionType.minimum_interitem_spacing",
                              "vantra.tessel.CollectionType.section_inset",
                              "vantra.tessel.CollectionType.shows_horizontal_scroll_indicator",
                              "vantra.tessel.CollectionType.shows_vertical_scroll_indicator",
                              "vantra.tessel.CellType.selected_background_color",
                              "vantra.tessel.CellType.highlighted_background_color",
                          }));
}

TEST(UiSchemaFiles, ValueDeclaresItsOneofMembersOutOfNumberOrder) {
  const Descriptor* value = DescriptorPool::generated_pool()->FindMessageTypeByName("vantra.tessel.Value");
  ASSERT_NE(value, nullptr);
  std::vector<int> numbers;
  for (int i = 0; i < value->field_count(); ++i) {
    // field(i) follows declaration order. Fields 8 and 9 are declared before 6 and 7, so sorting
    // the schema by number would change this sequence.
    numbers.push_back(value->field(i)->number());
    EXPECT_EQ(value->field(i)->containing_oneof(), value->oneof_decl(0));
  }
  EXPECT_THAT(numbers, ElementsAre(1, 2, 3, 4, 5, 8, 9, 6, 7));
}

// Zero values carry no keyword, nor do the two enums marked without; every other
// value carries one lower-case keyword.
TEST(KeywordOption, IsCarriedByEveryNonZeroValueOfTheMarkedEnums) {
  // Full names of the enums whose values must all be without a keyword, whatever their number.
  const std::set<std::string> without_keywords = {"vantra.tessel.SemanticContentAttribute",
                                                  "vantra.tessel.OrientationState"};
  int with_keyword = 0;
  for (const std::string& name : UiSchemaFiles()) {
    ForEachEnum(PoolFile(name), [&](const EnumDescriptor* type) {
      for (int i = 0; i < type->value_count(); ++i) {
        const EnumValueDescriptor* value = type->value(i);
        const std::string keyword = Keyword(value);
        if (value->number() == 0 || without_keywords.count(type->full_name()) != 0) {
          EXPECT_EQ(keyword, "") << value->full_name();
        } else {
          // The whole keyword has to match: "flex-start" passes, while an empty keyword, a capital
          // or a leading hyphen fails. A value that should carry a keyword but has none is
          // therefore caught here.
          EXPECT_THAT(keyword, testing::MatchesRegex("[a-z][a-z-]*")) << value->full_name();
          ++with_keyword;
        }
      }
    });
  }
  // Guards against an empty walk: with no files or no marked values, the loops would check nothing
  // and still pass.
  EXPECT_GT(with_keyword, 0);
}

TEST(KeywordOption, HoldsTheKeywordOfEachValue) {
  // Keywords cannot be derived from the value names, so they are spelled out:
  // JUSTIFY_CONTENT_BETWEEN carries "space-between" and LINE_BREAK_MODE_BY_WORD_WRAPPING carries
  // "word-wrap". Enum values are scoped beside their type, so the full names leave out the enum's
  // own name.
  const std::map<std::string, std::string> samples = {
      {"vantra.tessel.ALIGN_ITEMS_START", "flex-start"},
      {"vantra.tessel.ALIGN_ITEMS_BASELINE_LAST", "baseline-last"},
      {"vantra.tessel.JUSTIFY_CONTENT_BETWEEN", "space-between"},
      {"vantra.tessel.JUSTIFY_CONTENT_SPACE_AROUND", "space-around"},
      {"vantra.tessel.CONTENT_MODE_SCALE_ASPECT_FIT", "aspect-fit"},
      {"vantra.tessel.LINE_BREAK_MODE_BY_WORD_WRAPPING", "word-wrap"},
      {"vantra.tessel.IMAGE_TRANSITION_TYPE_FADE", "fade"},
      {"vantra.tessel.AnimatedVectorType.PLAYBACK_STATE_STOPPED", "stopped"},
      {"vantra.tessel.ACCESSIBILITY_TRAIT_UPDATES_FREQUENTLY", "updates-frequently"},
      {"vantra.tessel.FLEX_WRAP_NO_WRAP", "no-wrap"},
      {"vantra.tessel.SCROLLABLE_CONTAINER_TYPE_DIRECTION_VERTICAL", "vertical"},
      {"vantra.tessel.DIMENSION_UNIT_FRACTION", "fraction"},
  };
  for (const auto& [value_name, keyword] : samples) {
    const EnumValueDescriptor* value =
        DescriptorPool::generated_pool()->FindEnumValueByName(value_name);
    ASSERT_NE(value, nullptr) << value_name;
    EXPECT_EQ(Keyword(value), keyword) << value_name;
  }
}

// Keyword() depends on this. If the generated code of the option were linked in, the parser would
// know the extension, and the keyword would no longer be among the unknown fields.
TEST(KeywordOption, DeclaringFileIsNeitherCompiledInNorImported) {
  FileDescriptorProto unused;
  std::vector<std::string> names;
  DescriptorPool::internal_generated_database()->FindAllFileNames(&names);
  for (const std::string& name : names) {
    EXPECT_EQ(name.find("tessel/proto/options/"), std::string::npos) << name;
    const FileDescriptorProto file = EmbeddedDescriptor(name);
    // Imports are checked as well as file names, since a descriptor records its imports whether or
    // not the imported file is linked in.
    for (const std::string& dependency : file.dependency()) {
      EXPECT_EQ(dependency.find("tessel/proto/options/"), std::string::npos) << name;
    }
  }
}

TEST(VylAstFile, HasOnlyItsPackageImportsAndSpeedOption) {
  const FileDescriptorProto file = EmbeddedDescriptor(kVylAst);
  EXPECT_EQ(file.package(), "vantra.tessel.vyl.ast");
  EXPECT_THAT(file.dependency(),
              ElementsAre("quor/proto/quor_ast.proto", "quor/proto/quor_transform.proto"));
  // Only the optimisation mode is expected here; the arena setting and the class prefix of the UI
  // files would make the bytes differ.
  google::protobuf::FileOptions options;
  options.set_optimize_for(google::protobuf::FileOptions::SPEED);
  EXPECT_EQ(file.options().SerializeAsString(), options.SerializeAsString());
  EXPECT_EQ(file.extension_size(), 0);
  std::vector<std::string> messages;
  for (const auto& message : file.message_type()) {
    messages.push_back(message.name());
    EXPECT_EQ(message.extension_range_size(), 0) << message.name();
    for (const auto& field : message.field()) {
      // Rules out any field option at all, a deprecated mark included.
      EXPECT_FALSE(field.has_options()) << message.name() << "." << field.name();
      EXPECT_FALSE(field.has_default_value()) << message.name() << "." << field.name();
    }
  }
  // Holds the messages to their declaration order, so moving one fails the test just as adding one
  // does.
  EXPECT_THAT(messages,
              ElementsAre("VYLDocument", "CSSRule", "CSSMediaRule", "CSSStyleRule", "CSSSelector",
                          "CSSSelectorStep", "CSSSimpleSelector", "CSSTagSelector",
                          "CSSSecondarySelector", "CSSIdSelector", "CSSClassSelector",
                          "CSSAttributeSelector", "Declaration", "CSSDeclaration",
                          "QuorDeclaration"));
  // An assertion, because the next two lines index the enums directly.
  ASSERT_EQ(file.enum_type_size(), 2);
  EXPECT_EQ(file.enum_type(0).name(), "CSSCombinator");
  EXPECT_EQ(file.enum_type(1).name(), "CSSMatchOp");
  for (const auto& type : file.enum_type()) {
    // Unlike most UI enums, these two carry no keyword option on their values.
    for (const auto& value : type.value()) EXPECT_FALSE(value.has_options()) << value.name();
  }
}

}  // namespace
