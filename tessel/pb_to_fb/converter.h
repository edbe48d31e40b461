// Converts a parsed Element tree into a FlatBuffers buffer of ui_tree.fbs:
//   flatbuffers::FlatBufferBuilder builder = NewConversionBuilder();
//   quor::Status status = Convert(element, &builder, /*sort_keys=*/false);
// On success `builder` holds the finished buffer, rooted at an Element table.
#ifndef TESSEL_PB_TO_FB_CONVERTER_H_
#define TESSEL_PB_TO_FB_CONVERTER_H_

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "google/protobuf/message.h"
#include "quor/cc/status.h"
#include "tessel/pb_to_fb/pb_tree_visitor_delegate.h"
#include "tessel/pb_to_fb/ui_schema.h"
#include "tessel/pb_to_fb/ui_tree_generated.h"

namespace vantra::tessel::pb_to_fb {

// A builder with the settings of every conversion: 1024 initial bytes, the
// default allocator, alignment 8, defaults left out, vtables de-duplicated.
std::unique_ptr<flatbuffers::FlatBufferBuilder> NewConversionBuilder();

// Walks `element` and builds it into `builder`, finishing the buffer before the
// final check of the build stacks (so a 6013 failure leaves a finished buffer
// that must not be used). With `sort_keys`, map entries are written in key
// order and an empty key fails with 6015.
quor::Status Convert(const Element& element, flatbuffers::FlatBufferBuilder* builder,
                     bool sort_keys);

namespace impl {

// The delegate that builds the output bottom-up from the post-visit hooks: each
// finished child waits on a named stack until its parent's table is built, and
// each extension's message is built and finished in a nested builder of its own.
class Converter : public PBTreeVisitorDelegate {
 public:
  Converter(flatbuffers::FlatBufferBuilder* builder, bool sort_keys);

  // Finishes the root builder with the root Element table, then checks that
  // every stack is back at its expected size (6013 otherwise).
  quor::Status FinishAndCheck();

  quor::Status PreVisit(const AccessibilityProperties&) override { return quor::Status(); }
  quor::Status PostVisit(const AccessibilityProperties& message) override;
  quor::Status PreVisit(const AnimatedVectorFrameState&) override { return quor::Status(); }
  quor::Status PostVisit(const AnimatedVectorFrameState& message) override;
  quor::Status PreVisit(const AnimatedVectorProgressState&) override { return quor::Status(); }
  quor::Status PostVisit(const AnimatedVectorProgressState& message) override;
  quor::Status PreVisit(const AnimatedVectorType&) override { return quor::Status(); }
  quor::Status PostVisit(const AnimatedVectorType& message) override;
  quor::Status PreVisit(const AnimatedVectorTypeSource&) override { return quor::Status(); }
  quor::Status PostVisit(const AnimatedVectorTypeSource& message) override;
  quor::Status PreVisit(const AttributedString&) override { return quor::Status(); }
  quor::Status PostVisit(const AttributedString& message) override;
  quor::Status PreVisit(const BackgroundColor&) override { return quor::Status(); }
  quor::Status PostVisit(const BackgroundColor& message) override;
  quor::Status PreVisit(const BorderImageProcessor&) override { return quor::Status(); }
  quor::Status PostVisit(const BorderImageProcessor& message) override;
  quor::Status PreVisit(const CellType&) override { return quor::Status(); }
  quor::Status PostVisit(const CellType& message) override;
  quor::Status PreVisit(const ClientResource&) override { return quor::Status(); }
  quor::Status PostVisit(const ClientResource& message) override;
  quor::Status PreVisit(const CollectionType&) override { return quor::Status(); }
  quor::Status PostVisit(const CollectionType& message) override;
  quor::Status PreVisit(const CollectionTypeSection&) override { return quor::Status(); }
  quor::Status PostVisit(const CollectionTypeSection& message) override;
  // CollectionTypeSections
  quor::Status PreVisit(const List<CollectionTypeSection>&) override { return quor::Status(); }
  quor::Status PostVisit(const List<CollectionTypeSection>& list) override;
  quor::Status PreVisit(const Command&) override { return quor::Status(); }
  quor::Status PostVisit(const Command& message) override;
  quor::Status PreVisit(const CommandProperties&) override { return quor::Status(); }
  quor::Status PostVisit(const CommandProperties& message) override;
  quor::Status PreVisit(const CommandRun&) override { return quor::Status(); }
  quor::Status PostVisit(const CommandRun& message) override;
  // CommandRuns
  quor::Status PreVisit(const List<CommandRun>&) override { return quor::Status(); }
  quor::Status PostVisit(const List<CommandRun>& list) override;
  // Commands
  quor::Status PreVisit(const List<Command>&) override { return quor::Status(); }
  quor::Status PostVisit(const List<Command>& list) override;
  quor::Status PreVisit(const ComponentType&) override { return quor::Status(); }
  quor::Status PostVisit(const ComponentType& message) override;
  quor::Status PreVisit(const ContainerType&) override { return quor::Status(); }
  quor::Status PostVisit(const ContainerType& message) override;
  quor::Status PreVisit(const DecoratedTemplateConfig&) override { return quor::Status(); }
  quor::Status PostVisit(const DecoratedTemplateConfig& message) override;
  quor::Status PreVisit(const DelayedCommand&) override { return quor::Status(); }
  quor::Status PostVisit(const DelayedCommand& message) override;
  quor::Status PreVisit(const Dimension&) override { return quor::Status(); }
  quor::Status PostVisit(const Dimension& message) override;
  quor::Status PreVisit(const DimensionEdges&) override { return quor::Status(); }
  quor::Status PostVisit(const DimensionEdges& message) override;
  quor::Status PreVisit(const DynamicEntitiesCommand&) override { return quor::Status(); }
  quor::Status PostVisit(const DynamicEntitiesCommand& message) override;
  quor::Status PreVisit(const EditableTextType&) override { return quor::Status(); }
  quor::Status PostVisit(const EditableTextType& message) override;
  quor::Status PreVisit(const QuorTemplateConfig&) override { return quor::Status(); }
  quor::Status PostVisit(const QuorTemplateConfig& message) override;
  quor::Status PreVisit(const Element&) override { return quor::Status(); }
  quor::Status PostVisit(const Element& message) override;
  // ElementList
  quor::Status PreVisit(const List<Element>&) override { return quor::Status(); }
  quor::Status PostVisit(const List<Element>& list) override;
  quor::Status PreVisit(const EntityMapping&) override { return quor::Status(); }
  quor::Status PostVisit(const EntityMapping& message) override;
  // EntityMappings
  quor::Status PreVisit(const List<EntityMapping>&) override { return quor::Status(); }
  quor::Status PostVisit(const List<EntityMapping>& list) override;
  quor::Status PreVisit(const VylDecoratorConfig&) override { return quor::Status(); }
  quor::Status PostVisit(const VylDecoratorConfig& message) override;
  quor::Status PreVisit(const ExpandableTextType&) override { return quor::Status(); }
  quor::Status PostVisit(const ExpandableTextType& message) override;
  quor::Status PreVisitExtension(int number) override;
  quor::Status PostVisitExtension(int number, const google::protobuf::Message* base) override;
  quor::Status PreVisitExtensionList() override { return quor::Status(); }
  quor::Status PostVisitExtensionList(int count) override;
  quor::Status PreVisit(const IdentifierProperties&) override { return quor::Status(); }
  quor::Status PostVisit(const IdentifierProperties& message) override;
  quor::Status PreVisit(const Image&) override { return quor::Status(); }
  quor::Status PostVisit(const Image& message) override;
  quor::Status PreVisit(const ImageSource&) override { return quor::Status(); }
  quor::Status PostVisit(const ImageSource& message) override;
  // ImageSources
  quor::Status PreVisit(const List<ImageSource>&) override { return quor::Status(); }
  quor::Status PostVisit(const List<ImageSource>& list) override;
  quor::Status PreVisit(const ImageType&) override { return quor::Status(); }
  quor::Status PostVisit(const ImageType& message) override;
  quor::Status PreVisit(const JavaScriptTemplateConfig&) override { return quor::Status(); }
  quor::Status PostVisit(const JavaScriptTemplateConfig& message) override;
  quor::Status PreVisit(const LayoutProperties&) override { return quor::Status(); }
  quor::Status PostVisit(const LayoutProperties& message) override;
  quor::Status PreVisit(const LocalEntitiesConfig&) override { return quor::Status(); }
  quor::Status PostVisit(const LocalEntitiesConfig& message) override;
  quor::Status PreVisit(const LocalEntityMapping&) override { return quor::Status(); }
  quor::Status PostVisit(const LocalEntityMapping& message) override;
  // LocalEntityMappings
  quor::Status PreVisit(const List<LocalEntityMapping>&) override { return quor::Status(); }
  quor::Status PostVisit(const List<LocalEntityMapping>& list) override;
  quor::Status PreVisit(const ListValue&) override { return quor::Status(); }
  quor::Status PostVisit(const ListValue& message) override;
  quor::Status PreVisit(const NativeTemplateConfig&) override { return quor::Status(); }
  quor::Status PostVisit(const NativeTemplateConfig& message) override;
  quor::Status PreVisit(const OptimisticUpdateCommand&) override { return quor::Status(); }
  quor::Status PostVisit(const OptimisticUpdateCommand& message) override;
  quor::Status PreVisit(const ParallelCommand&) override { return quor::Status(); }
  quor::Status PostVisit(const ParallelCommand& message) override;
  quor::Status PreVisit(const Point&) override { return quor::Status(); }
  quor::Status PostVisit(const Point& message) override;
  quor::Status PreVisit(const Properties&) override { return quor::Status(); }
  quor::Status PostVisit(const Properties& message) override;
  quor::Status PreVisit(const RectCorners&) override { return quor::Status(); }
  quor::Status PostVisit(const RectCorners& message) override;
  quor::Status PreVisit(const ScrollableContainerType&) override { return quor::Status(); }
  quor::Status PostVisit(const ScrollableContainerType& message) override;
  quor::Status PreVisit(const SerialCommand&) override { return quor::Status(); }
  quor::Status PostVisit(const SerialCommand& message) override;
  quor::Status PreVisit(const SetEntityCommand&) override { return quor::Status(); }
  quor::Status PostVisit(const SetEntityCommand& message) override;
  quor::Status PreVisit(const Size&) override { return quor::Status(); }
  quor::Status PostVisit(const Size& message) override;
  quor::Status PreVisit(const StoreConfig&) override { return quor::Status(); }
  quor::Status PostVisit(const StoreConfig& message) override;
  quor::Status PreVisit(const Struct&, bool) override { return quor::Status(); }
  quor::Status PostVisit(const Struct& message, bool is_model) override;
  quor::Status PreVisit(const StyleProperties&) override { return quor::Status(); }
  quor::Status PostVisit(const StyleProperties& message) override;
  quor::Status PreVisit(const StyleRun&) override { return quor::Status(); }
  quor::Status PostVisit(const StyleRun& message) override;
  // StyleRuns
  quor::Status PreVisit(const List<StyleRun>&) override { return quor::Status(); }
  quor::Status PostVisit(const List<StyleRun>& list) override;
  quor::Status PreVisit(const TextType&) override { return quor::Status(); }
  quor::Status PostVisit(const TextType& message) override;
  quor::Status PreVisit(const TransformEntityCommand&) override { return quor::Status(); }
  quor::Status PostVisit(const TransformEntityCommand& message) override;
  quor::Status PreVisit(const UpdateEntityCommand&) override { return quor::Status(); }
  quor::Status PostVisit(const UpdateEntityCommand& message) override;
  quor::Status PreVisit(const UriDecoratorConfig&) override { return quor::Status(); }
  quor::Status PostVisit(const UriDecoratorConfig& message) override;
  quor::Status PreVisit(const UriTemplateConfig&) override { return quor::Status(); }
  quor::Status PostVisit(const UriTemplateConfig& message) override;
  quor::Status PreVisit(const Value&) override { return quor::Status(); }
  quor::Status PostVisit(const Value& message) override;

 private:
  template <typename T>
  using Offsets = std::vector<flatbuffers::Offset<T>>;
  template <typename T>
  using VectorOffset = flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<T>>>;
  template <typename T>
  using VectorOffsets = std::vector<VectorOffset<T>>;

  // A Value's table with the message it was built from, so that a Struct pairs
  // each key with its value by identity rather than by iteration order.
  struct BuiltValue {
    flatbuffers::Offset<fb::Value> offset;
    const Value* source = nullptr;
  };

  // The finished bytes of one extension message: still inside the finished
  // nested builder of depth `depth` (`finished_in`), or owned once they had to
  // leave it.
  struct ExtensionData {
    flatbuffers::DetachedBuffer owned;
    const flatbuffers::FlatBufferBuilder* finished_in = nullptr;
    size_t depth = 0;
    const uint8_t* data() const {
      return finished_in != nullptr ? finished_in->GetBufferPointer() : owned.data();
    }
    size_t size() const { return finished_in != nullptr ? finished_in->GetSize() : owned.size(); }
  };

  // The builder on top of builder_stack_. One whose finished bytes still wait
  // on extension_data_stack_ hands them over first, so writing to it again
  // starts from an empty builder as after a release.
  flatbuffers::FlatBufferBuilder& CurrentBuilder() {
    const size_t depth = builder_stack_.size() - 1;
    if (depth < holds_pending_data_.size() && holds_pending_data_[depth]) ReleasePendingData(depth);
    return *builder_stack_.back();
  }
  // Moves the waiting bytes of the nested builder at `depth` into their entry.
  void ReleasePendingData(size_t depth);
  // Finishes the current (nested) builder with `root` and keeps its bytes for
  // the enclosing Extension.
  template <typename T>
  quor::Status FinishExtensionMessage(flatbuffers::Offset<T> root);
  // Pops the `count` top offsets of `items` into a vector in visit order.
  template <typename T>
  VectorOffset<T> PopVector(Offsets<T>* items, int count);
  flatbuffers::Offset<flatbuffers::String> CreateString(const std::string& text);
  flatbuffers::Offset<flatbuffers::Vector<uint8_t>> CreateBytes(const std::string& bytes);
  // Null offsets (fields left out) unless `present`.
  flatbuffers::Offset<flatbuffers::String> OptionalString(bool present, const std::string& text);
  flatbuffers::Offset<flatbuffers::Vector<uint8_t>> OptionalBytes(bool present,
                                                                  const std::string& bytes);

  flatbuffers::FlatBufferBuilder* const root_builder_;
  std::vector<flatbuffers::FlatBufferBuilder*> builder_stack_;
  const bool sort_keys_;

  Offsets<fb::AnimatedVectorFrameState> animated_vector_frame_state_stack_;
  Offsets<fb::AnimatedVectorProgressState> animated_vector_progress_state_stack_;
  Offsets<fb::AnimatedVectorTypeSource> animated_vector_type_source_stack_;
  Offsets<fb::AttributedString> attributed_string_stack_;
  Offsets<fb::ClientResource> client_resource_stack_;
  Offsets<fb::CollectionTypeSection> collection_type_section_stack_;
  VectorOffsets<fb::CollectionTypeSection> collection_type_sections_stack_;
  Offsets<fb::CommandRun> command_run_stack_;
  VectorOffsets<fb::CommandRun> command_runs_stack_;
  std::vector<fb::Dimension> dimension_stack_;
  Offsets<fb::DimensionEdges> dimension_edges_stack_;
  Offsets<fb::Element> element_stack_;
  VectorOffsets<fb::Element> elements_stack_;
  Offsets<fb::EntityMapping> entity_mapping_stack_;
  Offsets<fb::Extension> extension_stack_;
  std::vector<ExtensionData> extension_data_stack_;
  Offsets<fb::ExtensionList> extension_list_stack_;
  Offsets<fb::Image> image_stack_;
  Offsets<fb::ImageSource> image_source_stack_;
  VectorOffsets<fb::ImageSource> image_sources_stack_;
  Offsets<fb::ListValue> list_value_stack_;
  Offsets<fb::LocalEntityMapping> local_entity_mapping_stack_;
  VectorOffsets<fb::LocalEntityMapping> local_entity_mappings_stack_;
  std::vector<fb::Point> point_stack_;
  Offsets<fb::RectCorners> rect_corners_stack_;
  std::vector<fb::Size> size_stack_;
  Offsets<fb::StoreConfig> store_config_stack_;
  Offsets<fb::Struct> struct_stack_;
  Offsets<fb::StyleRun> style_run_stack_;
  VectorOffsets<fb::StyleRun> style_runs_stack_;
  std::vector<BuiltValue> value_stack_;

  // Nested builders by depth (index 1 is the first below the root; index 0
  // stays empty). An extension reuses the builder of its depth, cleared, so a
  // conversion allocates one builder per depth rather than one per extension.
  std::vector<std::unique_ptr<flatbuffers::FlatBufferBuilder>> nested_builders_;
  // By depth: that builder is finished and its bytes wait on
  // extension_data_stack_.
  std::vector<char> holds_pending_data_;

  // Reused by every IdentifierProperties: its attributes and their tables.
  std::vector<std::pair<std::string_view, std::string_view>> attribute_entries_;
  Offsets<fb::AttributesEntry> attribute_tables_;
};

}  // namespace impl
}  // namespace vantra::tessel::pb_to_fb

#endif  // TESSEL_PB_TO_FB_CONVERTER_H_
