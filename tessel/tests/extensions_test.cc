// The 39 extensions of the UI schema: each parses from its wire bytes into its
// base, shows through reflection and its identifier, and serializes back byte for
// byte; the generated pool lists each base's extensions.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "tessel/proto/commands/delayed_command.pb.h"
#include "tessel/proto/commands/dynamic_entities_command.pb.h"
#include "tessel/proto/commands/optimistic_update_command.pb.h"
#include "tessel/proto/commands/parallel_command.pb.h"
#include "tessel/proto/commands/serial_command.pb.h"
#include "tessel/proto/commands/set_entity_command.pb.h"
#include "tessel/proto/commands/transform_entity_command.pb.h"
#include "tessel/proto/commands/update_entity_command.pb.h"
#include "tessel/proto/contrib/types/scrollable_container_type.pb.h"
#include "tessel/proto/device/environment_entities_config.pb.h"
#include "tessel/proto/properties/accessibility_properties.pb.h"
#include "tessel/proto/properties/command_properties.pb.h"
#include "tessel/proto/properties/identifier_properties.pb.h"
#include "tessel/proto/properties/layout_properties.pb.h"
#include "tessel/proto/properties/style/background_color.pb.h"
#include "tessel/proto/properties/style_properties.pb.h"
#include "tessel/proto/shared/image/image_processors/border_image_processor.pb.h"
#include "tessel/proto/templates/decorated_template_config.pb.h"
#include "tessel/proto/templates/java_script_template_config.pb.h"
#include "tessel/proto/templates/native_template_config.pb.h"
#include "tessel/proto/templates/quor_template_config.pb.h"
#include "tessel/proto/templates/uri_decorator_config.pb.h"
#include "tessel/proto/templates/uri_template_config.pb.h"
#include "tessel/proto/templates/vyl_decorator_config.pb.h"
#include "tessel/proto/types/animated_vector_type.pb.h"
#include "tessel/proto/types/cell_type.pb.h"
#include "tessel/proto/types/collection_type.pb.h"
#include "tessel/proto/types/component_type.pb.h"
#include "tessel/proto/types/container_type.pb.h"
#include "tessel/proto/types/editable_text_type.pb.h"
#include "tessel/proto/types/expandable_text_type.pb.h"
#include "tessel/proto/types/image_type.pb.h"
#include "tessel/proto/types/text_type.pb.h"
#include "tessel/tests/schema_test_util.h"
#include "tessel/tests/wire.h"

namespace vantra::tessel {
namespace {

using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using tessel_test::LengthField;
using tessel_test::NewMessage;
using tessel_test::VarintField;

// One row of the table. The number and names are literals, checked against two other views of the
// same extension: the descriptor found by name in the generated pool, and the C++ identifier
// reached through VIA.
struct ExtensionCase {
  // Full proto name of the extended base, used both to create a message of that type and to check
  // the descriptor's containing type.
  const char* extendee;
  int number;
  // Proto name with the declaring message as its scope: "vantra.tessel.TextType.text_type" is
  // text_type declared inside TextType.
  const char* full_name;
  // Whether the generated identifier of the extension sees it on the parsed base.
  std::function<bool(const Message&)> has_by_identifier;
  int identifier_number;
};

// Expands to two initializers, the lambda and the number, which fill the last two members of
// ExtensionCase. It must therefore stay last in a row, and those members must keep their place and
// order. The static_cast checks nothing at run time, so Base has to be the C++ class of the row's
// extendee. HasExtension takes identifiers of its own class, so a Declarer that extends another
// base does not compile.
#define VIA(Base, Declarer, identifier)                                        \
  [](const Message& base) {                                                    \
    return static_cast<const Base&>(base).HasExtension(Declarer::identifier);  \
  },                                                                           \
      Declarer::identifier.number()

// The tests below take their rows from here. A new extension of a listed base needs a row, its
// header among the includes for VIA to compile, and a higher count for that base in
// expected_counts.
const std::vector<ExtensionCase>& AllExtensions() {
  // Built on the first call and never deleted, so no destructor runs at exit. Row order does not
  // matter, as the tests look at one row at a time. A nested message is spelled in two ways: the
  // proto name has a dot (StyleProperties.StylePropertiesExtensions) where the C++ class has an
  // underscore.
  static const auto* cases = new std::vector<ExtensionCase>{
      {"vantra.tessel.Type", 158796380, "vantra.tessel.TextType.text_type", VIA(Type, TextType, text_type)},
      {"vantra.tessel.Type", 158796345, "vantra.tessel.ImageType.image_type", VIA(Type, ImageType, image_type)},
      {"vantra.tessel.Type", 193805739, "vantra.tessel.ExpandableTextType.expandable_text_type",
       VIA(Type, ExpandableTextType, expandable_text_type)},
      {"vantra.tessel.Type", 191923252, "vantra.tessel.EditableTextType.editable_text_type",
       VIA(Type, EditableTextType, editable_text_type)},
      {"vantra.tessel.SenderState", 194116769,
       "vantra.tessel.EditableTextSenderState.editable_text_sender_state",
       VIA(SenderState, EditableTextSenderState, editable_text_sender_state)},
      {"vantra.tessel.Type", 158796327, "vantra.tessel.ContainerType.container_type",
       VIA(Type, ContainerType, container_type)},
      {"vantra.tessel.Type", 168777401, "vantra.tessel.ComponentType.component_type",
       VIA(Type, ComponentType, component_type)},
      {"vantra.tessel.Model", 188495463, "vantra.tessel.Struct.struct_model", VIA(Model, Struct, struct_model)},
      {"vantra.tessel.EntitiesConfig", 188490103, "vantra.tessel.LocalEntitiesConfig.local_entities_config",
       VIA(EntitiesConfig, LocalEntitiesConfig, local_entities_config)},
      {"vantra.tessel.Type", 158796298, "vantra.tessel.CollectionType.collection_type",
       VIA(Type, CollectionType, collection_type)},
      {"vantra.tessel.SenderState", 198239242, "vantra.tessel.CollectionSenderState.collection_sender_state",
       VIA(SenderState, CollectionSenderState, collection_sender_state)},
      {"vantra.tessel.Type", 160982084, "vantra.tessel.CellType.cell_type", VIA(Type, CellType, cell_type)},
      {"vantra.tessel.Type", 192475008, "vantra.tessel.AnimatedVectorType.animated_vector_type",
       VIA(Type, AnimatedVectorType, animated_vector_type)},
      {"vantra.tessel.SenderState", 196573526,
       "vantra.tessel.AnimatedVectorSenderState.animated_vector_sender_state",
       VIA(SenderState, AnimatedVectorSenderState, animated_vector_sender_state)},
      {"vantra.tessel.TemplateConfig", 172035250, "vantra.tessel.UriTemplateConfig.uri_template_config",
       VIA(TemplateConfig, UriTemplateConfig, uri_template_config)},
      {"vantra.tessel.DecoratorConfig", 184875430, "vantra.tessel.UriDecoratorConfig.uri_decorator_config",
       VIA(DecoratorConfig, UriDecoratorConfig, uri_decorator_config)},
      {"vantra.tessel.TemplateConfig", 204237873,
       "vantra.tessel.NativeTemplateConfig.native_template_config",
       VIA(TemplateConfig, NativeTemplateConfig, native_template_config)},
      {"vantra.tessel.TemplateConfig", 170866912,
       "vantra.tessel.JavaScriptTemplateConfig.java_script_template_config",
       VIA(TemplateConfig, JavaScriptTemplateConfig, java_script_template_config)},
      {"vantra.tessel.DecoratorConfig", 184875393, "vantra.tessel.VylDecoratorConfig.vyl_decorator_config",
       VIA(DecoratorConfig, VylDecoratorConfig, vyl_decorator_config)},
      {"vantra.tessel.TemplateConfig", 169768054, "vantra.tessel.QuorTemplateConfig.quor_template_config",
       VIA(TemplateConfig, QuorTemplateConfig, quor_template_config)},
      {"vantra.tessel.TemplateConfig", 184872809,
       "vantra.tessel.DecoratedTemplateConfig.decorated_template_config",
       VIA(TemplateConfig, DecoratedTemplateConfig, decorated_template_config)},
      {"vantra.tessel.ImageProcessor", 154604025,
       "vantra.tessel.BorderImageProcessor.border_image_processor",
       VIA(ImageProcessor, BorderImageProcessor, border_image_processor)},
      {"vantra.tessel.Properties", 168774549, "vantra.tessel.StyleProperties.style_properties",
       VIA(Properties, StyleProperties, style_properties)},
      {"vantra.tessel.Properties", 168772996, "vantra.tessel.LayoutProperties.layout_properties",
       VIA(Properties, LayoutProperties, layout_properties)},
      {"vantra.tessel.Properties", 183314536, "vantra.tessel.IdentifierProperties.identifier_properties",
       VIA(Properties, IdentifierProperties, identifier_properties)},
      {"vantra.tessel.Properties", 168774585, "vantra.tessel.CommandProperties.command_properties",
       VIA(Properties, CommandProperties, command_properties)},
      {"vantra.tessel.Properties", 168774763,
       "vantra.tessel.AccessibilityProperties.accessibility_properties",
       VIA(Properties, AccessibilityProperties, accessibility_properties)},
      {"vantra.tessel.StyleProperties.StylePropertiesExtensions", 189078944,
       "vantra.tessel.BackgroundColor.background_color",
       VIA(StyleProperties_StylePropertiesExtensions, BackgroundColor, background_color)},
      {"vantra.tessel.EntitiesConfig", 212323971,
       "vantra.tessel.EnvironmentEntitiesConfig.environment_entities_config",
       VIA(EntitiesConfig, EnvironmentEntitiesConfig, environment_entities_config)},
      {"vantra.tessel.Type", 197633010, "vantra.tessel.ScrollableContainerType.scrollable_container_type",
       VIA(Type, ScrollableContainerType, scrollable_container_type)},
      {"vantra.tessel.SenderState", 193804845, "vantra.tessel.ScrollSenderState.scroll_sender_state",
       VIA(SenderState, ScrollSenderState, scroll_sender_state)},
      {"vantra.tessel.Command", 170382760, "vantra.tessel.UpdateEntityCommand.update_entity_command",
       VIA(Command, UpdateEntityCommand, update_entity_command)},
      {"vantra.tessel.Command", 194114827, "vantra.tessel.TransformEntityCommand.transform_entity_command",
       VIA(Command, TransformEntityCommand, transform_entity_command)},
      {"vantra.tessel.Command", 170382720, "vantra.tessel.SetEntityCommand.set_entity_command",
       VIA(Command, SetEntityCommand, set_entity_command)},
      {"vantra.tessel.Command", 170382688, "vantra.tessel.SerialCommand.serial_command",
       VIA(Command, SerialCommand, serial_command)},
      {"vantra.tessel.Command", 170382656, "vantra.tessel.ParallelCommand.parallel_command",
       VIA(Command, ParallelCommand, parallel_command)},
      {"vantra.tessel.Command", 170382629, "vantra.tessel.OptimisticUpdateCommand.optimistic_update_command",
       VIA(Command, OptimisticUpdateCommand, optimistic_update_command)},
      {"vantra.tessel.Command", 206181248, "vantra.tessel.DynamicEntitiesCommand.dynamic_entities_command",
       VIA(Command, DynamicEntitiesCommand, dynamic_entities_command)},
      {"vantra.tessel.Command", 182590845, "vantra.tessel.DelayedCommand.delayed_command",
       VIA(Command, DelayedCommand, delayed_command)},
  };
  return *cases;
}

#undef VIA

TEST(Extensions, EachIsAnOptionalMessageExtensionOfTheMessageThatDeclaresIt) {
  for (const ExtensionCase& c : AllExtensions()) {
    // Adds the extension's name to a failure message. A failing ASSERT returns from the whole
    // test, so the rows after it go unchecked.
    SCOPED_TRACE(c.full_name);
    // The generated pool holds the schema compiled into the binary. A name it does not know gives
    // null, so the assertion has to come before the descriptor is used.
    const FieldDescriptor* extension =
        DescriptorPool::generated_pool()->FindExtensionByName(c.full_name);
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->number(), c.number);
    EXPECT_EQ(c.identifier_number, c.number);
    // For an extension the containing type is the message being extended, not the one it is
    // declared in: for TextType.text_type it is Type.
    EXPECT_EQ(extension->containing_type()->full_name(), c.extendee);
    EXPECT_EQ(extension->label(), FieldDescriptor::LABEL_OPTIONAL);
    // An assertion and not an expectation, because message_type() below has a descriptor to return
    // just for message fields.
    ASSERT_EQ(extension->type(), FieldDescriptor::TYPE_MESSAGE);
    // The scope is null for an extension declared at file level, so this also requires a
    // declaration inside a message.
    ASSERT_NE(extension->extension_scope(), nullptr);
    // The payload type is the declaring message itself: text_type, declared in TextType, carries a
    // TextType. Comparing pointers is enough, because a pool holds one descriptor per type.
    EXPECT_EQ(extension->message_type(), extension->extension_scope());
  }
}

TEST(Extensions, EachParsesIntoItsBaseAndSerializesBackByteForByte) {
  // The payload carries a field unknown to every kind, so the round trip also
  // shows that the extension message keeps what it does not know.
  const std::string payload = VarintField(500, 7);
  for (const ExtensionCase& c : AllExtensions()) {
    SCOPED_TRACE(c.full_name);
    // A fresh base for each row, made from its name and owned here, so nothing parsed for an
    // earlier row can count in ListFields.
    std::unique_ptr<Message> base = NewMessage(c.extendee);
    ASSERT_NE(base, nullptr);
    // The payload is a0 1f 07: the tag 4000 (500 times 8, wire type 0) in two bytes, then 7. The
    // numbers in the table need five tag bytes, so with one length byte each input is nine bytes
    // long.
    const std::string bytes = LengthField(c.number, payload);
    ASSERT_TRUE(base->ParseFromString(bytes));

    // Field 500 belongs to the inner message and stays there. An entry in the base's own set would
    // mean that the extension number was not recognised; its raw bytes would still round-trip, so
    // the last check alone would not notice.
    EXPECT_TRUE(base->GetReflection()->GetUnknownFields(*base).empty());
    std::vector<const FieldDescriptor*> fields;
    // ListFields reports the fields that are set, extensions included. The size is asserted
    // because fields[0] is read next.
    base->GetReflection()->ListFields(*base, &fields);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->full_name(), c.full_name);
    EXPECT_TRUE(c.has_by_identifier(*base));
    EXPECT_EQ(base->SerializeAsString(), bytes);
  }
}

TEST(Extensions, GeneratedPoolListsEachBasesExtensions) {
  // Registered extensions per base; the counts add up to 39. CommandProperties is listed with 0
  // because it opens an extension range that no registered extension uses, and the range is still
  // checked.
  const std::map<std::string, size_t> expected_counts = {
      {"vantra.tessel.Type", 10},
      {"vantra.tessel.Properties", 5},
      {"vantra.tessel.Command", 8},
      {"vantra.tessel.SenderState", 4},
      {"vantra.tessel.TemplateConfig", 5},
      {"vantra.tessel.DecoratorConfig", 2},
      {"vantra.tessel.ImageProcessor", 1},
      {"vantra.tessel.Model", 1},
      {"vantra.tessel.EntitiesConfig", 2},
      {"vantra.tessel.StyleProperties.StylePropertiesExtensions", 1},
      {"vantra.tessel.CommandProperties", 0},
  };
  size_t total = 0;
  for (const auto& [base_name, count] : expected_counts) {
    SCOPED_TRACE(base_name);
    const auto* base = DescriptorPool::generated_pool()->FindMessageTypeByName(base_name);
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->extension_range_count(), 1);
    // The start is inclusive and the end exclusive, so the usable numbers run from 1000 up to and
    // including kMaxNumber. A field numbered below 1000 can therefore not be an extension of these
    // bases.
    EXPECT_EQ(base->extension_range(0)->start, 1000);
    EXPECT_EQ(base->extension_range(0)->end, FieldDescriptor::kMaxNumber + 1);
    // Declared inside the loop because FindAllExtensions appends to the vector; one kept across
    // bases would count the earlier results again.
    std::vector<const FieldDescriptor*> extensions;
    DescriptorPool::generated_pool()->FindAllExtensions(base, &extensions);
    EXPECT_EQ(extensions.size(), count);
    total += extensions.size();
  }
  // Ties the pool to the table: an extension of a listed base that has no row makes the total
  // larger than the number of rows. A base absent from the map is not counted, so a new base needs
  // an entry there too.
  EXPECT_EQ(total, AllExtensions().size());
}

}  // namespace
}  // namespace vantra::tessel
