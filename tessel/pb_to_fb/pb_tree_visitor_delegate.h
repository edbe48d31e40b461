// PBTreeVisitorDelegate: the typed hooks that PBTreeVisitor calls while it walks
// an Element tree, a pre-visit hook before a message's children and a post-visit
// hook after them. The first hook that fails ends the walk (see pb_tree_visitor.h).
#ifndef TESSEL_PB_TO_FB_PB_TREE_VISITOR_DELEGATE_H_
#define TESSEL_PB_TO_FB_PB_TREE_VISITOR_DELEGATE_H_

#include "google/protobuf/message.h"
#include "google/protobuf/repeated_ptr_field.h"
#include "quor/cc/status.h"
#include "tessel/pb_to_fb/ui_schema.h"

namespace vantra::tessel {

// Every hook is pure virtual, so a concrete delegate must override the whole set before it can be
// created, and a pair added here has to be added to each implementation as well. The overload is
// chosen at compile time from the type of the argument, so the walk can report only the types that
// have a pair here. A message hook receives the node but neither its parent nor the field that
// holds it; a delegate that needs those must keep its own state between calls.
class PBTreeVisitorDelegate {
 public:
  // A repeated message field, reported as a list around its items.
  template <typename T>
  using List = google::protobuf::RepeatedPtrField<T>;

  virtual ~PBTreeVisitorDelegate() = default;

  // Pairs in a fixed order; lists are named by their comment. The Extension hooks
  // surround each extension: `base` is null after an extension whose message was
  // visited, and the whole extendable message that carries it otherwise. The
  // ExtensionList hooks surround the extensions of a Properties or
  // StylePropertiesExtensions message, or the items of a repeated Command or
  // DecoratorConfig; `count` is how many were reported. `is_model` is true only
  // for the Struct of a Model.
  virtual quor::Status PreVisit(const AccessibilityProperties& message) = 0;
  // The walk has no VisitMessage overload for this type, which makes it a leaf: this hook comes
  // straight after the pre hook, with no other message reported in between. Its scalar and
  // repeated scalar fields have no hooks and are read from `message`.
  virtual quor::Status PostVisit(const AccessibilityProperties& message) = 0;
  virtual quor::Status PreVisit(const AnimatedVectorFrameState& message) = 0;
  virtual quor::Status PostVisit(const AnimatedVectorFrameState& message) = 0;
  virtual quor::Status PreVisit(const AnimatedVectorProgressState& message) = 0;
  virtual quor::Status PostVisit(const AnimatedVectorProgressState& message) = 0;
  virtual quor::Status PreVisit(const AnimatedVectorType& message) = 0;
  virtual quor::Status PostVisit(const AnimatedVectorType& message) = 0;
  virtual quor::Status PreVisit(const AnimatedVectorTypeSource& message) = 0;
  virtual quor::Status PostVisit(const AnimatedVectorTypeSource& message) = 0;
  virtual quor::Status PreVisit(const AttributedString& message) = 0;
  virtual quor::Status PostVisit(const AttributedString& message) = 0;
  virtual quor::Status PreVisit(const BackgroundColor& message) = 0;
  virtual quor::Status PostVisit(const BackgroundColor& message) = 0;
  virtual quor::Status PreVisit(const BorderImageProcessor& message) = 0;
  virtual quor::Status PostVisit(const BorderImageProcessor& message) = 0;
  virtual quor::Status PreVisit(const CellType& message) = 0;
  virtual quor::Status PostVisit(const CellType& message) = 0;
  virtual quor::Status PreVisit(const ClientResource& message) = 0;
  virtual quor::Status PostVisit(const ClientResource& message) = 0;
  virtual quor::Status PreVisit(const CollectionType& message) = 0;
  virtual quor::Status PostVisit(const CollectionType& message) = 0;
  virtual quor::Status PreVisit(const CollectionTypeSection& message) = 0;
  virtual quor::Status PostVisit(const CollectionTypeSection& message) = 0;
  // CollectionTypeSections
  virtual quor::Status PreVisit(const List<CollectionTypeSection>& list) = 0;
  // The list pair encloses the pairs of its items. For two sections the order is list pre, section
  // pre, section post, section pre, section post, list post, with the hooks of each section's own
  // children nested deeper.
  virtual quor::Status PostVisit(const List<CollectionTypeSection>& list) = 0;
  virtual quor::Status PreVisit(const Command& message) = 0;
  // A Command has a pair of its own besides the Extension hooks. The other extendable messages
  // Type, Model, TemplateConfig, DecoratorConfig, ImageProcessor and EntitiesConfig have none, so
  // a delegate learns of them only through the Extension hooks.
  virtual quor::Status PostVisit(const Command& message) = 0;
  virtual quor::Status PreVisit(const CommandProperties& message) = 0;
  virtual quor::Status PostVisit(const CommandProperties& message) = 0;
  virtual quor::Status PreVisit(const CommandRun& message) = 0;
  virtual quor::Status PostVisit(const CommandRun& message) = 0;
  // CommandRuns
  virtual quor::Status PreVisit(const List<CommandRun>& list) = 0;
  virtual quor::Status PostVisit(const List<CommandRun>& list) = 0;
  // Commands
  virtual quor::Status PreVisit(const List<Command>& list) = 0;
  // SerialCommand and ParallelCommand both report their repeated commands through this pair. The
  // list alone does not tell them apart; the enclosing message hooks do.
  virtual quor::Status PostVisit(const List<Command>& list) = 0;
  virtual quor::Status PreVisit(const ComponentType& message) = 0;
  virtual quor::Status PostVisit(const ComponentType& message) = 0;
  virtual quor::Status PreVisit(const ContainerType& message) = 0;
  virtual quor::Status PostVisit(const ContainerType& message) = 0;
  virtual quor::Status PreVisit(const DecoratedTemplateConfig& message) = 0;
  virtual quor::Status PostVisit(const DecoratedTemplateConfig& message) = 0;
  virtual quor::Status PreVisit(const DelayedCommand& message) = 0;
  virtual quor::Status PostVisit(const DelayedCommand& message) = 0;
  virtual quor::Status PreVisit(const Dimension& message) = 0;
  // The same pair serves a plain field such as a width and each side of a DimensionEdges. Which
  // field a Dimension belongs to can be settled in the post hook of the parent, where the parent
  // message shows the fields that are set.
  virtual quor::Status PostVisit(const Dimension& message) = 0;
  virtual quor::Status PreVisit(const DimensionEdges& message) = 0;
  virtual quor::Status PostVisit(const DimensionEdges& message) = 0;
  virtual quor::Status PreVisit(const DynamicEntitiesCommand& message) = 0;
  virtual quor::Status PostVisit(const DynamicEntitiesCommand& message) = 0;
  virtual quor::Status PreVisit(const EditableTextType& message) = 0;
  virtual quor::Status PostVisit(const EditableTextType& message) = 0;
  virtual quor::Status PreVisit(const QuorTemplateConfig& message) = 0;
  virtual quor::Status PostVisit(const QuorTemplateConfig& message) = 0;
  virtual quor::Status PreVisit(const Element& message) = 0;
  // Elements nest, so a child's pair runs completely between the two hooks of its parent: for a
  // root with children a and b the order is pre root, pre a, post a, pre b, post b, post root.
  // State for an open element therefore belongs on a stack, not in a single variable. If the walk
  // fails in between, this hook is not reached for the elements still open.
  virtual quor::Status PostVisit(const Element& message) = 0;
  // ElementList
  virtual quor::Status PreVisit(const List<Element>& list) = 0;
  virtual quor::Status PostVisit(const List<Element>& list) = 0;
  virtual quor::Status PreVisit(const EntityMapping& message) = 0;
  virtual quor::Status PostVisit(const EntityMapping& message) = 0;
  // EntityMappings
  virtual quor::Status PreVisit(const List<EntityMapping>& list) = 0;
  virtual quor::Status PostVisit(const List<EntityMapping>& list) = 0;
  virtual quor::Status PreVisit(const VylDecoratorConfig& message) = 0;
  virtual quor::Status PostVisit(const VylDecoratorConfig& message) = 0;
  virtual quor::Status PreVisit(const ExpandableTextType& message) = 0;
  virtual quor::Status PostVisit(const ExpandableTextType& message) = 0;
  // Protobuf extension numbers are unique only within the message they extend. The number alone
  // therefore does not say which kind of base is being visited, and that base is not passed here.
  virtual quor::Status PreVisitExtension(int number) = 0;
  // With a known extension, its own message hooks have already delivered the content. With an
  // unknown one, such as number 1003 on a Command, `base` is that Command, and it is the
  // delegate's only access to the data; the general Message type lets one hook serve every
  // extendable base.
  virtual quor::Status PostVisitExtension(int number, const google::protobuf::Message* base) = 0;
  virtual quor::Status PreVisitExtensionList() = 0;
  // The pre hook has no count, so the size of the list is first learned here. A delegate that
  // stacks one result per extension can take exactly `count` of them and leave those of an
  // enclosing list in place.
  virtual quor::Status PostVisitExtensionList(int count) = 0;
  virtual quor::Status PreVisit(const IdentifierProperties& message) = 0;
  // The attributes inside this message have no hooks, so they must be read from `message`. The
  // visitor's key sorting covers Struct entries only; ordering the attributes is up to the
  // delegate.
  virtual quor::Status PostVisit(const IdentifierProperties& message) = 0;
  virtual quor::Status PreVisit(const Image& message) = 0;
  virtual quor::Status PostVisit(const Image& message) = 0;
  virtual quor::Status PreVisit(const ImageSource& message) = 0;
  virtual quor::Status PostVisit(const ImageSource& message) = 0;
  // ImageSources
  virtual quor::Status PreVisit(const List<ImageSource>& list) = 0;
  virtual quor::Status PostVisit(const List<ImageSource>& list) = 0;
  virtual quor::Status PreVisit(const ImageType& message) = 0;
  virtual quor::Status PostVisit(const ImageType& message) = 0;
  virtual quor::Status PreVisit(const JavaScriptTemplateConfig& message) = 0;
  virtual quor::Status PostVisit(const JavaScriptTemplateConfig& message) = 0;
  virtual quor::Status PreVisit(const LayoutProperties& message) = 0;
  virtual quor::Status PostVisit(const LayoutProperties& message) = 0;
  virtual quor::Status PreVisit(const LocalEntitiesConfig& message) = 0;
  virtual quor::Status PostVisit(const LocalEntitiesConfig& message) = 0;
  virtual quor::Status PreVisit(const LocalEntityMapping& message) = 0;
  virtual quor::Status PostVisit(const LocalEntityMapping& message) = 0;
  // LocalEntityMappings
  virtual quor::Status PreVisit(const List<LocalEntityMapping>& list) = 0;
  virtual quor::Status PostVisit(const List<LocalEntityMapping>& list) = 0;
  virtual quor::Status PreVisit(const ListValue& message) = 0;
  virtual quor::Status PostVisit(const ListValue& message) = 0;
  virtual quor::Status PreVisit(const NativeTemplateConfig& message) = 0;
  virtual quor::Status PostVisit(const NativeTemplateConfig& message) = 0;
  virtual quor::Status PreVisit(const OptimisticUpdateCommand& message) = 0;
  virtual quor::Status PostVisit(const OptimisticUpdateCommand& message) = 0;
  virtual quor::Status PreVisit(const ParallelCommand& message) = 0;
  virtual quor::Status PostVisit(const ParallelCommand& message) = 0;
  virtual quor::Status PreVisit(const Point& message) = 0;
  virtual quor::Status PostVisit(const Point& message) = 0;
  virtual quor::Status PreVisit(const Properties& message) = 0;
  virtual quor::Status PostVisit(const Properties& message) = 0;
  virtual quor::Status PreVisit(const RectCorners& message) = 0;
  virtual quor::Status PostVisit(const RectCorners& message) = 0;
  virtual quor::Status PreVisit(const ScrollableContainerType& message) = 0;
  virtual quor::Status PostVisit(const ScrollableContainerType& message) = 0;
  virtual quor::Status PreVisit(const SerialCommand& message) = 0;
  virtual quor::Status PostVisit(const SerialCommand& message) = 0;
  virtual quor::Status PreVisit(const SetEntityCommand& message) = 0;
  virtual quor::Status PostVisit(const SetEntityCommand& message) = 0;
  virtual quor::Status PreVisit(const Size& message) = 0;
  virtual quor::Status PostVisit(const Size& message) = 0;
  virtual quor::Status PreVisit(const StoreConfig& message) = 0;
  virtual quor::Status PostVisit(const StoreConfig& message) = 0;
  virtual quor::Status PreVisit(const Struct& message, bool is_model) = 0;
  // For a Struct nested in a Value, `is_model` is false even when the outermost Struct belongs to
  // a Model. The map keys have no hook: only the values are visited, so a delegate pairing the two
  // must read the keys from `message` in the order in which the visitor took the values.
  virtual quor::Status PostVisit(const Struct& message, bool is_model) = 0;
  virtual quor::Status PreVisit(const StyleProperties& message) = 0;
  virtual quor::Status PostVisit(const StyleProperties& message) = 0;
  virtual quor::Status PreVisit(const StyleRun& message) = 0;
  virtual quor::Status PostVisit(const StyleRun& message) = 0;
  // StyleRuns
  virtual quor::Status PreVisit(const List<StyleRun>& list) = 0;
  virtual quor::Status PostVisit(const List<StyleRun>& list) = 0;
  virtual quor::Status PreVisit(const TextType& message) = 0;
  virtual quor::Status PostVisit(const TextType& message) = 0;
  virtual quor::Status PreVisit(const TransformEntityCommand& message) = 0;
  virtual quor::Status PostVisit(const TransformEntityCommand& message) = 0;
  virtual quor::Status PreVisit(const UpdateEntityCommand& message) = 0;
  virtual quor::Status PostVisit(const UpdateEntityCommand& message) = 0;
  virtual quor::Status PreVisit(const UriDecoratorConfig& message) = 0;
  virtual quor::Status PostVisit(const UriDecoratorConfig& message) = 0;
  virtual quor::Status PreVisit(const UriTemplateConfig& message) = 0;
  virtual quor::Status PostVisit(const UriTemplateConfig& message) = 0;
  virtual quor::Status PreVisit(const Value& message) = 0;
  // Values recurse through Struct and ListValue. There is no list pair for the values of a
  // ListValue, so its post hook must take the number of items from the message itself.
  virtual quor::Status PostVisit(const Value& message) = 0;
};

}  // namespace vantra::tessel

#endif  // TESSEL_PB_TO_FB_PB_TREE_VISITOR_DELEGATE_H_
