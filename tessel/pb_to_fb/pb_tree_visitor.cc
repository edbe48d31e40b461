/*
 * Walks a tree of protobuf messages depth first and reports it to a delegate, which gets a pre
 * hook before the children of a message or list and a post hook after them. The walk starts at an
 * Element, whose type and properties lead through protobuf extensions to further messages.
 * Templates find the set extensions by reflection, and overloads per base type turn an extension
 * number into a typed visit that leads back into the generic walk. Failures travel upward as
 * Status values, so a failing message hook or child visit ends the walk and the enclosing messages
 * get no post hook. The delegate is shared state, set at the entry point before a nested visit can
 * use it.
 */
#include "tessel/pb_to_fb/pb_tree_visitor.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "google/protobuf/descriptor.h"

namespace vantra::tessel {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using google::protobuf::Message;
using quor::Status;

// Every extension that `type`'s pool knows for it, in ascending field-number order.
std::vector<const FieldDescriptor*> PoolExtensions(const Descriptor* type) {
  std::vector<const FieldDescriptor*> extensions;
  type->file()->pool()->FindAllExtensions(type, &extensions);
  // FindAllExtensions promises no order, so the sort is what makes the order of extension hooks
  // repeatable and lets the first set entry count as the lowest number.
  std::sort(extensions.begin(), extensions.end(),
            [](const FieldDescriptor* a, const FieldDescriptor* b) {
              return a->number() < b->number();
            });
  return extensions;
}

// The extensions set on `base`, in ascending field-number order. The bases are
// generated classes whose extensions all live in the generated pool, so each
// known extension is asked for directly (the list is made once per base type)
// instead of listing every field of every message.
template <typename Base>
const std::vector<const FieldDescriptor*>& KnownExtensions() {
  // A static in a function template exists once per Base, and its initialization is thread-safe.
  // The vector is never deleted, so the returned reference stays valid even during program
  // shutdown. An extension registered after the first call for a Base is not picked up.
  static const std::vector<const FieldDescriptor*>* const known =
      new std::vector<const FieldDescriptor*>(PoolExtensions(Base::descriptor()));
  return *known;
}

// `reflection` is the base's own, asked for once per base rather than once per
// extension.
bool IsSet(const Reflection& reflection, const Message& base, const FieldDescriptor* extension) {
  // Repeated fields have no presence, and calling HasField on one is a usage error in protobuf, so
  // a repeated extension counts as set once it holds at least one entry.
  return extension->is_repeated() ? reflection.FieldSize(base, extension) > 0
                                  : reflection.HasField(base, extension);
}

// The set extension with the lowest number, or null.
template <typename Base>
const FieldDescriptor* FirstSetExtension(const Base& base) {
  const Reflection& reflection = *base.GetReflection();
  // The list is ascending, so the first hit is the lowest number: with extensions 5 and 9 both
  // set, 5 is returned and 9 is never looked at.
  for (const FieldDescriptor* extension : KnownExtensions<Base>()) {
    if (IsSet(reflection, base, extension)) return extension;
  }
  return nullptr;
}

Status ExtensionNotFound(const char* text) { return Status(quor::kStatusExtensionNotFound, text); }

// What a base that lacks its one extension reports.
Status MissingExtension(const Type&) {
  // Overloads on the base type let the extension templates choose the text at compile time. A new
  // base passed to VisitSingleExtension or VisitCountedExtension needs its own overload here.
  // Properties and the style extensions have none because they go through VisitExtensionList,
  // which accepts an empty base.
  return ExtensionNotFound("pb_to_fb: Type extension not found.");
}
Status MissingExtension(const Command&) {
  return ExtensionNotFound("pb_to_fb: Command extension not found.");
}
Status MissingExtension(const TemplateConfig&) {
  return ExtensionNotFound("pb_to_fb: Template config extension not found.");
}
Status MissingExtension(const DecoratorConfig&) {
  return ExtensionNotFound("pb_to_fb: Decorator config extension not found.");
}
Status MissingExtension(const ImageProcessor&) {
  return ExtensionNotFound("pb_to_fb: Image processor extension not found.");
}
Status MissingExtension(const EntitiesConfig&) {
  return ExtensionNotFound("pb_to_fb: Entities config extension not found.");
}
Status MissingExtension(const Model&) {
  return ExtensionNotFound("pb_to_fb: Model extension not found.");
}

}  // namespace

Status PBTreeVisitor::Visit(const Element& root, PBTreeVisitorDelegate* delegate) {
  // The pointer is stored unchecked and used by the first hook, so it must not be null and must
  // outlive the call. A later Visit replaces it.
  delegate_ = delegate;
  return VisitMessage(root);
}

// ---- Generic shapes -------------------------------------------------------

template <typename M, typename Children>
Status PBTreeVisitor::WithHooks(const M& message, Children children) {
  // The delegate's overload is picked by the static type M. If the pre hook or a child fails,
  // PostVisit is skipped, so a delegate that opens something in PreVisit cannot count on PostVisit
  // to close it after an error.
  if (Status status = delegate_->PreVisit(message); !status.ok()) return status;
  if (Status status = children(); !status.ok()) return status;
  return delegate_->PostVisit(message);
}

template <typename M>
Status PBTreeVisitor::VisitLeaf(const M& message) {
  // The delegate still gets the whole message in both hooks; only the descent into its fields is
  // left out.
  return WithHooks(message, [] { return Status(); });
}

template <typename M>
Status PBTreeVisitor::VisitList(const List<M>& list) {
  // The list has its own hook pair around those of its items. An empty list still triggers both
  // list hooks, with nothing between them.
  return WithHooks(list, [&] {
    for (const M& item : list) {
      if (Status status = VisitMessage(item); !status.ok()) return status;
    }
    return Status();
  });
}

template <typename M>
Status PBTreeVisitor::VisitLeafList(const List<M>& list) {
  // Differs from VisitList in that items get their hook pair but are not descended into.
  return WithHooks(list, [&] {
    for (const M& item : list) {
      if (Status status = VisitLeaf(item); !status.ok()) return status;
    }
    return Status();
  });
}

// ---- Extensions -----------------------------------------------------------

// Only the first extension counts. Hook statuses are ignored except that of
// the post hook of an extension the walk does not know.
template <typename Base>
Status PBTreeVisitor::VisitSingleExtension(const Base& base) {
  // Any further extensions on the base are silently ignored, unlike in VisitCountedExtension,
  // which goes on through the rest.
  const FieldDescriptor* first = FirstSetExtension(base);
  if (first == nullptr) return MissingExtension(base);
  const int number = first->number();
  delegate_->PreVisitExtension(number);
  bool listed = false;
  // `listed` tells a known number from an unknown one, since both can come back with an OK status.
  // On failure the extension's post hook is not called.
  if (Status status = VisitListedExtension(base, number, &listed); !status.ok()) return status;
  // A non-null base in the post hook marks an extension the walk did not descend into and gives
  // the delegate the message that holds it. For an unlisted number 7 the calls are
  // PreVisitExtension(7), then PostVisitExtension(7, &base), whose status becomes the result.
  if (!listed) return delegate_->PostVisitExtension(number, &base);
  delegate_->PostVisitExtension(number, nullptr);
  return Status();
}

// Exactly one known extension must be present; an unknown one ends the visit
// with its post hook's status.
template <typename Base>
Status PBTreeVisitor::VisitCountedExtension(const Base& base) {
  const Reflection& reflection = *base.GetReflection();
  // Counts only extensions that were listed and visited without failure.
  int count = 0;
  // The set extensions in ascending number order; the walk leaves the base as it is.
  for (const FieldDescriptor* extension : KnownExtensions<Base>()) {
    if (!IsSet(reflection, base, extension)) continue;
    const int number = extension->number();
    delegate_->PreVisitExtension(number);
    bool listed = false;
    if (Status status = VisitListedExtension(base, number, &listed); !status.ok()) {
      return status;
    }
    // Returning here skips both the higher numbers and the count check. With a listed 3 and an
    // unlisted 8 set, 3 is walked in full, and then the delegate's status for 8 is the result.
    if (!listed) return delegate_->PostVisitExtension(number, &base);
    ++count;
    delegate_->PostVisitExtension(number, nullptr);
  }
  // Zero and more than one give the same error. The overloads for Model, EntitiesConfig and
  // ImageProcessor each list a single number, so for them the count ends at 0 or 1. If a second
  // number were listed and both were set, the error would come only after both had been walked and
  // reported.
  return count == 1 ? Status() : MissingExtension(base);
}

// Any number of extensions, known or not; only a failing visit of a known
// extension's message ends it.
template <typename Base>
Status PBTreeVisitor::VisitExtensionList(const Base& base) {
  // This status is dropped, whereas VisitRepeatedExtensions stops on it, so a delegate cannot veto
  // the list from here.
  delegate_->PreVisitExtensionList();
  const Reflection& reflection = *base.GetReflection();
  int count = 0;
  // The set extensions in ascending number order; the walk leaves the base as it is.
  for (const FieldDescriptor* extension : KnownExtensions<Base>()) {
    if (!IsSet(reflection, base, extension)) continue;
    const int number = extension->number();
    delegate_->PreVisitExtension(number);
    bool listed = false;
    if (Status status = VisitListedExtension(base, number, &listed); !status.ok()) {
      return status;
    }
    // An unlisted extension is handed over with its base and the loop goes on, because here
    // several extensions may stand side by side.
    delegate_->PostVisitExtension(number, listed ? nullptr : &base);
    // Unlisted extensions count too: two listed and one unlisted give PostVisitExtensionList(3).
    ++count;
  }
  // Reached even when nothing is set, with a count of 0, but not after a failed visit.
  delegate_->PostVisitExtensionList(count);
  return Status();
}

// Here the list holds several bases with one extension each, not one base with several. Each item
// goes straight to VisitSingleExtension, so its own PreVisit and PostVisit hooks do not run. An
// item without an extension fails the whole list, which is why items.size() equals the number of
// extensions reported.
template <typename Base>
Status PBTreeVisitor::VisitRepeatedExtensions(const List<Base>& items) {
  if (Status status = delegate_->PreVisitExtensionList(); !status.ok()) return status;
  for (const Base& item : items) {
    if (Status status = VisitSingleExtension(item); !status.ok()) return status;
  }
  return delegate_->PostVisitExtensionList(items.size());
}

Status PBTreeVisitor::VisitListedExtension(const Type& base, int number, bool* listed) {
  *listed = true;
  // `listed` is set up front because each case returns directly; only a number without a case
  // reaches the reset below. To support another extension, add a case that calls VisitMessage if
  // it has children to walk, or VisitLeaf if the hooks are enough.
  switch (number) {
    case CollectionType::kCollectionTypeFieldNumber:
      return VisitMessage(base.GetExtension(CollectionType::collection_type));
    case ContainerType::kContainerTypeFieldNumber:
      return VisitLeaf(base.GetExtension(ContainerType::container_type));
    case ImageType::kImageTypeFieldNumber:
      return VisitMessage(base.GetExtension(ImageType::image_type));
    case TextType::kTextTypeFieldNumber:
      return VisitMessage(base.GetExtension(TextType::text_type));
    case CellType::kCellTypeFieldNumber:
      return VisitLeaf(base.GetExtension(CellType::cell_type));
    case ComponentType::kComponentTypeFieldNumber:
      return VisitMessage(base.GetExtension(ComponentType::component_type));
    case EditableTextType::kEditableTextTypeFieldNumber:
      return VisitMessage(base.GetExtension(EditableTextType::editable_text_type));
    case AnimatedVectorType::kAnimatedVectorTypeFieldNumber:
      return VisitMessage(base.GetExtension(AnimatedVectorType::animated_vector_type));
    case ExpandableTextType::kExpandableTextTypeFieldNumber:
      return VisitMessage(base.GetExtension(ExpandableTextType::expandable_text_type));
    case ScrollableContainerType::kScrollableContainerTypeFieldNumber:
      return VisitMessage(base.GetExtension(ScrollableContainerType::scrollable_container_type));
  }
  *listed = false;
  return Status();
}

Status PBTreeVisitor::VisitListedExtension(const Command& base, int number, bool* listed) {
  *listed = true;
  // Commands that can hold further commands or an entities config are descended into, while the
  // set, update and transform commands end at their hooks. This makes the walk recursive: a serial
  // command inside a delayed command comes through here twice, so stack use grows with nesting
  // depth.
  switch (number) {
    case OptimisticUpdateCommand::kOptimisticUpdateCommandFieldNumber:
      return VisitMessage(base.GetExtension(OptimisticUpdateCommand::optimistic_update_command));
    case ParallelCommand::kParallelCommandFieldNumber:
      return VisitMessage(base.GetExtension(ParallelCommand::parallel_command));
    case SerialCommand::kSerialCommandFieldNumber:
      return VisitMessage(base.GetExtension(SerialCommand::serial_command));
    case SetEntityCommand::kSetEntityCommandFieldNumber:
      return VisitLeaf(base.GetExtension(SetEntityCommand::set_entity_command));
    case UpdateEntityCommand::kUpdateEntityCommandFieldNumber:
      return VisitLeaf(base.GetExtension(UpdateEntityCommand::update_entity_command));
    case DelayedCommand::kDelayedCommandFieldNumber:
      return VisitMessage(base.GetExtension(DelayedCommand::delayed_command));
    case TransformEntityCommand::kTransformEntityCommandFieldNumber:
      return VisitLeaf(base.GetExtension(TransformEntityCommand::transform_entity_command));
    case DynamicEntitiesCommand::kDynamicEntitiesCommandFieldNumber:
      return VisitMessage(base.GetExtension(DynamicEntitiesCommand::dynamic_entities_command));
  }
  *listed = false;
  return Status();
}

Status PBTreeVisitor::VisitListedExtension(const TemplateConfig& base, int number, bool* listed) {
  *listed = true;
  // Only the decorated config leads further; it can contain another template config and so come
  // back to this switch.
  switch (number) {
    case QuorTemplateConfig::kQuorTemplateConfigFieldNumber:
      return VisitLeaf(base.GetExtension(QuorTemplateConfig::quor_template_config));
    case JavaScriptTemplateConfig::kJavaScriptTemplateConfigFieldNumber:
      return VisitLeaf(base.GetExtension(JavaScriptTemplateConfig::java_script_template_config));
    case UriTemplateConfig::kUriTemplateConfigFieldNumber:
      return VisitLeaf(base.GetExtension(UriTemplateConfig::uri_template_config));
    case DecoratedTemplateConfig::kDecoratedTemplateConfigFieldNumber:
      return VisitMessage(base.GetExtension(DecoratedTemplateConfig::decorated_template_config));
    case NativeTemplateConfig::kNativeTemplateConfigFieldNumber:
      return VisitLeaf(base.GetExtension(NativeTemplateConfig::native_template_config));
  }
  *listed = false;
  return Status();
}

Status PBTreeVisitor::VisitListedExtension(const DecoratorConfig& base, int number, bool* listed) {
  *listed = true;
  switch (number) {
    case VylDecoratorConfig::kVylDecoratorConfigFieldNumber:
      return VisitLeaf(base.GetExtension(VylDecoratorConfig::vyl_decorator_config));
    case UriDecoratorConfig::kUriDecoratorConfigFieldNumber:
      return VisitLeaf(base.GetExtension(UriDecoratorConfig::uri_decorator_config));
  }
  *listed = false;
  return Status();
}

Status PBTreeVisitor::VisitListedExtension(const ImageProcessor& base, int number, bool* listed) {
  *listed = number == BorderImageProcessor::kBorderImageProcessorFieldNumber;
  // Returning before GetExtension matters because reading an unset extension yields a default
  // instance, which would be reported as if it were present.
  if (!*listed) return Status();
  return VisitLeaf(base.GetExtension(BorderImageProcessor::border_image_processor));
}

Status PBTreeVisitor::VisitListedExtension(const EntitiesConfig& base, int number, bool* listed) {
  *listed = number == LocalEntitiesConfig::kLocalEntitiesConfigFieldNumber;
  if (!*listed) return Status();
  return VisitMessage(base.GetExtension(LocalEntitiesConfig::local_entities_config));
}

Status PBTreeVisitor::VisitListedExtension(const Model& base, int number, bool* listed) {
  *listed = number == Struct::kStructModelFieldNumber;
  if (!*listed) return Status();
  // The flag reaches the Struct hooks, so a delegate can tell the model's top-level Struct from
  // those nested inside values, which are visited with false.
  return VisitMessage(base.GetExtension(Struct::struct_model), /*is_model=*/true);
}

Status PBTreeVisitor::VisitListedExtension(const Properties& base, int number, bool* listed) {
  *listed = true;
  // Reached from VisitExtensionList, so several of these may be visited for one message. They come
  // in field-number order, whatever the order of the cases.
  switch (number) {
    case LayoutProperties::kLayoutPropertiesFieldNumber:
      return VisitMessage(base.GetExtension(LayoutProperties::layout_properties));
    case StyleProperties::kStylePropertiesFieldNumber:
      return VisitMessage(base.GetExtension(StyleProperties::style_properties));
    case CommandProperties::kCommandPropertiesFieldNumber:
      return VisitMessage(base.GetExtension(CommandProperties::command_properties));
    case AccessibilityProperties::kAccessibilityPropertiesFieldNumber:
      return VisitLeaf(base.GetExtension(AccessibilityProperties::accessibility_properties));
    case IdentifierProperties::kIdentifierPropertiesFieldNumber:
      return VisitLeaf(base.GetExtension(IdentifierProperties::identifier_properties));
  }
  *listed = false;
  return Status();
}

Status PBTreeVisitor::VisitListedExtension(const StyleProperties::StylePropertiesExtensions& base,
                                           int number, bool* listed) {
  *listed = number == BackgroundColor::kBackgroundColorFieldNumber;
  if (!*listed) return Status();
  return VisitLeaf(base.GetExtension(BackgroundColor::background_color));
}

// ---- Messages with children ----------------------------------------------

Status PBTreeVisitor::VisitMessage(const Element& message) {
  // The order is fixed: type, properties, then children. A missing type is fine, but a type that
  // is present without an extension fails the walk. The child list's hooks run even for an element
  // with no children.
  return WithHooks(message, [&] {
    if (message.has_type()) {
      if (Status status = VisitSingleExtension(message.type()); !status.ok()) return status;
    }
    if (message.has_properties()) {
      if (Status status = VisitMessage(message.properties()); !status.ok()) return status;
    }
    return VisitList(message.child_elements());
  });
}

Status PBTreeVisitor::VisitMessage(const Properties& message) {
  return WithHooks(message, [&] { return VisitExtensionList(message); });
}

Status PBTreeVisitor::VisitMessage(const Command& message) {
  // These Command hooks run when a command is a plain field. Commands inside a serial or parallel
  // list bypass this method and show up only through the extension hooks.
  return WithHooks(message, [&] { return VisitSingleExtension(message); });
}

// Visits `message.field()` when `has_field()`, stopping at a failure.
#define VISIT_IF_SET(visit, message, field)                                  \
  if (message.has_##field()) {                                               \
    if (Status status = visit(message.field()); !status.ok()) return status; \
  }

Status PBTreeVisitor::VisitMessage(const TextType& message) {
  // Unset fields are skipped without a hook. The delegate sees set ones in the order written here,
  // which does not depend on field numbers.
  return WithHooks(message, [&] {
    VISIT_IF_SET(VisitMessage, message, text);
    VISIT_IF_SET(VisitMessage, message, truncation_text);
    VISIT_IF_SET(VisitMessage, message, additional_truncation_text);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const ImageType& message) {
  return WithHooks(message, [&] {
    VISIT_IF_SET(VisitMessage, message, image);
    VISIT_IF_SET(VisitMessage, message, default_image);
    VISIT_IF_SET(VisitMessage, message, error_image);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const ExpandableTextType& message) {
  return WithHooks(message, [&] {
    VISIT_IF_SET(VisitMessage, message, text);
    VISIT_IF_SET(VisitMessage, message, truncation_text);
    VISIT_IF_SET(VisitMessage, message, additional_truncation_text);
    VISIT_IF_SET(VisitMessage, message, expand_indicator_text);
    VISIT_IF_SET(VisitMessage, message, collapse_indicator_text);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const EditableTextType& message) {
  // Text fields come before the event handlers.
  return WithHooks(message, [&] {
    VISIT_IF_SET(VisitMessage, message, text);
    VISIT_IF_SET(VisitMessage, message, placeholder_text);
    VISIT_IF_SET(VisitMessage, message, on_focus);
    VISIT_IF_SET(VisitMessage, message, on_blur);
    VISIT_IF_SET(VisitMessage, message, on_change);
    VISIT_IF_SET(VisitMessage, message, on_clear);
    return Status();
  });
}

// Its `properties` Struct is not walked.
Status PBTreeVisitor::VisitMessage(const ComponentType& message) {
  return WithHooks(message, [&] {
    // The checks differ: extra extensions on template_config are ignored after the first, while
    // model and entities_config go through the counting visit. Each of the fields may be absent,
    // but one that is present and empty is an error.
    VISIT_IF_SET(VisitSingleExtension, message, template_config);
    VISIT_IF_SET(VisitMessage, message, store_config);
    VISIT_IF_SET(VisitCountedExtension, message, model);
    VISIT_IF_SET(VisitCountedExtension, message, entities_config);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const StoreConfig& message) {
  // The mappings are reported one by one between the hooks of their list.
  return WithHooks(message, [&] { return VisitLeafList(message.entity_mappings()); });
}

Status PBTreeVisitor::VisitMessage(const LocalEntitiesConfig& message) {
  return WithHooks(message, [&] { return VisitLeafList(message.mappings()); });
}

Status PBTreeVisitor::VisitMessage(const CollectionType& message) {
  return WithHooks(message, [&] {
    // Sections are walked ahead of the insets and the scroll handler, and their list hooks run
    // even if there are none.
    if (Status status = VisitList(message.sections()); !status.ok()) return status;
// The deprecated section_inset is walked like any other field.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    VISIT_IF_SET(VisitMessage, message, section_inset);
#pragma GCC diagnostic pop
    VISIT_IF_SET(VisitMessage, message, content_inset);
    VISIT_IF_SET(VisitMessage, message, on_scroll);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const CollectionTypeSection& message) {
  return WithHooks(message, [&] { return VisitList(message.items()); });
}

Status PBTreeVisitor::VisitMessage(const AnimatedVectorType& message) {
  return WithHooks(message, [&] {
    // The animation and both state fields end at their hooks; only the completion handlers are
    // descended into.
    VISIT_IF_SET(VisitLeaf, message, animation);
    VISIT_IF_SET(VisitLeaf, message, progress_state);
    VISIT_IF_SET(VisitLeaf, message, frame_state);
    VISIT_IF_SET(VisitMessage, message, on_progress_complete);
    VISIT_IF_SET(VisitMessage, message, on_frame_complete);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const DecoratedTemplateConfig& message) {
  return WithHooks(message, [&] {
    // Decorators are reported before the template they wrap. An empty decorator list passes with a
    // count of 0, but a decorator without an extension fails the walk.
    if (Status status = VisitRepeatedExtensions(message.decorator_configs()); !status.ok()) {
      return status;
    }
    VISIT_IF_SET(VisitSingleExtension, message, template_config);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const AttributedString& message) {
  return WithHooks(message, [&] {
    // Command runs are descended into for their handlers, while style runs get hooks only. Both
    // lists are reported even when empty.
    if (Status status = VisitList(message.command_runs()); !status.ok()) return status;
    return VisitLeafList(message.style_runs());
  });
}

Status PBTreeVisitor::VisitMessage(const CommandRun& message) {
  return WithHooks(message, [&] {
    VISIT_IF_SET(VisitMessage, message, on_tap);
    VISIT_IF_SET(VisitMessage, message, on_long_press);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const DimensionEdges& message) {
  return WithHooks(message, [&] {
    // Overlapping edges are not merged: if both `top` and `all` are set, each is reported, and
    // working out which one applies is left to the delegate.
    VISIT_IF_SET(VisitLeaf, message, top);
    VISIT_IF_SET(VisitLeaf, message, left);
    VISIT_IF_SET(VisitLeaf, message, bottom);
    VISIT_IF_SET(VisitLeaf, message, right);
    VISIT_IF_SET(VisitLeaf, message, start);
    VISIT_IF_SET(VisitLeaf, message, end);
    VISIT_IF_SET(VisitLeaf, message, horizontal);
    VISIT_IF_SET(VisitLeaf, message, vertical);
    VISIT_IF_SET(VisitLeaf, message, all);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const Image& message) {
  return WithHooks(message, [&] {
    if (Status status = VisitList(message.sources()); !status.ok()) return status;
    // The processor is optional, but once present it must carry an extension.
    VISIT_IF_SET(VisitCountedExtension, message, processor);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const ImageSource& message) {
  return WithHooks(message, [&] {
    VISIT_IF_SET(VisitLeaf, message, client_resource);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const StyleProperties& message) {
  return WithHooks(message, [&] {
    VISIT_IF_SET(VisitLeaf, message, border_radius_corners);
    // An absent field gives no extension-list hooks at all, while a present but empty one gives
    // the pair with a count of 0.
    VISIT_IF_SET(VisitExtensionList, message, style_properties_extensions);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const LayoutProperties& message) {
  return WithHooks(message, [&] {
    // Position, margin and padding have parts of their own to walk; the single dimensions end at
    // their hooks.
    VISIT_IF_SET(VisitMessage, message, position);
    VISIT_IF_SET(VisitLeaf, message, height);
    VISIT_IF_SET(VisitLeaf, message, width);
    VISIT_IF_SET(VisitLeaf, message, min_width);
    VISIT_IF_SET(VisitLeaf, message, min_height);
    VISIT_IF_SET(VisitLeaf, message, max_width);
    VISIT_IF_SET(VisitLeaf, message, max_height);
    VISIT_IF_SET(VisitMessage, message, margin);
    VISIT_IF_SET(VisitMessage, message, padding);
    VISIT_IF_SET(VisitLeaf, message, flex_basis);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const CommandProperties& message) {
  return WithHooks(message, [&] {
    VISIT_IF_SET(VisitMessage, message, on_tap);
    VISIT_IF_SET(VisitMessage, message, on_long_press);
    VISIT_IF_SET(VisitMessage, message, on_visible);
    VISIT_IF_SET(VisitMessage, message, on_first_visible);
    VISIT_IF_SET(VisitMessage, message, on_hidden);
    VISIT_IF_SET(VisitMessage, message, touch_expansion);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const ScrollableContainerType& message) {
  return WithHooks(message, [&] {
    VISIT_IF_SET(VisitLeaf, message, content_offset);
    VISIT_IF_SET(VisitLeaf, message, content_size);
    VISIT_IF_SET(VisitMessage, message, on_scroll);
    return Status();
  });
}

template <typename CommandList>
Status PBTreeVisitor::VisitCommandList(const CommandList& message) {
  // The hooks nest as message, command list, extension list, then one extension per command.
  // VisitList would not do here, as it would send each item through VisitMessage and add Command
  // hooks. The walk treats serial and parallel commands alike and reports the commands in list
  // order.
  return WithHooks(message, [&] {
    return WithHooks(message.commands(),
                     [&] { return VisitRepeatedExtensions(message.commands()); });
  });
}

Status PBTreeVisitor::VisitMessage(const SerialCommand& message) {
  return VisitCommandList(message);
}

Status PBTreeVisitor::VisitMessage(const ParallelCommand& message) {
  return VisitCommandList(message);
}

Status PBTreeVisitor::VisitMessage(const OptimisticUpdateCommand& message) {
  return WithHooks(message, [&] {
    // All four outcomes are walked if set, since the walk describes the commands and does not run
    // them.
    VISIT_IF_SET(VisitMessage, message, optimistic_command);
    VISIT_IF_SET(VisitMessage, message, async_command);
    VISIT_IF_SET(VisitMessage, message, success_command);
    VISIT_IF_SET(VisitMessage, message, failure_command);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const DynamicEntitiesCommand& message) {
  return WithHooks(message, [&] {
    VISIT_IF_SET(VisitCountedExtension, message, entities_config);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const DelayedCommand& message) {
  return WithHooks(message, [&] {
    // A delayed command with nothing inside is accepted and reported through its hooks alone.
    VISIT_IF_SET(VisitMessage, message, command);
    return Status();
  });
}

#undef VISIT_IF_SET

Status PBTreeVisitor::VisitMessage(const Struct& message, bool is_model) {
  // WithHooks passes only the message, so the hooks are called by hand here to hand on is_model.
  // The rule is the same: no post hook after a failure.
  if (Status status = delegate_->PreVisit(message, is_model); !status.ok()) return status;
  // Protobuf map fields iterate in an unspecified order, so sorting is what makes the hook
  // sequence repeatable. The keys "b", "B" and "a" come out as "B", "a", "b".
  if (sort_keys_) {
    // Views into the tree: ordered by key bytes, nothing copied but pointers.
    std::map<std::string_view, const Value*> sorted;
    // Keys in a map field are unique, so emplace drops nothing. The views and pointers refer to
    // the Struct itself, which must stay unchanged until the loop below is done.
    for (const auto& [key, value] : message.fields()) sorted.emplace(key, &value);
    for (const auto& [key, value] : sorted) {
      // The key is not passed on, so a delegate that pairs keys with values must get them from the
      // Struct in the same order.
      if (Status status = VisitMessage(*value); !status.ok()) return status;
    }
  } else {
    for (const auto& [key, value] : message.fields()) {
      if (Status status = VisitMessage(value); !status.ok()) return status;
    }
  }
  return delegate_->PostVisit(message, is_model);
}

Status PBTreeVisitor::VisitMessage(const Value& message) {
  return WithHooks(message, [&] {
    // Only lists and structs have anything below them; other kinds of value, or none, are left to
    // the hooks. Along with the list and struct visits this forms a recursion as deep as the data
    // is nested.
    if (message.has_list_value()) return VisitMessage(message.list_value());
    if (message.has_struct_value()) return VisitMessage(message.struct_value(), false);
    return Status();
  });
}

Status PBTreeVisitor::VisitMessage(const ListValue& message) {
  return WithHooks(message, [&] {
    // The loop runs directly inside the ListValue hooks, so unlike with VisitList the repeated
    // field gets no hook pair of its own.
    for (const Value& value : message.values()) {
      if (Status status = VisitMessage(value); !status.ok()) return status;
    }
    return Status();
  });
}

}  // namespace vantra::tessel
