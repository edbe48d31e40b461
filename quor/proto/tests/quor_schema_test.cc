// Checks the generated Quor schemas against their fixed shape (files, imports,
// options, every field and enum value) and the wire behaviours callers rely on.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "quor/proto/impl_empty_message.pb.h"
#include "quor/proto/impl_value_message.pb.h"
#include "quor/proto/quor_ast.pb.h"
#include "quor/proto/quor_status.pb.h"
#include "quor/proto/quor_transform.pb.h"

namespace vantra::quor {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::FileOptions;
using google::protobuf::UnknownField;

// Takes uint8_t so that values from 0x80 up can be written in braces without a narrowing error.
// The length comes from the list, so zero bytes inside a wire sample are kept.
std::string Bytes(std::initializer_list<uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Runs of blanks count as one separator, and an empty text gives an empty vector, which is how the
// tables below say "none".
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The generated pool holds the schemas compiled into this binary, so the tests check what the
// generated code carries rather than the text of the .proto files.
const DescriptorPool& Pool() { return *DescriptorPool::generated_pool(); }

// ---------------------------------------------------------------------------
// Files: path, package, imports in order, class prefix, top-level definitions.

struct FileCase {
  // The name under which the pool knows the file, spelled as in the `imports` of other rows.
  const char* path;
  const char* package;
  const char* imports;   // blank-separated, in import order
  // Must not be null, since the test reads its first character to decide whether the option should
  // be present.
  const char* prefix;    // objc_class_prefix; empty when not set
  // Long lists are built from adjacent literals, so each piece but the last needs a trailing
  // blank; without it two names would fuse into one word.
  const char* messages;  // top-level messages, in file order
  const char* enums;     // top-level enums, in file order
};

// The message names here also feed the count check of the field test, so a new message needs an
// entry in this table as well as its lines in kFields.
const FileCase kFiles[] = {
    {"quor/proto/quor_transform.proto", "vantra.quor",
     "quor/proto/quor_type.proto quor/proto/quor_variable.proto", "QUOR", "Transform", ""},
    {"quor/proto/quor_type.proto", "vantra.quor",
     "quor/proto/quor_field.proto quor/proto/quor_field_type.proto", "QUOR",
     "Type MessageTypeInfo EnumTypeInfo RepeatedTypeInfo", ""},
    {"quor/proto/quor_field.proto", "vantra.quor", "", "QUOR", "Field", ""},
    {"quor/proto/quor_field_type.proto", "vantra.quor", "", "QUOR", "", "FieldType"},
    {"quor/proto/quor_variable.proto", "vantra.quor",
     "quor/proto/quor_variable_type.proto quor/proto/quor_value.proto", "QUOR", "Variable", ""},
    {"quor/proto/quor_variable_type.proto", "vantra.quor", "", "QUOR", "", "VariableType"},
    {"quor/proto/quor_value.proto", "vantra.quor", "", "QUOR",
     "Value Step VariableValue MessageValueField MessageValue WhenThenValue ChooseValue "
     "MapValue ConstantValue RepeatedValue UpdateValue BinaryOpValue UnaryOpValue "
     "NAryOpValue CallValue",
     "BinaryOpType UnaryOpType NAryOpType"},
    {"quor/proto/impl_empty_message.proto", "vantra.quor.impl", "", "QUOR", "EmptyMessage", ""},
    {"quor/proto/impl_value_message.proto", "vantra.quor.impl", "", "QUOR",
     "Int32Value Int64Value UInt32Value UInt64Value DoubleValue FloatValue BoolValue "
     "StringValue BytesValue",
     ""},
    {"quor/proto/quor_status.proto", "vantra.quor.api", "", "", "Status", ""},
    {"quor/proto/quor_ast.proto", "vantra.quor.ast",
     "quor/proto/quor_transform.proto quor/proto/quor_type.proto quor/proto/quor_value.proto",
     "QUORAST",
     "Location QuorDocument Declaration Assignment VariableDeclaration MultipartIdentifier "
     "FieldAssignment ExtensionAssignment RValue BooleanLiteral EnumLiteral StringLiteral "
     "HexLiteral DecimalLiteral OctalLiteral FloatingPointLiteral MessageValue "
     "QuorVariableValue QuorSteps QuorStep QuorChooseValue QuorWhenThenValue QuorMapValue "
     "QuorRepeatedValue QuorUpdateValue QuorUnaryOpValue QuorBinaryOpValue QuorNAryOpValue "
     "QuorBuildValue QuorCallValue",
     ""},
};

// Walks the table row by row and compares each file's descriptor with it. Names are compared as
// ordered lists, so a reordered import or message fails just as a missing one does.
TEST(QuorSchemaFiles, AreInThePoolByPathWithTheirShape) {
  for (const FileCase& c : kFiles) {
    // Adds the path to each failure message of this pass, as the checks below do not name the file
    // themselves.
    SCOPED_TRACE(c.path);
    const FileDescriptor* file = Pool().FindFileByName(c.path);
    // The checks below dereference `file`, so a missing one must stop here. ASSERT leaves the
    // whole test, and later rows are then not checked.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->package(), c.package);
    // The wire tests further down depend on proto2 rules: undeclared enum numbers go to the
    // unknown fields, and a field set to its default is still written.
    EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2);

    std::vector<std::string> imports;
    // Lists direct imports only; what those files import in turn does not appear.
    for (int i = 0; i < file->dependency_count(); ++i) imports.push_back(file->dependency(i)->name());
    EXPECT_EQ(imports, Words(c.imports));

    const FileOptions& options = file->options();
    // SPEED is also what an unset optimize_for returns, so the value alone would not show that the
    // file spells the option out.
    EXPECT_TRUE(options.has_optimize_for());
    EXPECT_EQ(options.optimize_for(), FileOptions::SPEED);
    // An unset prefix reads as an empty string, so presence is checked apart from the value. For
    // the row with an empty prefix, an option explicitly set to "" would fail here.
    EXPECT_EQ(options.has_objc_class_prefix(), *c.prefix != '\0');
    EXPECT_EQ(options.objc_class_prefix(), c.prefix);
    // The has_ checks ask for these options to be absent, so writing one of them even with its
    // default value would fail.
    EXPECT_FALSE(options.has_cc_enable_arenas());
    EXPECT_FALSE(options.has_java_package());
    EXPECT_FALSE(options.has_java_outer_classname());
    EXPECT_FALSE(options.has_java_multiple_files());

    std::vector<std::string> messages, enums;
    // Counts top-level definitions only; a message nested in another would not show up in this
    // list.
    for (int i = 0; i < file->message_type_count(); ++i) messages.push_back(file->message_type(i)->name());
    for (int i = 0; i < file->enum_type_count(); ++i) enums.push_back(file->enum_type(i)->name());
    EXPECT_EQ(messages, Words(c.messages));
    EXPECT_EQ(enums, Words(c.enums));
    // Covers extensions declared at file level, not those declared inside a message.
    EXPECT_EQ(file->extension_count(), 0);
  }
}

// ---------------------------------------------------------------------------
// Fields, one line each: message, field, number, label, type, oneof (if any).
// Every message of the Quor schemas is listed with all its fields in order.

const char kFields[] = R"(
vantra.quor.Transform types 1 repeated vantra.quor.Type
vantra.quor.Transform variables 2 repeated vantra.quor.Variable
vantra.quor.Type type_id 1 optional int32
vantra.quor.Type field_type 2 optional vantra.quor.FieldType
vantra.quor.Type message_type_info 3 optional vantra.quor.MessageTypeInfo info
vantra.quor.Type repeated_type_info 4 optional vantra.quor.RepeatedTypeInfo info
vantra.quor.Type enum_type_info 5 optional vantra.quor.EnumTypeInfo info
vantra.quor.MessageTypeInfo fields 1 repeated vantra.quor.Field
vantra.quor.MessageTypeInfo name 2 optional string
vantra.quor.EnumTypeInfo name 2 optional string
vantra.quor.RepeatedTypeInfo singular_type_id 1 optional int32
vantra.quor.Field tag 1 optional int32
vantra.quor.Field type_id 2 optional int32
vantra.quor.Field name 3 optional string
vantra.quor.Variable variable_id 1 optional int32
vantra.quor.Variable type_id 2 optional int32
vantra.quor.Variable variable_type 3 optional vantra.quor.VariableType
vantra.quor.Variable value 4 optional vantra.quor.Value
vantra.quor.Variable name 5 optional string
vantra.quor.Value type_id 1 optional int32
vantra.quor.Value variable_value 2 optional vantra.quor.VariableValue value
vantra.quor.Value message_value 3 optional vantra.quor.MessageValue value
vantra.quor.Value choose_value 4 optional vantra.quor.ChooseValue value
vantra.quor.Value map_value 5 optional vantra.quor.MapValue value
vantra.quor.Value constant_value 6 optional vantra.quor.ConstantValue value
vantra.quor.Value repeated_value 7 optional vantra.quor.RepeatedValue value
vantra.quor.Value update_value 8 optional vantra.quor.UpdateValue value
vantra.quor.Value binary_op_value 9 optional vantra.quor.BinaryOpValue value
vantra.quor.Value unary_op_value 10 optional vantra.quor.UnaryOpValue value
vantra.quor.Value nary_op_value 11 optional vantra.quor.NAryOpValue value
vantra.quor.Value call_value 12 optional vantra.quor.CallValue value
vantra.quor.Step field_tag 1 optional int32 step
vantra.quor.Step array_index 2 optional vantra.quor.Value step
vantra.quor.Step map_key 3 optional vantra.quor.Value step
vantra.quor.Step cast_bytes_as_message_type_id 4 optional int32
vantra.quor.VariableValue variable_id 1 optional int32
vantra.quor.VariableValue steps 2 repeated vantra.quor.Step
vantra.quor.MessageValueField tag 1 optional int32
vantra.quor.MessageValueField value 2 optional vantra.quor.Value
vantra.quor.MessageValue fields 1 repeated vantra.quor.MessageValueField
vantra.quor.WhenThenValue when_value 1 optional vantra.quor.Value
vantra.quor.WhenThenValue then_value 2 optional vantra.quor.Value
vantra.quor.ChooseValue when_then_values 1 repeated vantra.quor.WhenThenValue
vantra.quor.ChooseValue otherwise_value 2 optional vantra.quor.Value
vantra.quor.MapValue scoped_singular_variable_id 1 optional int32
vantra.quor.MapValue repeated_source 2 optional vantra.quor.Value
vantra.quor.MapValue target_value 3 optional vantra.quor.Value
vantra.quor.MapValue scoped_index_variable_id 4 optional int32
vantra.quor.MapValue scoped_count_variable_id 5 optional int32
vantra.quor.ConstantValue value 1 optional bytes
vantra.quor.RepeatedValue values 1 repeated vantra.quor.Value
vantra.quor.UpdateValue scoped_variable_id 1 optional int32
vantra.quor.UpdateValue initial_value 2 optional vantra.quor.Value
vantra.quor.UpdateValue update_values 3 repeated vantra.quor.Value
vantra.quor.UpdateValue scoped_nil_variable_id 4 optional int32
vantra.quor.BinaryOpValue binary_op_type 1 optional vantra.quor.BinaryOpType
vantra.quor.BinaryOpValue a_value 2 optional vantra.quor.Value
vantra.quor.BinaryOpValue b_value 3 optional vantra.quor.Value
vantra.quor.UnaryOpValue unary_op_type 1 optional vantra.quor.UnaryOpType
vantra.quor.UnaryOpValue a_value 2 optional vantra.quor.Value
vantra.quor.NAryOpValue nary_op_type 1 optional vantra.quor.NAryOpType
vantra.quor.NAryOpValue values 2 repeated vantra.quor.Value
vantra.quor.CallValue transform_value 1 optional vantra.quor.Value
vantra.quor.CallValue input_value 2 optional vantra.quor.Value
vantra.quor.impl.Int32Value value 1 repeated int32
vantra.quor.impl.Int64Value value 1 repeated int64
vantra.quor.impl.UInt32Value value 1 repeated uint32
vantra.quor.impl.UInt64Value value 1 repeated uint64
vantra.quor.impl.DoubleValue value 1 repeated double
vantra.quor.impl.FloatValue value 1 repeated float
vantra.quor.impl.BoolValue value 1 repeated bool
vantra.quor.impl.StringValue value 1 repeated string
vantra.quor.impl.BytesValue value 1 repeated bytes
vantra.quor.api.Status error_code 1 optional int32
vantra.quor.api.Status error_message 2 optional string
vantra.quor.ast.Location filename 1 optional string
vantra.quor.ast.Location line 2 optional int32
vantra.quor.ast.Location column 3 optional int32
vantra.quor.ast.QuorDocument declarations 1 repeated vantra.quor.ast.Declaration
vantra.quor.ast.QuorDocument assignments 2 repeated vantra.quor.ast.Assignment
vantra.quor.ast.QuorDocument r_values 3 repeated vantra.quor.ast.RValue
vantra.quor.ast.QuorDocument types 4 repeated vantra.quor.Type
vantra.quor.ast.QuorDocument location 5 optional vantra.quor.ast.Location
vantra.quor.ast.Declaration variable_declaration 1 optional vantra.quor.ast.VariableDeclaration declaration
vantra.quor.ast.Declaration location 2 optional vantra.quor.ast.Location
vantra.quor.ast.Assignment field_assignment 2 optional vantra.quor.ast.FieldAssignment assignment
vantra.quor.ast.Assignment extension_assignment 3 optional vantra.quor.ast.ExtensionAssignment assignment
vantra.quor.ast.Assignment location 4 optional vantra.quor.ast.Location
vantra.quor.ast.VariableDeclaration variable_type 1 optional string
vantra.quor.ast.VariableDeclaration message_type 2 optional vantra.quor.ast.MultipartIdentifier
vantra.quor.ast.VariableDeclaration variable_name 3 optional string
vantra.quor.ast.VariableDeclaration value 4 optional vantra.quor.ast.RValue
vantra.quor.ast.VariableDeclaration type_id 5 optional int32
vantra.quor.ast.VariableDeclaration location 6 optional vantra.quor.ast.Location
vantra.quor.ast.MultipartIdentifier parts 1 repeated string
vantra.quor.ast.MultipartIdentifier location 2 optional vantra.quor.ast.Location
vantra.quor.ast.FieldAssignment identifier 1 optional string
vantra.quor.ast.FieldAssignment r_value 2 optional vantra.quor.ast.RValue
vantra.quor.ast.FieldAssignment type_id 3 optional int32
vantra.quor.ast.FieldAssignment field_tag 4 optional int32
vantra.quor.ast.FieldAssignment location 5 optional vantra.quor.ast.Location
vantra.quor.ast.ExtensionAssignment extension_identifier 1 optional vantra.quor.ast.MultipartIdentifier
vantra.quor.ast.ExtensionAssignment r_value 2 optional vantra.quor.ast.RValue
vantra.quor.ast.ExtensionAssignment type_id 3 optional int32
vantra.quor.ast.ExtensionAssignment field_tag 4 optional int32
vantra.quor.ast.ExtensionAssignment location 5 optional vantra.quor.ast.Location
vantra.quor.ast.RValue boolean_literal 1 optional vantra.quor.ast.BooleanLiteral value
vantra.quor.ast.RValue enum_literal 2 optional vantra.quor.ast.EnumLiteral value
vantra.quor.ast.RValue string_literal 3 optional vantra.quor.ast.StringLiteral value
vantra.quor.ast.RValue hex_literal 4 optional vantra.quor.ast.HexLiteral value
vantra.quor.ast.RValue decimal_literal 5 optional vantra.quor.ast.DecimalLiteral value
vantra.quor.ast.RValue octal_literal 6 optional vantra.quor.ast.OctalLiteral value
vantra.quor.ast.RValue floating_point_literal 7 optional vantra.quor.ast.FloatingPointLiteral value
vantra.quor.ast.RValue message_value 8 optional vantra.quor.ast.MessageValue value
vantra.quor.ast.RValue quor_variable_value 9 optional vantra.quor.ast.QuorVariableValue value
vantra.quor.ast.RValue quor_choose_value 10 optional vantra.quor.ast.QuorChooseValue value
vantra.quor.ast.RValue quor_map_value 11 optional vantra.quor.ast.QuorMapValue value
vantra.quor.ast.RValue quor_repeated_value 12 optional vantra.quor.ast.QuorRepeatedValue value
vantra.quor.ast.RValue quor_update_value 13 optional vantra.quor.ast.QuorUpdateValue value
vantra.quor.ast.RValue quor_unary_op_value 14 optional vantra.quor.ast.QuorUnaryOpValue value
vantra.quor.ast.RValue quor_binary_op_value 15 optional vantra.quor.ast.QuorBinaryOpValue value
vantra.quor.ast.RValue quor_nary_op_value 16 optional vantra.quor.ast.QuorNAryOpValue value
vantra.quor.ast.RValue quor_build_value 17 optional vantra.quor.ast.QuorBuildValue value
vantra.quor.ast.RValue quor_call_value 18 optional vantra.quor.ast.QuorCallValue value
vantra.quor.ast.RValue type_id 19 optional int32
vantra.quor.ast.RValue location 20 optional vantra.quor.ast.Location
vantra.quor.ast.BooleanLiteral string_value 1 optional string
vantra.quor.ast.BooleanLiteral type_id 2 optional int32
vantra.quor.ast.BooleanLiteral location 3 optional vantra.quor.ast.Location
vantra.quor.ast.EnumLiteral enum_type 1 optional vantra.quor.ast.MultipartIdentifier
vantra.quor.ast.EnumLiteral string_value 2 optional string
vantra.quor.ast.EnumLiteral number_value 3 optional int32
vantra.quor.ast.EnumLiteral type_id 4 optional int32
vantra.quor.ast.EnumLiteral location 5 optional vantra.quor.ast.Location
vantra.quor.ast.StringLiteral string_value 1 optional string
vantra.quor.ast.StringLiteral type_id 2 optional int32
vantra.quor.ast.StringLiteral location 3 optional vantra.quor.ast.Location
vantra.quor.ast.HexLiteral string_value 1 optional string
vantra.quor.ast.HexLiteral type_id 2 optional int32
vantra.quor.ast.HexLiteral location 3 optional vantra.quor.ast.Location
vantra.quor.ast.DecimalLiteral string_value 1 optional string
vantra.quor.ast.DecimalLiteral type_id 2 optional int32
vantra.quor.ast.DecimalLiteral location 3 optional vantra.quor.ast.Location
vantra.quor.ast.OctalLiteral string_value 1 optional string
vantra.quor.ast.OctalLiteral type_id 2 optional int32
vantra.quor.ast.OctalLiteral location 3 optional vantra.quor.ast.Location
vantra.quor.ast.FloatingPointLiteral string_value 1 optional string
vantra.quor.ast.FloatingPointLiteral type_id 2 optional int32
vantra.quor.ast.FloatingPointLiteral location 3 optional vantra.quor.ast.Location
vantra.quor.ast.MessageValue assignments 1 repeated vantra.quor.ast.Assignment
vantra.quor.ast.MessageValue type_id 2 optional int32
vantra.quor.ast.MessageValue location 3 optional vantra.quor.ast.Location
vantra.quor.ast.QuorVariableValue variable_name 1 optional string
vantra.quor.ast.QuorVariableValue steps 2 optional vantra.quor.ast.QuorSteps
vantra.quor.ast.QuorVariableValue type_id 3 optional int32
vantra.quor.ast.QuorVariableValue location 4 optional vantra.quor.ast.Location
vantra.quor.ast.QuorSteps steps 1 repeated vantra.quor.ast.QuorStep
vantra.quor.ast.QuorSteps type_id 2 optional int32
vantra.quor.ast.QuorSteps location 3 optional vantra.quor.ast.Location
vantra.quor.ast.QuorStep field_name 1 optional string step
vantra.quor.ast.QuorStep extension_identifier 2 optional vantra.quor.ast.MultipartIdentifier step
vantra.quor.ast.QuorStep array_index 3 optional vantra.quor.ast.RValue step
vantra.quor.ast.QuorStep map_key 4 optional vantra.quor.ast.RValue step
vantra.quor.ast.QuorStep cast_bytes_as_message_type 5 optional vantra.quor.ast.MultipartIdentifier step
vantra.quor.ast.QuorStep field_tag 6 optional int32
vantra.quor.ast.QuorStep type_id 7 optional int32
vantra.quor.ast.QuorStep location 8 optional vantra.quor.ast.Location
vantra.quor.ast.QuorChooseValue quor_when_then_values 1 repeated vantra.quor.ast.QuorWhenThenValue
vantra.quor.ast.QuorChooseValue otherwise_value 2 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorChooseValue type_id 3 optional int32
vantra.quor.ast.QuorChooseValue location 4 optional vantra.quor.ast.Location
vantra.quor.ast.QuorWhenThenValue when_value 1 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorWhenThenValue then_value 2 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorWhenThenValue type_id 3 optional int32
vantra.quor.ast.QuorWhenThenValue location 4 optional vantra.quor.ast.Location
vantra.quor.ast.QuorMapValue repeated_source_value 1 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorMapValue item_identifier 2 optional string
vantra.quor.ast.QuorMapValue index_identifier 3 optional string
vantra.quor.ast.QuorMapValue count_identifier 4 optional string
vantra.quor.ast.QuorMapValue target_value 5 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorMapValue type_id 6 optional int32
vantra.quor.ast.QuorMapValue location 7 optional vantra.quor.ast.Location
vantra.quor.ast.QuorRepeatedValue values 1 repeated vantra.quor.ast.RValue
vantra.quor.ast.QuorRepeatedValue type_id 2 optional int32
vantra.quor.ast.QuorRepeatedValue location 3 optional vantra.quor.ast.Location
vantra.quor.ast.QuorUpdateValue initial_value 1 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorUpdateValue previous_value_identifier 2 optional string
vantra.quor.ast.QuorUpdateValue update_values 3 repeated vantra.quor.ast.RValue
vantra.quor.ast.QuorUpdateValue type_id 4 optional int32
vantra.quor.ast.QuorUpdateValue location 5 optional vantra.quor.ast.Location
vantra.quor.ast.QuorUnaryOpValue unary_op_type 1 optional vantra.quor.UnaryOpType
vantra.quor.ast.QuorUnaryOpValue a_value 2 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorUnaryOpValue type_id 3 optional int32
vantra.quor.ast.QuorUnaryOpValue location 4 optional vantra.quor.ast.Location
vantra.quor.ast.QuorBinaryOpValue binary_op_type 1 optional vantra.quor.BinaryOpType
vantra.quor.ast.QuorBinaryOpValue a_value 2 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorBinaryOpValue b_value 3 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorBinaryOpValue type_id 4 optional int32
vantra.quor.ast.QuorBinaryOpValue location 5 optional vantra.quor.ast.Location
vantra.quor.ast.QuorNAryOpValue nary_op_type 1 optional vantra.quor.NAryOpType
vantra.quor.ast.QuorNAryOpValue values 2 repeated vantra.quor.ast.RValue
vantra.quor.ast.QuorNAryOpValue type_id 3 optional int32
vantra.quor.ast.QuorNAryOpValue location 4 optional vantra.quor.ast.Location
vantra.quor.ast.QuorBuildValue document 1 optional vantra.quor.ast.QuorDocument
vantra.quor.ast.QuorBuildValue transform 2 optional vantra.quor.Transform
vantra.quor.ast.QuorBuildValue type_id 3 optional int32
vantra.quor.ast.QuorBuildValue location 4 optional vantra.quor.ast.Location
vantra.quor.ast.QuorCallValue output_type 1 optional vantra.quor.ast.MultipartIdentifier
vantra.quor.ast.QuorCallValue transform_value 2 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorCallValue input_type 3 optional vantra.quor.ast.MultipartIdentifier
vantra.quor.ast.QuorCallValue input_value 4 optional vantra.quor.ast.RValue
vantra.quor.ast.QuorCallValue type_id 5 optional int32
vantra.quor.ast.QuorCallValue location 6 optional vantra.quor.ast.Location
)";

// No table line says "required", so a field changed to that label shows up as a differing line.
std::string LabelName(const FieldDescriptor& field) {
  return field.is_repeated() ? "repeated" : field.is_required() ? "required" : "optional";
}

// type_name() would give just "message" or "enum" for such fields, so their full names are looked
// up first. The remaining fields are scalars and give a word such as "int32".
std::string TypeName(const FieldDescriptor& field) {
  if (field.message_type() != nullptr) return field.message_type()->full_name();
  if (field.enum_type() != nullptr) return field.enum_type()->full_name();
  return field.type_name();
}

// Renders a message's fields in declaration order in the table's line form.
std::string DescribeFields(const Descriptor& message) {
  // Each line must match the table byte for byte, with single blanks between the words, for
  // example "vantra.quor.Type type_id 1 optional int32".
  std::string lines;
  for (int i = 0; i < message.field_count(); ++i) {
    const FieldDescriptor& field = *message.field(i);
    lines += message.full_name() + " " + field.name() + " " + std::to_string(field.number()) +
             " " + LabelName(field) + " " + TypeName(field);
    // The table leaves the last word out for a field outside a oneof, so nothing may be added for
    // it, not even a blank.
    if (field.containing_oneof() != nullptr) lines += " " + field.containing_oneof()->name();
    lines += "\n";
  }
  // The newline after each field mirrors the one that the test puts back after getline has removed
  // it.
  return lines;
}

// Splits kFields into one block of text per message and compares each block with the text
// DescribeFields renders from the descriptor. A renamed, renumbered, retyped, moved, added or
// dropped field changes that text.
TEST(QuorSchemaFields, EveryMessageHasExactlyTheListedFields) {
  // Group the table's lines by message, in the order the messages appear.
  std::vector<std::pair<std::string, std::string>> expected;
  // Reads a copy of the table, so kFields itself stays untouched.
  std::istringstream table(kFields);
  for (std::string line; std::getline(table, line);) {
    // The raw string opens with a line break, which gives an empty first line.
    if (line.empty()) continue;
    // The first word is the full message name, so messages of the same short name in different
    // packages, such as the two called MessageValue, stay apart.
    std::string message = line.substr(0, line.find(' '));
    // Only the latest group is looked at, so the lines of one message must stand together. A
    // message split over two places would form two groups, and neither would match its descriptor.
    if (expected.empty() || expected.back().first != message) expected.push_back({message, ""});
    expected.back().second += line + "\n";
  }
  // Guards against a message that kFiles lists but kFields leaves out, which the loop over
  // `expected` would never visit. With the present tables, 62 groups plus EmptyMessage equal the
  // 63 names.
  int messages_in_files = 0;
  for (const FileCase& c : kFiles) messages_in_files += Words(c.messages).size();
  // EmptyMessage has no field and so no line.
  EXPECT_EQ(expected.size() + 1, static_cast<size_t>(messages_in_files));

  for (const auto& [name, lines] : expected) {
    const Descriptor* message = Pool().FindMessageTypeByName(name);
    // The pointer is used right below. The name is appended by hand because no trace is set in
    // this loop.
    ASSERT_NE(message, nullptr) << name;
    // Comparing whole blocks checks number, label, type, oneof and order at once.
    EXPECT_EQ(DescribeFields(*message), lines);
    for (int i = 0; i < message->field_count(); ++i) {
      const FieldDescriptor& field = *message->field(i);
      // Asks whether the schema declares a default of its own; getters of unset fields then return
      // the plain zero, empty string or first enum value.
      EXPECT_FALSE(field.has_default_value()) << field.full_name();
      // Without the option, proto2 writes repeated numbers unpacked, which the wrapper test below
      // relies on.
      EXPECT_FALSE(field.options().has_packed()) << field.full_name();
    }
    // With no extension range, a field number the message does not declare can only end up among
    // its unknown fields.
    EXPECT_EQ(message->extension_range_count(), 0) << name;
    EXPECT_EQ(message->reserved_range_count(), 0) << name;
  }
  // EmptyMessage has no block in the table, so the loop above does not reach it. It must stay
  // without fields, since a declared field would be parsed into that member and leave the
  // unknown-field set.
  const Descriptor* empty = Pool().FindMessageTypeByName("vantra.quor.impl.EmptyMessage");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->field_count(), 0);
}

// ---------------------------------------------------------------------------
// Enums, one line each: enum, then value=number pairs in order; a value marked
// with a trailing '!' carries deprecated = true.

const char* const kEnums[] = {
    "vantra.quor.FieldType QUOR_FIELD_TYPE_UNKNOWN=0 QUOR_FIELD_TYPE_DOUBLE=1 "
    "QUOR_FIELD_TYPE_FLOAT=2 QUOR_FIELD_TYPE_INT64=3 QUOR_FIELD_TYPE_UINT64=4 "
    "QUOR_FIELD_TYPE_INT32=5 QUOR_FIELD_TYPE_FIXED64=6 QUOR_FIELD_TYPE_FIXED32=7 "
    "QUOR_FIELD_TYPE_BOOL=8 QUOR_FIELD_TYPE_STRING=9 QUOR_FIELD_TYPE_GROUP=10 "
    "QUOR_FIELD_TYPE_MESSAGE=11 QUOR_FIELD_TYPE_BYTES=12 QUOR_FIELD_TYPE_UINT32=13 "
    "QUOR_FIELD_TYPE_ENUM=14 QUOR_FIELD_TYPE_SFIXED32=15 QUOR_FIELD_TYPE_SFIXED64=16 "
    "QUOR_FIELD_TYPE_SINT32=17 QUOR_FIELD_TYPE_SINT64=18 QUOR_FIELD_TYPE_REPEATED=1001 "
    "QUOR_FIELD_TYPE_NIL=1002",
    "vantra.quor.VariableType QUOR_VARIABLE_TYPE_UNKNOWN=0 QUOR_VARIABLE_TYPE_INPUT=1 "
    "QUOR_VARIABLE_TYPE_OUTPUT=2 QUOR_VARIABLE_TYPE_SCOPED=3 QUOR_VARIABLE_TYPE_GLOBAL=4",
    "vantra.quor.BinaryOpType QUOR_BINARY_OP_TYPE_UNKNOWN=0 QUOR_BINARY_OP_TYPE_EQUAL=1 "
    "QUOR_BINARY_OP_TYPE_LOGICAL_AND=2! QUOR_BINARY_OP_TYPE_LOGICAL_OR=3! "
    "QUOR_BINARY_OP_TYPE_LESS_THAN=4 QUOR_BINARY_OP_TYPE_LESS_EQ=5 "
    "QUOR_BINARY_OP_TYPE_GREATER_THAN=6 QUOR_BINARY_OP_TYPE_GREATER_EQ=7",
    "vantra.quor.UnaryOpType QUOR_UNARY_OP_TYPE_UNKNOWN=0 QUOR_UNARY_OP_TYPE_LOGICAL_NOT=1 "
    "QUOR_UNARY_OP_TYPE_COUNT=2 QUOR_UNARY_OP_TYPE_SIZE=3 QUOR_UNARY_OP_TYPE_BYTES=4 "
    "QUOR_UNARY_OP_TYPE_TO_FLOAT=5 QUOR_UNARY_OP_TYPE_TO_DOUBLE=6 QUOR_UNARY_OP_TYPE_TO_INT32=7 "
    "QUOR_UNARY_OP_TYPE_TO_UINT32=8 QUOR_UNARY_OP_TYPE_TO_INT64=9 QUOR_UNARY_OP_TYPE_TO_UINT64=10",
    "vantra.quor.NAryOpType QUOR_NARY_OP_TYPE_UNKNOWN=0 QUOR_NARY_OP_TYPE_FLATTEN=1 "
    "QUOR_NARY_OP_TYPE_LOGICAL_AND=2 QUOR_NARY_OP_TYPE_LOGICAL_OR=3 QUOR_NARY_OP_TYPE_MATH=4 "
    "QUOR_NARY_OP_TYPE_SUBSTITUTE=5",
};

// Rebuilds each table line from the enum's descriptor and compares the two as text, so names,
// numbers, order and deprecation marks are checked together.
TEST(QuorSchemaEnums, HaveExactlyTheListedValues) {
  for (const char* line : kEnums) {
    // Only the first word is used, as the name to look up; the rest of the line is compared as a
    // whole at the end.
    std::vector<std::string> words = Words(line);
    const EnumDescriptor* enum_type = Pool().FindEnumTypeByName(words[0]);
    // A wrong name in the table stops the test here, before the null pointer is used.
    ASSERT_NE(enum_type, nullptr) << words[0];
    // Starts with the full name because the table line does, then grows by one " NAME=number" for
    // each value.
    std::string described = enum_type->full_name();
    for (int i = 0; i < enum_type->value_count(); ++i) {
      // Values are visited in the order of their declaration, which need not be that of their
      // numbers, so moving one in the schema fails too.
      const auto& value = *enum_type->value(i);
      described += " " + value.name() + "=" + std::to_string(value.number());
      // An unset option reads as false, so only values marked deprecated in the schema get the
      // '!'.
      if (value.options().deprecated()) described += "!";
    }
    // One side is a std::string, so this compares characters and not pointers. The table must use
    // single blanks, as the built text does.
    EXPECT_EQ(described, line);
  }
}

// ---------------------------------------------------------------------------
// Wire behaviours.

TEST(QuorSchemaWire, UnknownEnumNumberIsKeptAndWrittenAfterKnownFields) {
  // field_type 19, then 1000, each followed by type_id 7.
  for (const std::string& wire :
       {Bytes({0x10, 0x13, 0x08, 0x07}), Bytes({0x10, 0xE8, 0x07, 0x08, 0x07})}) {
    // Tag 10 is field 2 as a varint, since 2 * 8 + 0 = 16. The bytes E8 07 decode to 0x68 + 7 *
    // 128 = 1000, which lies in the gap between the declared 18 and 1001.
    Type type;
    // An undeclared enum number is no parse error in proto2; the value is set aside and parsing
    // goes on to type_id.
    ASSERT_TRUE(type.ParseFromString(wire));
    // The field counts as unset, so a caller cannot tell this case from a missing field without
    // looking at the unknown fields.
    EXPECT_FALSE(type.has_field_type());
    // An unset enum field reads as the first declared value, here the one numbered 0.
    EXPECT_EQ(type.field_type(), QUOR_FIELD_TYPE_UNKNOWN);
    EXPECT_EQ(type.type_id(), 7);
    // Must hold before field(0) is read on the next line.
    ASSERT_EQ(type.unknown_fields().field_count(), 1);
    EXPECT_EQ(type.unknown_fields().field(0).number(), 2);
    // type_id (field 1) first, then the unknown varint field 2.
    std::string expected = Bytes({0x08, 0x07}) + wire.substr(0, wire.size() - 2);
    // Cutting the last two bytes off the input leaves the enum field alone, so the first case
    // expects 08 07 10 13. Reading and writing back thus changes the order of the bytes but loses
    // none.
    EXPECT_EQ(type.SerializeAsString(), expected);
  }

  BinaryOpValue op;  // operator 8 is not declared
  // After the operator come two empty messages, a_value (12 00) and b_value (1A 00), so known
  // fields follow the unknown one in the input.
  ASSERT_TRUE(op.ParseFromString(Bytes({0x08, 0x08, 0x12, 0x00, 0x1A, 0x00})));
  EXPECT_EQ(op.binary_op_type(), QUOR_BINARY_OP_TYPE_UNKNOWN);
  // The operator moves from the front to the end, so a byte comparison with the input would fail
  // although the content is the same.
  EXPECT_EQ(op.SerializeAsString(), Bytes({0x12, 0x00, 0x1A, 0x00, 0x08, 0x08}));
}

TEST(QuorSchemaWire, LastOneofMemberWinsAndTheSameMemberMerges) {
  // Value: constant_value (6) then binary_op_value (9): the latter stays.
  Value value;
  // Reads as type_id 1, then field 6 with two bytes holding an empty `value`, then field 9 with
  // two bytes holding operator 1.
  ASSERT_TRUE(value.ParseFromString(Bytes({0x08, 0x01, 0x32, 0x02, 0x0A, 0x00, 0x4A, 0x02, 0x08, 0x01})));
  EXPECT_EQ(value.value_case(), Value::kBinaryOpValue);
  EXPECT_EQ(value.binary_op_value().binary_op_type(), QUOR_BINARY_OP_TYPE_EQUAL);
  // The replaced constant_value leaves no trace; unlike an undeclared field, it is not kept among
  // the unknown fields.
  EXPECT_EQ(value.SerializeAsString(), Bytes({0x08, 0x01, 0x4A, 0x02, 0x08, 0x01}));

  // Type: message_type_info twice merges (name, then a field); then enum info wins.
  Type type;
  // Field 3 comes twice, first with name "M" and then with one empty entry of `fields`. Both
  // survive, because the second occurrence merges into the same oneof member and does not replace
  // it.
  ASSERT_TRUE(type.ParseFromString(Bytes({0x1A, 0x03, 0x12, 0x01, 'M', 0x1A, 0x02, 0x0A, 0x00})));
  // The accessors below would return default instances for a member that is not set, so the case
  // is asserted first.
  ASSERT_EQ(type.info_case(), Type::kMessageTypeInfo);
  EXPECT_EQ(type.message_type_info().name(), "M");
  EXPECT_EQ(type.message_type_info().fields_size(), 1);
  // MergeFromString adds to the message as it stands. ParseFromString would clear it first, and
  // the switch from one member to another would go untested.
  ASSERT_TRUE(type.MergeFromString(Bytes({0x2A, 0x03, 0x12, 0x01, 'E'})));
  EXPECT_EQ(type.info_case(), Type::kEnumTypeInfo);
  EXPECT_EQ(type.enum_type_info().name(), "E");

  // An RValue keeps the later of two kinds; fields 16 to 20 take two-byte tags.
  ast::RValue r_value;
  // Field 16 with wire type 2 has the tag value 16 * 8 + 2 = 130, which needs two varint bytes, 82
  // 01. In the same way 98 01 is 19 * 8 = 152, type_id, with the value 5.
  ASSERT_TRUE(r_value.ParseFromString(Bytes({0x0A, 0x00, 0x82, 0x01, 0x00, 0x98, 0x01, 0x05})));
  // The boolean_literal that came first (0A 00) is dropped, though both members are empty
  // messages: being present is enough to take the oneof.
  EXPECT_EQ(r_value.value_case(), ast::RValue::kQuorNaryOpValue);
  // Calling the mutable accessor makes the field present even with nothing set in it, so it is
  // written as A2 01 00, a two-byte tag and length zero.
  r_value.mutable_location();
  EXPECT_EQ(r_value.SerializeAsString(),
            Bytes({0x82, 0x01, 0x00, 0x98, 0x01, 0x05, 0xA2, 0x01, 0x00}));

  // A Step keeps field 4 beside its oneof member.
  Step step;
  // Set first on purpose: were the cast field part of the oneof, setting it next would clear this
  // one.
  step.set_field_tag(3);
  step.set_cast_bytes_as_message_type_id(9);
  Step parsed;
  // Goes through the wire into a fresh message, so both fields have to survive writing as well as
  // setting.
  ASSERT_TRUE(parsed.ParseFromString(step.SerializeAsString()));
  // In the ast schema the matching cast field of QuorStep is a member of the oneof, so the two
  // messages behave differently here.
  EXPECT_EQ(parsed.step_case(), Step::kFieldTag);
  EXPECT_EQ(parsed.cast_bytes_as_message_type_id(), 9);
}

// Code that measures or decodes int32 fields has to allow for the full 64-bit form, as a negative
// number is sign-extended before it is written.
TEST(QuorSchemaWire, NegativeInt32IsATenByteVarint) {
  Type type;
  type.set_type_id(-1);
  // 64 one bits split into groups of seven give nine bytes FF, carrying 63 bits, and a last byte
  // 01 with the remaining one.
  EXPECT_EQ(type.SerializeAsString(),
            Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
  impl::Int32Value wrapper;
  wrapper.add_value(-2);
  // One tag byte and ten value bytes make 11. A packed field would need a length byte too and come
  // to 12.
  EXPECT_EQ(wrapper.SerializeAsString().size(), 11u);
}

// Both encodings of a repeated number must read alike, while the output takes a single form
// whatever the input was.
TEST(QuorSchemaWire, WrappersWriteUnpackedAndAcceptPackedInput) {
  // The first sample repeats tag 08 before each value. The second has one tag 0A, the length 2 and
  // then both values.
  for (const std::string& wire : {Bytes({0x08, 0x05, 0x08, 0x09}), Bytes({0x0A, 0x02, 0x05, 0x09})}) {
    impl::Int32Value wrapper;
    ASSERT_TRUE(wrapper.ParseFromString(wire));
    // Guards the indexed reads below, which need two entries.
    ASSERT_EQ(wrapper.value_size(), 2);
    EXPECT_EQ(wrapper.value(0), 5);
    EXPECT_EQ(wrapper.value(1), 9);
    // For the packed sample the output differs from the input bytes, so the form of the input is
    // not remembered.
    EXPECT_EQ(wrapper.SerializeAsString(), Bytes({0x08, 0x05, 0x08, 0x09}));
  }
  // The same three bytes are read under two schemas below, as nothing on the wire tells a string
  // from a packed run.
  const std::string letter_a = Bytes({0x0A, 0x01, 0x41});
  impl::StringValue text;
  ASSERT_TRUE(text.ParseFromString(letter_a));
  ASSERT_EQ(text.value_size(), 1);
  EXPECT_EQ(text.value(0), "A");
  impl::Int32Value packed;
  // As int32 the payload is a packed run with the single varint 41, which is 65. ReadScalar
  // depends on the same choice by type.
  ASSERT_TRUE(packed.ParseFromString(letter_a));
  ASSERT_EQ(packed.value_size(), 1);
  EXPECT_EQ(packed.value(0), 65);

  impl::FloatValue floats;
  floats.add_value(1.0f);
  // Tag 0D is field 1 with wire type 5, four bytes; 1.0f is 0x3F800000, written lowest byte first.
  EXPECT_EQ(floats.SerializeAsString(), Bytes({0x0D, 0x00, 0x00, 0x80, 0x3F}));
  impl::DoubleValue doubles;
  doubles.add_value(1.0);
  // Tag 09 is field 1 with wire type 1, eight bytes. A packed field would start with 0A, so the
  // first byte settles the form.
  EXPECT_EQ(doubles.SerializeAsString()[0], '\x09');

  impl::BoolValue other_field;  // a length-delimited field 2 is not `value`
  // Tag 12 is field 2 with wire type 2; its payload 01 would be a valid packed bool if the field
  // number were 1.
  ASSERT_TRUE(other_field.ParseFromString(Bytes({0x12, 0x01, 0x01})));
  EXPECT_EQ(other_field.value_size(), 0);
  // The field is kept and not dropped, so it would be written back on serialization.
  EXPECT_EQ(other_field.unknown_fields().field_count(), 1);
}

// The engine's holders depend on this: a message without declared fields passes any well-formed
// field through with its number, wire type, data and place in the order.
TEST(QuorSchemaWire, EmptyMessageKeepsEveryFieldAsUnknown) {
  const std::string wire = Bytes({0x08, 0x05, 0x10, 0x07});
  impl::EmptyMessage holder;
  ASSERT_TRUE(holder.ParseFromString(wire));
  // Both fields are read by index below, so the count has to be right first.
  ASSERT_EQ(holder.unknown_fields().field_count(), 2);
  EXPECT_EQ(holder.unknown_fields().field(0).number(), 1);
  EXPECT_EQ(holder.unknown_fields().field(0).type(), UnknownField::TYPE_VARINT);
  // Unknown varints are held as unsigned 64-bit numbers without a declared type, hence the
  // unsigned literal.
  EXPECT_EQ(holder.unknown_fields().field(0).varint(), 5u);
  EXPECT_EQ(holder.unknown_fields().field(1).number(), 2);
  EXPECT_EQ(holder.unknown_fields().field(1).varint(), 7u);
  // Unknown fields are written in the order in which they are stored, so the output equals the
  // input here.
  EXPECT_EQ(holder.SerializeAsString(), wire);

  impl::EmptyMessage merged;
  // Starts with field 3, a higher number than those merged in, so that sorting by number would
  // show in the result.
  ASSERT_TRUE(merged.ParseFromString(Bytes({0x18, 0x03})));
  // Appends the other holder's fields behind the existing ones; numbers are neither sorted nor
  // matched up.
  merged.MergeFrom(holder);
  EXPECT_EQ(merged.SerializeAsString(), Bytes({0x18, 0x03, 0x08, 0x05, 0x10, 0x07}));

  impl::EmptyMessage empty;
  // Zero bytes are a valid message, so the parse succeeds and gives a holder with no fields.
  ASSERT_TRUE(empty.ParseFromString(""));
  EXPECT_EQ(empty.unknown_fields().field_count(), 0);
  EXPECT_EQ(empty.SerializeAsString(), "");
}

// Empty input, fields set to their defaults, and repeated occurrences of a singular message are
// cases where the bytes are easily misjudged.
TEST(QuorSchemaWire, EmptyTransformAndStatusSerializations) {
  Transform transform;
  ASSERT_TRUE(transform.ParseFromString(""));
  EXPECT_EQ(transform.types_size(), 0);
  // Empty repeated fields write nothing at all, so an empty transform and an empty input are the
  // same bytes.
  EXPECT_EQ(transform.SerializeAsString(), "");

  api::Status status;
  // Setting a proto2 field marks it present even when the value equals the default. Both fields
  // are therefore written, as 08 00 and 12 00, and a reader can tell a code of 0 from no code.
  status.set_error_code(0);
  status.set_error_message("");
  EXPECT_EQ(status.SerializeAsString(), Bytes({0x08, 0x00, 0x12, 0x00}));

  // A field 1 sent to EnumTypeInfo is kept and written back after `name`.
  EnumTypeInfo info;
  // EnumTypeInfo declares only field 2, so the leading 08 01 is unknown to it.
  ASSERT_TRUE(info.ParseFromString(Bytes({0x08, 0x01, 0x12, 0x01, 'E'})));
  // Known fields are written first and unknown ones after them, so the input order 1, 2 comes back
  // as 2, 1.
  EXPECT_EQ(info.SerializeAsString(), Bytes({0x12, 0x01, 'E', 0x08, 0x01}));

  // Two occurrences of the single QuorSteps message merge their steps.
  ast::QuorVariableValue variable;
  // Each 12 02 0A 00 is field 2 holding one empty step. Merging a repeated field appends, so the
  // two occurrences give two steps where replacing would give one.
  ASSERT_TRUE(variable.ParseFromString(Bytes({0x12, 0x02, 0x0A, 0x00, 0x12, 0x02, 0x0A, 0x00})));
  EXPECT_EQ(variable.steps().steps_size(), 2);
}

}  // namespace
}  // namespace vantra::quor
