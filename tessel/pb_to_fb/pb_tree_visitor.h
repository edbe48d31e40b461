// PBTreeVisitor walks one parsed Element tree depth first and reports every
// message, list and extension to a PBTreeVisitorDelegate:
//   PBTreeVisitor visitor(/*sort_keys=*/false);
//   quor::Status status = visitor.Visit(root, &delegate);
// The walk never changes the tree; the first failing hook or child is its result.
#ifndef TESSEL_PB_TO_FB_PB_TREE_VISITOR_H_
#define TESSEL_PB_TO_FB_PB_TREE_VISITOR_H_

#include "google/protobuf/message.h"
#include "quor/cc/status.h"
#include "tessel/pb_to_fb/pb_tree_visitor_delegate.h"
#include "tessel/pb_to_fb/ui_schema.h"

namespace vantra::tessel {

class PBTreeVisitor {
 public:
  // With `sort_keys`, the entries of a Struct are visited in ascending byte-wise
  // key order; otherwise in the map's own iteration order.
  explicit PBTreeVisitor(bool sort_keys) : sort_keys_(sort_keys) {}

  quor::Status Visit(const Element& root, PBTreeVisitorDelegate* delegate);

 private:
  template <typename M>
  using List = PBTreeVisitorDelegate::List<M>;

  // Messages with children; the leaves go through VisitLeaf.
  quor::Status VisitMessage(const Element& message);
  quor::Status VisitMessage(const TextType& message);
  quor::Status VisitMessage(const ImageType& message);
  quor::Status VisitMessage(const ExpandableTextType& message);
  quor::Status VisitMessage(const EditableTextType& message);
  quor::Status VisitMessage(const ComponentType& message);
  quor::Status VisitMessage(const StoreConfig& message);
  quor::Status VisitMessage(const LocalEntitiesConfig& message);
  quor::Status VisitMessage(const CollectionType& message);
  quor::Status VisitMessage(const CollectionTypeSection& message);
  quor::Status VisitMessage(const AnimatedVectorType& message);
  quor::Status VisitMessage(const DecoratedTemplateConfig& message);
  quor::Status VisitMessage(const AttributedString& message);
  quor::Status VisitMessage(const CommandRun& message);
  quor::Status VisitMessage(const DimensionEdges& message);
  quor::Status VisitMessage(const Image& message);
  quor::Status VisitMessage(const ImageSource& message);
  quor::Status VisitMessage(const Properties& message);
  quor::Status VisitMessage(const StyleProperties& message);
  quor::Status VisitMessage(const LayoutProperties& message);
  quor::Status VisitMessage(const CommandProperties& message);
  quor::Status VisitMessage(const ScrollableContainerType& message);
  quor::Status VisitMessage(const SerialCommand& message);
  quor::Status VisitMessage(const ParallelCommand& message);
  quor::Status VisitMessage(const OptimisticUpdateCommand& message);
  quor::Status VisitMessage(const DynamicEntitiesCommand& message);
  quor::Status VisitMessage(const DelayedCommand& message);
  quor::Status VisitMessage(const Command& message);
  quor::Status VisitMessage(const Struct& message, bool is_model);
  quor::Status VisitMessage(const Value& message);
  quor::Status VisitMessage(const ListValue& message);

  // A message without children: its two hooks.
  template <typename M>
  quor::Status VisitLeaf(const M& message);
  // The pre hook, `children`, then the post hook.
  template <typename M, typename Children>
  quor::Status WithHooks(const M& message, Children children);
  // The list hooks around each item visited as a message (VisitLeaf for leaves).
  template <typename M>
  quor::Status VisitList(const List<M>& list);
  template <typename M>
  quor::Status VisitLeafList(const List<M>& list);

  // The three ways an extendable base carries its extensions.
  template <typename Base>
  quor::Status VisitSingleExtension(const Base& base);
  template <typename Base>
  quor::Status VisitCountedExtension(const Base& base);
  template <typename Base>
  quor::Status VisitExtensionList(const Base& base);
  // SerialCommand and ParallelCommand: their `commands` list around the
  // repeated commands.
  template <typename CommandList>
  quor::Status VisitCommandList(const CommandList& message);
  // The items of a repeated extendable field, each a single extension.
  template <typename Base>
  quor::Status VisitRepeatedExtensions(const List<Base>& items);

  // Visits extension `number` of `base` when the walk knows it and sets
  // `*listed`; leaves `*listed` false for an extension it does not know.
  quor::Status VisitListedExtension(const Type& base, int number, bool* listed);
  quor::Status VisitListedExtension(const Command& base, int number, bool* listed);
  quor::Status VisitListedExtension(const TemplateConfig& base, int number, bool* listed);
  quor::Status VisitListedExtension(const DecoratorConfig& base, int number, bool* listed);
  quor::Status VisitListedExtension(const ImageProcessor& base, int number, bool* listed);
  quor::Status VisitListedExtension(const EntitiesConfig& base, int number, bool* listed);
  quor::Status VisitListedExtension(const Model& base, int number, bool* listed);
  quor::Status VisitListedExtension(const Properties& base, int number, bool* listed);
  quor::Status VisitListedExtension(const StyleProperties::StylePropertiesExtensions& base,
                                    int number, bool* listed);

  const bool sort_keys_;
  PBTreeVisitorDelegate* delegate_ = nullptr;
};

}  // namespace vantra::tessel

#endif  // TESSEL_PB_TO_FB_PB_TREE_VISITOR_H_
