/*
 * Checks the walk that PBTreeVisitor makes over an Element: which delegate hooks it calls, in what
 * order, and what it does when one fails. Each test parses an Element from protobuf text format,
 * walks it once with a fresh RecordingDelegate, then compares the returned Status and usually the
 * delegate's recorded words. Table-driven suites cover successful walks, bases that hold no
 * extension, and hooks that fail on purpose; one plain test covers an unknown type extension. The
 * delegate's trace is the only state that builds up during a walk, so a delegate must not be
 * reused for a second one.
 */
#include "tessel/pb_to_fb/pb_tree_visitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "google/protobuf/text_format.h"
#include "tessel/pb_to_fb/tests/test_extensions.pb.h"

namespace vantra::tessel {
namespace {

using quor::Status;

// Records every hook as one word ("+X" before, "-X" after) and fails the hook
// whose word is `fail_at` with kHookFailure.
constexpr int kHookFailure = 4242;

// The class copies what it needs out of its arguments into strings and keeps no reference to a
// visited message. That matters because the tests pass a temporary Element that is gone once the
// statement calling Visit ends. Every hook goes through Record, so a hook added here takes part in
// both tracing and failure injection without more work.
class RecordingDelegate : public PBTreeVisitorDelegate {
 public:
  explicit RecordingDelegate(std::string fail_at = "") : fail_at_(std::move(fail_at)) {}

  // Joins with exactly one space and adds none at the ends. Expected traces built from pieces must
  // therefore supply the space at each seam themselves, which is why many fragments in the tables
  // end or begin with one.
  std::string Trace() const { return absl::StrJoin(trace_, " "); }

// Defines both hooks for one message type and uses the stringized macro argument as the word, so
// RECORD_MESSAGE(TextType) yields "+TextType" and "-TextType". The message's content is ignored:
// two messages of the same type look alike in a trace.
#define RECORD_MESSAGE(Message)                                             \
  Status PreVisit(const Message&) override { return Record("+" #Message); } \
  Status PostVisit(const Message&) override { return Record("-" #Message); }
// Item selects the overload through List<Item>, while Name is only the label in the trace. The
// size is part of both words, so two children give "+ElementList[2]" and "-ElementList[2]", and an
// empty list that is still reported shows up as "[0]".
#define RECORD_LIST(Name, Item)                                   \
  Status PreVisit(const List<Item>& list) override {              \
    return Record(absl::StrCat("+" #Name "[", list.size(), "]")); \
  }                                                               \
  Status PostVisit(const List<Item>& list) override {             \
    return Record(absl::StrCat("-" #Name "[", list.size(), "]")); \
  }

  // Each entry expands to overrides, so the build breaks here if the base class stops declaring a
  // hook for that type or changes its signature. A renamed entry also changes the words, and the
  // expected traces must change with it.
  RECORD_MESSAGE(AccessibilityProperties)
  RECORD_MESSAGE(AnimatedVectorFrameState)
  RECORD_MESSAGE(AnimatedVectorProgressState)
  RECORD_MESSAGE(AnimatedVectorType)
  RECORD_MESSAGE(AnimatedVectorTypeSource)
  RECORD_MESSAGE(AttributedString)
  RECORD_MESSAGE(BackgroundColor)
  RECORD_MESSAGE(BorderImageProcessor)
  RECORD_MESSAGE(CellType)
  RECORD_MESSAGE(ClientResource)
  RECORD_MESSAGE(CollectionType)
  RECORD_MESSAGE(CollectionTypeSection)
  RECORD_LIST(CollectionTypeSections, CollectionTypeSection)
  RECORD_MESSAGE(Command)
  RECORD_MESSAGE(CommandProperties)
  RECORD_MESSAGE(CommandRun)
  RECORD_LIST(CommandRuns, CommandRun)
  RECORD_LIST(Commands, Command)
  RECORD_MESSAGE(ComponentType)
  RECORD_MESSAGE(ContainerType)
  RECORD_MESSAGE(DecoratedTemplateConfig)
  RECORD_MESSAGE(DelayedCommand)
  RECORD_MESSAGE(Dimension)
  RECORD_MESSAGE(DimensionEdges)
  RECORD_MESSAGE(DynamicEntitiesCommand)
  RECORD_MESSAGE(EditableTextType)
  RECORD_MESSAGE(QuorTemplateConfig)
  RECORD_MESSAGE(Element)
  RECORD_LIST(ElementList, Element)
  RECORD_MESSAGE(EntityMapping)
  RECORD_LIST(EntityMappings, EntityMapping)
  RECORD_MESSAGE(VylDecoratorConfig)
  RECORD_MESSAGE(ExpandableTextType)
  Status PreVisitExtension(int number) override { return Record(absl::StrCat("+Ext", number)); }
  // The base pointer decides the suffix. The expected traces have "(base)" only for extensions the
  // visitor does not know, such as "-Ext1001(base)", while a known one ends plainly, as in
  // "-Ext158796380". The suffix belongs to the word, so a fail_at aimed at an unknown extension
  // has to include it.
  Status PostVisitExtension(int number, const google::protobuf::Message* base) override {
    return Record(absl::StrCat("-Ext", number, base == nullptr ? "" : "(base)"));
  }
  // This hook has no argument to tell lists apart. The same "+ExtList" therefore stands for
  // property groups, style extensions, decorator configs and repeated commands, and only the
  // neighbouring words show which one is meant.
  Status PreVisitExtensionList() override { return Record("+ExtList"); }
  // The count is known only at the end, so it appears in the closing word alone. It is put in
  // parentheses, whereas list sizes use brackets: the traces contain "-ExtList(2) -Commands[2]"
  // side by side.
  Status PostVisitExtensionList(int count) override {
    return Record(absl::StrCat("-ExtList(", count, ")"));
  }
  RECORD_MESSAGE(IdentifierProperties)
  RECORD_MESSAGE(Image)
  RECORD_MESSAGE(ImageSource)
  RECORD_LIST(ImageSources, ImageSource)
  RECORD_MESSAGE(ImageType)
  RECORD_MESSAGE(JavaScriptTemplateConfig)
  RECORD_MESSAGE(LayoutProperties)
  RECORD_MESSAGE(LocalEntitiesConfig)
  RECORD_MESSAGE(LocalEntityMapping)
  RECORD_LIST(LocalEntityMappings, LocalEntityMapping)
  RECORD_MESSAGE(ListValue)
  RECORD_MESSAGE(NativeTemplateConfig)
  RECORD_MESSAGE(OptimisticUpdateCommand)
  RECORD_MESSAGE(ParallelCommand)
  RECORD_MESSAGE(Point)
  RECORD_MESSAGE(Properties)
  RECORD_MESSAGE(RectCorners)
  RECORD_MESSAGE(ScrollableContainerType)
  RECORD_MESSAGE(SerialCommand)
  RECORD_MESSAGE(SetEntityCommand)
  RECORD_MESSAGE(Size)
  RECORD_MESSAGE(StoreConfig)
  Status PreVisit(const Struct&, bool is_model) override {
    // Struct serves both as a component's model and as the struct_value inside a Value, so the
    // type name alone would be ambiguous. In ComponentWithModelAndStore the outer one is recorded
    // as "+Model" and the nested one as "+Struct".
    return Record(is_model ? "+Model" : "+Struct");
  }
  Status PostVisit(const Struct&, bool is_model) override {
    return Record(is_model ? "-Model" : "-Struct");
  }
  RECORD_MESSAGE(StyleProperties)
  RECORD_MESSAGE(StyleRun)
  RECORD_LIST(StyleRuns, StyleRun)
  RECORD_MESSAGE(TextType)
  RECORD_MESSAGE(TransformEntityCommand)
  RECORD_MESSAGE(UpdateEntityCommand)
  RECORD_MESSAGE(UriDecoratorConfig)
  RECORD_MESSAGE(UriTemplateConfig)
  // A Value shows its string, so that tests can see the order of map entries.
  Status PreVisit(const Value& value) override {
    // A string_value of 'x' gives "+Valuex". A Value that holds a list or a struct reads back an
    // empty string here, since that is the protobuf default for an unset string, and so appears as
    // plain "+Value".
    return Record(absl::StrCat("+Value", value.string_value()));
  }
  Status PostVisit(const Value& value) override {
    return Record(absl::StrCat("-Value", value.string_value()));
  }

#undef RECORD_MESSAGE
#undef RECORD_LIST

 private:
  // Appends the word before reporting a failure, so the failing hook is itself in the trace. The
  // failing-hook test depends on this: it looks for the word there and, if the walk stopped,
  // expects it to be the last one.
  Status Record(std::string word) {
    // The comparison has to come before the push_back, because the word is moved from on the next
    // line. It is made on the whole word, and each match fails, not just the first: if two hooks
    // in one walk produce the same word, both return kHookFailure.
    const bool fail = word == fail_at_;
    trace_.push_back(std::move(word));
    return fail ? Status(kHookFailure, "hook failed") : Status();
  }

  std::string fail_at_;
  std::vector<std::string> trace_;
};

// Uses EXPECT_TRUE because the fatal ASSERT macros can only be used in functions returning void.
// Text that does not parse marks the test as failed and prints the text, but the caller still
// walks whatever the parser left in the element. Extensions are written in brackets by full name
// and must be linked into the test for the parser to find them.
Element ParseElement(const std::string& text) {
  Element element;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &element)) << text;
  return element;
}

// The hooks of an element without children, after its own children.
constexpr char kNoChildren[] = "+ElementList[0] -ElementList[0]";

struct TraceCase {
  // Becomes the last part of the test's name through the generator at the end of the table, so it
  // must be unique there and use only characters that googletest accepts in a test name.
  const char* name;
  std::string tree;  // an Element in text format
  // The complete trace, compared as one string, so an extra, missing or swapped word fails the
  // case. A known extension wraps its message, as in "+Ext158796380 +TextType ... -TextType
  // -Ext158796380", while an unknown one has nothing between its two words.
  std::string trace;
  // Handed to the PBTreeVisitor constructor. Protobuf leaves the iteration order of a map
  // undefined, so a case that puts several entries in one map needs true to have a fixed trace.
  // StructInMapOrderOfSortedKeys writes the keys 'b', 'a' and '' and expects the values E, A, B.
  bool sort_keys = false;
};

// The order in which a tree is written does not decide the order of the walk. LeafKinds writes
// child_elements, then properties, then type, yet expects type first, properties next and the
// children last. PropertyGroupsByNumber writes extension 183314536 ahead of 168772996 and expects
// the lower number first.
class VisitorTraceTest : public testing::TestWithParam<TraceCase> {};

TEST_P(VisitorTraceTest, ReportsHooksInOrder) {
  const TraceCase& c = GetParam();
  RecordingDelegate delegate;
  // The parsed Element is a temporary that lives until the end of this full statement, which is
  // long enough for the walk but no longer.
  Status status = PBTreeVisitor(c.sort_keys).Visit(ParseElement(c.tree), &delegate);
  // Code 0 means success. An unknown extension is no error, so the cases that contain one expect 0
  // as well.
  EXPECT_EQ(status.code(), 0) << status.message();
  EXPECT_EQ(delegate.Trace(), c.trace);
}

// Some expectations are easy to break when editing. An element without children still reports an
// empty ElementList. Where a base takes one kind, only the first extension found is visited:
// LeafKinds writes a native and a JavaScript template config and expects just the JavaScript one.
// A model is different, as CountStopsAtUnknownExtension expects both of its extensions. Commands
// in a SerialCommand show their extensions inside "+Commands[2] +ExtList" with no "+Command" of
// their own, unlike a single command such as on_tap. An ExtList count includes unknown extensions,
// hence "-ExtList(3)" in PropertyGroupsByNumber.
INSTANTIATE_TEST_SUITE_P(
    Trees, VisitorTraceTest,
    testing::Values(
        TraceCase{"EmptyElement", "", absl::StrCat("+Element ", kNoChildren, " -Element")},
        TraceCase{"KeyIsNoChild", "key: 'k'", absl::StrCat("+Element ", kNoChildren, " -Element")},
        TraceCase{
            "Children", "child_elements {} child_elements { key: 'b' }",
            absl::StrCat("+Element +ElementList[2] +Element ", kNoChildren, " -Element +Element ",
                         kNoChildren, " -Element -ElementList[2] -Element")},
        TraceCase{"TextTypeWithText",
                  "type { [vantra.tessel.TextType.text_type] { text { content: 'hi' } } }",
                  absl::StrCat("+Element +Ext158796380 +TextType +AttributedString "
                               "+CommandRuns[0] -CommandRuns[0] +StyleRuns[0] -StyleRuns[0] "
                               "-AttributedString -TextType -Ext158796380 ",
                               kNoChildren, " -Element")},
        TraceCase{"EmptyProperties", "properties {}",
                  absl::StrCat("+Element +Properties +ExtList -ExtList(0) -Properties ",
                               kNoChildren, " -Element")},
        TraceCase{"PropertyGroupsByNumber",
                  "properties {"
                  "  [vantra.tessel.IdentifierProperties.identifier_properties] {"
                  "    identifier: 'x' attributes { key: 'k' value: 'v' } }"
                  "  [vantra.tessel.LayoutProperties.layout_properties] {"
                  "    height {} margin { top {} } flex_basis {} }"
                  "  [vantra.tessel.future.FutureExtension.late_properties] {} }",
                  absl::StrCat("+Element +Properties +ExtList +Ext168772996 +LayoutProperties "
                               "+Dimension -Dimension +DimensionEdges +Dimension -Dimension "
                               "-DimensionEdges +Dimension -Dimension -LayoutProperties "
                               "-Ext168772996 +Ext183314536 +IdentifierProperties "
                               "-IdentifierProperties -Ext183314536 +Ext500000002 "
                               "-Ext500000002(base) -ExtList(3) -Properties ",
                               kNoChildren, " -Element")},
        TraceCase{"StyleWithCornersAndExtensions",
                  "properties { [vantra.tessel.StyleProperties.style_properties] {"
                  "  border_radius_corners {} style_properties_extensions {"
                  "    [vantra.tessel.BackgroundColor.background_color] {}"
                  "    [vantra.tessel.future.FutureExtension.early_style] {} } } }",
                  absl::StrCat("+Element +Properties +ExtList +Ext168774549 +StyleProperties "
                               "+RectCorners -RectCorners +ExtList +Ext1008 -Ext1008(base) "
                               "+Ext189078944 +BackgroundColor -BackgroundColor -Ext189078944 "
                               "-ExtList(2) -StyleProperties -Ext168774549 -ExtList(1) "
                               "-Properties ",
                               kNoChildren, " -Element")},
        TraceCase{"CommandsNest",
                  "properties { [vantra.tessel.CommandProperties.command_properties] {"
                  "  on_tap { [vantra.tessel.SerialCommand.serial_command] {"
                  "    commands { [vantra.tessel.SetEntityCommand.set_entity_command] {} }"
                  "    commands { [vantra.tessel.DelayedCommand.delayed_command] {"
                  "      command { [vantra.tessel.UpdateEntityCommand.update_entity_command] {} }"
                  "    } } } }"
                  "  touch_expansion {} } }",
                  absl::StrCat("+Element +Properties +ExtList +Ext168774585 +CommandProperties "
                               "+Command +Ext170382688 +SerialCommand +Commands[2] +ExtList "
                               "+Ext170382720 +SetEntityCommand -SetEntityCommand -Ext170382720 "
                               "+Ext182590845 +DelayedCommand +Command +Ext170382760 "
                               "+UpdateEntityCommand -UpdateEntityCommand -Ext170382760 "
                               "-Command -DelayedCommand -Ext182590845 -ExtList(2) "
                               "-Commands[2] -SerialCommand -Ext170382688 -Command "
                               "+DimensionEdges -DimensionEdges -CommandProperties "
                               "-Ext168774585 -ExtList(1) -Properties ",
                               kNoChildren, " -Element")},
        TraceCase{"UnknownCommandKind",
                  "type { [vantra.tessel.ScrollableContainerType.scrollable_container_type] {"
                  "  content_offset {} content_size {} on_scroll {"
                  "    [vantra.tessel.future.FutureExtension.early_command] {} } } }",
                  absl::StrCat("+Element +Ext197633010 +ScrollableContainerType +Point -Point "
                               "+Size -Size +Command +Ext1003 -Ext1003(base) -Command "
                               "-ScrollableContainerType -Ext197633010 ",
                               kNoChildren, " -Element")},
        TraceCase{"OnlyTheFirstKindCounts",
                  "type { [vantra.tessel.ContainerType.container_type] {}"
                  "       [vantra.tessel.TextType.text_type] {} }",
                  absl::StrCat("+Element +Ext158796327 +ContainerType -ContainerType "
                               "-Ext158796327 ",
                               kNoChildren, " -Element")},
        TraceCase{"ComponentWithModelAndStore",
                  "type { [vantra.tessel.ComponentType.component_type] {"
                  "  properties { fields { key: 'p' value {} } }"
                  "  template_config { [vantra.tessel.UriTemplateConfig.uri_template_config] {} }"
                  "  store_config { entity_mappings {} }"
                  "  model { [vantra.tessel.Struct.struct_model] {"
                  "    fields { key: 'l' value { list_value { values { string_value: 'x' }"
                  "      values { struct_value {} } } } } } }"
                  "  entities_config {"
                  "    [vantra.tessel.LocalEntitiesConfig.local_entities_config] {"
                  "      mappings {} } } } }",
                  absl::StrCat("+Element +Ext168777401 +ComponentType +Ext172035250 "
                               "+UriTemplateConfig -UriTemplateConfig -Ext172035250 "
                               "+StoreConfig +EntityMappings[1] +EntityMapping -EntityMapping "
                               "-EntityMappings[1] -StoreConfig +Ext188495463 +Model +Value "
                               "+ListValue +Valuex -Valuex +Value +Struct -Struct -Value "
                               "-ListValue -Value -Model -Ext188495463 +Ext188490103 "
                               "+LocalEntitiesConfig +LocalEntityMappings[1] "
                               "+LocalEntityMapping -LocalEntityMapping "
                               "-LocalEntityMappings[1] -LocalEntitiesConfig -Ext188490103 "
                               "-ComponentType -Ext168777401 ",
                               kNoChildren, " -Element")},
        TraceCase{"UnknownEntitiesConfigIsReported",
                  "type { [vantra.tessel.ComponentType.component_type] { entities_config {"
                  "  [vantra.tessel.EnvironmentEntitiesConfig.environment_entities_config] {}"
                  "} } }",
                  absl::StrCat("+Element +Ext168777401 +ComponentType +Ext212323971 "
                               "-Ext212323971(base) -ComponentType -Ext168777401 ",
                               kNoChildren, " -Element")},
        TraceCase{"CountStopsAtUnknownExtension",
                  "type { [vantra.tessel.ComponentType.component_type] { model {"
                  "  [vantra.tessel.Struct.struct_model] {}"
                  "  [vantra.tessel.future.FutureExtension.late_model] {} } } }",
                  absl::StrCat("+Element +Ext168777401 +ComponentType +Ext188495463 +Model "
                               "-Model -Ext188495463 +Ext500000007 -Ext500000007(base) "
                               "-ComponentType -Ext168777401 ",
                               kNoChildren, " -Element")},
        TraceCase{"StructInMapOrderOfSortedKeys",
                  "type { [vantra.tessel.ComponentType.component_type] { model {"
                  "  [vantra.tessel.Struct.struct_model] {"
                  "    fields { key: 'b' value { string_value: 'B' } }"
                  "    fields { key: 'a' value { string_value: 'A' } }"
                  "    fields { key: '' value { string_value: 'E' } } } } } }",
                  absl::StrCat("+Element +Ext168777401 +ComponentType +Ext188495463 +Model "
                               "+ValueE -ValueE +ValueA -ValueA +ValueB -ValueB -Model "
                               "-Ext188495463 -ComponentType -Ext168777401 ",
                               kNoChildren, " -Element"),
                  /*sort_keys=*/true},
        TraceCase{"CollectionOfElements",
                  "type { [vantra.tessel.CollectionType.collection_type] {"
                  "  sections { items { key: 'i' } } section_inset {} on_scroll {"
                  "    [vantra.tessel.ParallelCommand.parallel_command] {} } } }",
                  absl::StrCat("+Element +Ext158796298 +CollectionType "
                               "+CollectionTypeSections[1] +CollectionTypeSection "
                               "+ElementList[1] +Element ",
                               kNoChildren,
                               " -Element -ElementList[1] -CollectionTypeSection "
                               "-CollectionTypeSections[1] +DimensionEdges -DimensionEdges "
                               "+Command +Ext170382656 +ParallelCommand +Commands[0] +ExtList "
                               "-ExtList(0) -Commands[0] -ParallelCommand -Ext170382656 "
                               "-Command -CollectionType -Ext158796298 ",
                               kNoChildren, " -Element")},
        TraceCase{"AnimatedVectorOneofs",
                  "type { [vantra.tessel.AnimatedVectorType.animated_vector_type] {"
                  "  animation { url: 'u' } frame_state {} on_frame_complete {"
                  "    [vantra.tessel.OptimisticUpdateCommand.optimistic_update_command] {"
                  "      success_command {"
                  "        [vantra.tessel.TransformEntityCommand.transform_entity_command] {}"
                  "      } } } } }",
                  absl::StrCat("+Element +Ext192475008 +AnimatedVectorType "
                               "+AnimatedVectorTypeSource -AnimatedVectorTypeSource "
                               "+AnimatedVectorFrameState -AnimatedVectorFrameState +Command "
                               "+Ext170382629 +OptimisticUpdateCommand +Command +Ext194114827 "
                               "+TransformEntityCommand -TransformEntityCommand -Ext194114827 "
                               "-Command -OptimisticUpdateCommand -Ext170382629 -Command "
                               "-AnimatedVectorType -Ext192475008 ",
                               kNoChildren, " -Element")},
        TraceCase{"ImageWithSourcesAndProcessor",
                  "type { [vantra.tessel.ImageType.image_type] { error_image {"
                  "  sources { url: 'u' } sources { client_resource {} }"
                  "  processor {"
                  "    [vantra.tessel.BorderImageProcessor.border_image_processor] {} } } } }",
                  absl::StrCat("+Element +Ext158796345 +ImageType +Image +ImageSources[2] "
                               "+ImageSource -ImageSource +ImageSource +ClientResource "
                               "-ClientResource -ImageSource -ImageSources[2] +Ext154604025 "
                               "+BorderImageProcessor -BorderImageProcessor -Ext154604025 "
                               "-Image -ImageType -Ext158796345 ",
                               kNoChildren, " -Element")},
        TraceCase{"DecoratedTemplate",
                  "type { [vantra.tessel.ComponentType.component_type] { template_config {"
                  "  [vantra.tessel.DecoratedTemplateConfig.decorated_template_config] {"
                  "    decorator_configs {"
                  "      [vantra.tessel.VylDecoratorConfig.vyl_decorator_config] {} }"
                  "    decorator_configs {"
                  "      [vantra.tessel.future.FutureExtension.early_decorator_config]"
                  "      {} }"
                  "    template_config {"
                  "      [vantra.tessel.QuorTemplateConfig.quor_template_config] {} } } } } }",
                  absl::StrCat("+Element +Ext168777401 +ComponentType +Ext184872809 "
                               "+DecoratedTemplateConfig +ExtList +Ext184875393 "
                               "+VylDecoratorConfig -VylDecoratorConfig -Ext184875393 "
                               "+Ext1005 -Ext1005(base) -ExtList(2) +Ext169768054 "
                               "+QuorTemplateConfig -QuorTemplateConfig -Ext169768054 "
                               "-DecoratedTemplateConfig -Ext184872809 -ComponentType "
                               "-Ext168777401 ",
                               kNoChildren, " -Element")},
        TraceCase{"EditableAndExpandableText",
                  "child_elements { type {"
                  "  [vantra.tessel.EditableTextType.editable_text_type] { placeholder_text {"
                  "    command_runs { on_long_press {"
                  "      [vantra.tessel.DynamicEntitiesCommand.dynamic_entities_command] {} }"
                  "    } style_runs {} } } } }"
                  "child_elements { type {"
                  "  [vantra.tessel.ExpandableTextType.expandable_text_type] {"
                  "    collapse_indicator_text {} } } }",
                  absl::StrCat("+Element +ElementList[2] +Element +Ext191923252 "
                               "+EditableTextType +AttributedString +CommandRuns[1] "
                               "+CommandRun +Command +Ext206181248 +DynamicEntitiesCommand "
                               "-DynamicEntitiesCommand -Ext206181248 -Command -CommandRun "
                               "-CommandRuns[1] +StyleRuns[1] +StyleRun -StyleRun "
                               "-StyleRuns[1] -AttributedString -EditableTextType "
                               "-Ext191923252 ",
                               kNoChildren,
                               " -Element +Element +Ext193805739 +ExpandableTextType "
                               "+AttributedString +CommandRuns[0] -CommandRuns[0] "
                               "+StyleRuns[0] -StyleRuns[0] -AttributedString "
                               "-ExpandableTextType -Ext193805739 ",
                               kNoChildren, " -Element -ElementList[2] -Element")},
        TraceCase{"LeafKinds",
                  "child_elements { type { [vantra.tessel.CellType.cell_type] {} } }"
                  "properties { [vantra.tessel.AccessibilityProperties.accessibility_properties]"
                  "  {} }"
                  "type { [vantra.tessel.ComponentType.component_type] { template_config {"
                  "  [vantra.tessel.NativeTemplateConfig.native_template_config] {}"
                  "  [vantra.tessel.JavaScriptTemplateConfig.java_script_template_config] {}"
                  "} } }",
                  absl::StrCat("+Element +Ext168777401 +ComponentType +Ext170866912 "
                               "+JavaScriptTemplateConfig -JavaScriptTemplateConfig "
                               "-Ext170866912 -ComponentType -Ext168777401 +Properties "
                               "+ExtList +Ext168774763 +AccessibilityProperties "
                               "-AccessibilityProperties -Ext168774763 -ExtList(1) "
                               "-Properties +ElementList[1] +Element +Ext160982084 +CellType "
                               "-CellType -Ext160982084 ",
                               kNoChildren, " -Element -ElementList[1] -Element")}),
    [](const testing::TestParamInfo<TraceCase>& info) { return info.param.name; });

// A base that lacks the extension it needs fails the walk with 6005.
struct MissingCase {
  std::string tree;
  // Compared in full, prefix and final period included. Since each case yields the same status
  // code, the message is what tells one kind of base from another.
  std::string message;
};

class VisitorMissingExtensionTest : public testing::TestWithParam<MissingCase> {};

// Does not look at the trace: the hooks called before the error was found are not part of what
// this test pins down.
TEST_P(VisitorMissingExtensionTest, Fails6005) {
  RecordingDelegate delegate;
  Status status = PBTreeVisitor(false).Visit(ParseElement(GetParam().tree), &delegate);
  EXPECT_EQ(status.code(), quor::kStatusExtensionNotFound);
  EXPECT_EQ(status.message(), GetParam().message);
}

// Leaves two braces open, one for the type and one for the component, so each string appended to
// it must close both. In "template_config {} } }" the last two braces do that.
constexpr char kComponent[] = "type { [vantra.tessel.ComponentType.component_type] { ";

// In these cases the base is present but empty. A base that is absent altogether is fine:
// EmptyElement has no type and succeeds, while "type {}" fails. An empty Properties is fine too,
// because it holds a list of extensions that may have no entries, and EmptyProperties expects
// "-ExtList(0)". No name generator is given, so googletest numbers the cases by position, and
// inserting one in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Bases, VisitorMissingExtensionTest,
    testing::Values(
        MissingCase{"type {}", "pb_to_fb: Type extension not found."},
        MissingCase{"properties { [vantra.tessel.CommandProperties.command_properties] {"
                    "  on_visible {} } }",
                    "pb_to_fb: Command extension not found."},
        MissingCase{absl::StrCat(kComponent, "template_config {} } }"),
                    "pb_to_fb: Template config extension not found."},
        MissingCase{absl::StrCat(kComponent,
                                 "template_config { [vantra.tessel.DecoratedTemplateConfig."
                                 "decorated_template_config] { decorator_configs {} } } } }"),
                    "pb_to_fb: Decorator config extension not found."},
        MissingCase{"type { [vantra.tessel.ImageType.image_type] { image { processor {} } } }",
                    "pb_to_fb: Image processor extension not found."},
        MissingCase{absl::StrCat(kComponent, "entities_config {} } }"),
                    "pb_to_fb: Entities config extension not found."},
        MissingCase{absl::StrCat(kComponent, "model {} } }"),
                    "pb_to_fb: Model extension not found."}));

// The type holds extension 1001, which the visitor does not know, and the known text type
// 158796380. Only the lower number is reported, so no "+TextType" may appear even though the
// visitor could handle it. Unlike an empty type, an unknown one does not end the walk: the
// children and the closing "-Element" still follow.
TEST(VisitorTest, UnknownFirstKindIsReportedWithItsBase) {
  RecordingDelegate delegate;
  Status status = PBTreeVisitor(false).Visit(
      ParseElement("type { [vantra.tessel.future.FutureExtension.early_type] {}"
                   "       [vantra.tessel.TextType.text_type] {} }"),
      &delegate);
  EXPECT_EQ(status.code(), 0);
  EXPECT_EQ(delegate.Trace(),
            absl::StrCat("+Element +Ext1001 -Ext1001(base) ", kNoChildren, " -Element"));
}

// Which hook failures end the walk and which are ignored, per kind of visit.
struct FailingHookCase {
  const char* name;
  std::string tree;
  // Must be the exact word that Record builds, with its number, size, count or "(base)" suffix.
  // For example, "-ExtList" alone would match no closing word, because the count is always
  // appended.
  std::string fail_at;
  bool returned;  // the failure is the walk's result (otherwise ignored)
};

class VisitorFailingHookTest : public testing::TestWithParam<FailingHookCase> {};

// Walks the tree with one hook rigged to fail and checks whether that failure comes out as the
// result of Visit.
TEST_P(VisitorFailingHookTest, ReturnsOrIgnores) {
  const FailingHookCase& c = GetParam();
  RecordingDelegate delegate(c.fail_at);
  Status status = PBTreeVisitor(false).Visit(ParseElement(c.tree), &delegate);
  // Proves that the rigged hook really ran. Without this, a case that expects the failure to be
  // ignored would also pass when its word never came up, since both give code 0. It is an ASSERT
  // because the substr below relies on the word being in the trace.
  ASSERT_NE(delegate.Trace().find(c.fail_at), std::string::npos) << delegate.Trace();
  EXPECT_EQ(status.code(), c.returned ? kHookFailure : 0) << delegate.Trace();
  // When the failure is ignored the walk goes on, and more words normally follow the failing one,
  // so the check on the end of the trace applies only to returned failures.
  if (c.returned) {
    // Nothing is visited after the failing hook.
    const std::string trace = delegate.Trace();
    // Compares the tail of the trace with the failing word. For MessagePre the trace is "+Element
    // +Ext158796380 +TextType", 32 characters long, and the word has 9, so the tail starts at
    // index 23 and equals "+TextType". This also shows that the closing hooks of the enclosing
    // extension and element are not called on the way out. The subtraction cannot wrap, because
    // the word was found in the trace above.
    EXPECT_EQ(trace.substr(trace.size() - c.fail_at.size()), c.fail_at);
  }
}

constexpr char kText[] = "type { [vantra.tessel.TextType.text_type] {} }";
constexpr char kUnknownKind[] = "type { [vantra.tessel.future.FutureExtension.early_type] {} }";
// A processor the visitor knows, number 154604025, so the walk goes on into the
// BorderImageProcessor message between the two extension hooks.
constexpr char kBorder[] =
    "type { [vantra.tessel.ImageType.image_type] { image { processor {"
    "  [vantra.tessel.BorderImageProcessor.border_image_processor] {} } } } }";
// The same tree shape as kBorder but with an extension the visitor does not know, number 1006. Its
// closing hook receives the base, which is what makes its failure count.
constexpr char kUnknownProcessor[] =
    "type { [vantra.tessel.ImageType.image_type] { image { processor {"
    "  [vantra.tessel.future.FutureExtension.early_image_processor] {} } } } }";
// Holds one known and one unknown property group, 183314536 and 500000002, so a single list covers
// both kinds and closes with "-ExtList(2)".
constexpr char kPropertiesBoth[] =
    "properties { [vantra.tessel.IdentifierProperties.identifier_properties] {}"
    "  [vantra.tessel.future.FutureExtension.late_properties] {} }";
// Two extension lists are nested here: the property groups outside and the repeated commands of
// the SerialCommand inside, with one entry each. Failing "+ExtList" therefore hits the outer list
// first, where it is ignored, and then the inner one, where it ends the walk. With "-ExtList(1)"
// the inner list closes first, so its failure is returned before the outer closing hook is
// reached.
constexpr char kSerial[] =
    "type { [vantra.tessel.CellType.cell_type] {} }"
    "properties { [vantra.tessel.CommandProperties.command_properties] { on_tap {"
    "  [vantra.tessel.SerialCommand.serial_command] {"
    "    commands { [vantra.tessel.SetEntityCommand.set_entity_command] {} } } } } }";

// The same word can appear with opposite outcomes, because the place of the hook decides and not
// its name: "+ExtList" is ignored over property groups but returned over repeated commands. When
// the visitor's handling of a hook result changes, the last field of the matching rows has to
// change with it.
INSTANTIATE_TEST_SUITE_P(
    Hooks, VisitorFailingHookTest,
    testing::Values(
        // Message and list hooks: always returned.
        FailingHookCase{"MessagePre", kText, "+TextType", true},
        FailingHookCase{"ListPre", "", "+ElementList[0]", true},
        FailingHookCase{"ListPost", "", "-ElementList[0]", true},
        FailingHookCase{"RootPost", "", "-Element", true},
        // A single extension: only the post hook of an unknown one counts.
        FailingHookCase{"SinglePre", kText, "+Ext158796380", false},
        FailingHookCase{"SingleKnownPost", kText, "-Ext158796380", false},
        FailingHookCase{"SingleUnknownPost", kUnknownKind, "-Ext1001(base)", true},
        // A counted extension: likewise.
        FailingHookCase{"CountedPre", kBorder, "+Ext154604025", false},
        FailingHookCase{"CountedKnownPost", kBorder, "-Ext154604025", false},
        FailingHookCase{"CountedUnknownPost", kUnknownProcessor, "-Ext1006(base)", true},
        // An extension list: every extension and list hook is ignored.
        FailingHookCase{"ListOfGroupsPre", kPropertiesBoth, "+ExtList", false},
        FailingHookCase{"ListOfGroupsKnownPost", kPropertiesBoth, "-Ext183314536", false},
        FailingHookCase{"ListOfGroupsUnknownPre", kPropertiesBoth, "+Ext500000002", false},
        FailingHookCase{"ListOfGroupsUnknownPost", kPropertiesBoth, "-Ext500000002(base)", false},
        FailingHookCase{"ListOfGroupsEnd", kPropertiesBoth, "-ExtList(2)", false},
        // The list over a repeated Command: its list hooks are returned.
        FailingHookCase{"RepeatedCommandsPre", kSerial, "+ExtList", true},
        FailingHookCase{"RepeatedCommandsPost", kSerial, "-ExtList(1)", true},
        // A failing visit of a known extension's message ends the walk before its
        // PostVisitExtension.
        FailingHookCase{"KnownExtensionMessage", kText, "-TextType", true}),
    [](const testing::TestParamInfo<FailingHookCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vantra::tessel
