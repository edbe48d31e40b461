/*
 * Turns a protobuf Element tree into one FlatBuffer. A visitor walks the tree and calls back once
 * the parts of a message are done, so a PostVisit finds those parts already built on typed stacks,
 * pops them, writes its own table and leaves the offset for its parent. Pops from one stack have
 * to mirror the order of the pushes. A message carried by an extension is built in a nested
 * builder, one per nesting depth, and its finished bytes are then copied into the enclosing
 * buffer. At the end the root is finished and the stack sizes show whether pushes and pops
 * balanced.
 */
#include "tessel/pb_to_fb/converter.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "absl/strings/str_cat.h"
#include "tessel/pb_to_fb/pb_tree_visitor.h"

namespace vantra::tessel::pb_to_fb {

using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;
using quor::Status;

namespace {

// Also the threshold for reserving: an estimate that fits in this first buffer needs no extra
// room.
constexpr size_t kInitialBuilderSize = 1024;
// Minimum alignment of the buffer memory; 8 covers the widest FlatBuffers scalars, doubles and
// 64-bit integers.
constexpr size_t kBufferAlignment = 8;
// About what one element of a real tree takes in the output (its table, kind
// and property groups in their nested buffers); the root builder reserves this
// much per element before the walk.
constexpr size_t kReservedBytesPerElement = 512;
// A larger reservation is left to the builder's own growth.
constexpr size_t kMaxReservedBytes = size_t{64} << 20;

// AnimatedVectorType.playback_state: STOPPED (3) and anything above is
// written as PLAYING (1).
constexpr int kPlaybackStateStopped = 3;
constexpr int kPlaybackStatePlaying = 1;

// Takes the top of `stack`. The visitor pairs every pop with an earlier push;
// an empty stack gives a null offset (a field left out) rather than a crash.
template <typename T>
T Pop(std::vector<T>* stack) {
  // For struct types such as fb::Dimension the default is a zero-valued struct, not an absent
  // field, so a caller that wants absence has to test presence itself.
  if (stack->empty()) return T();
  // Moved out before pop_back destroys the element; ExtensionData may own a released buffer, which
  // can be moved but not copied.
  T top = std::move(stack->back());
  stack->pop_back();
  return top;
}

// `present` has to be the condition under which the visitor walked the field. Popping for a field
// that was not visited would take a value belonging to a sibling or to a message further up, and
// every later pop from that stack would be off by one.
template <typename T>
T PopIf(bool present, std::vector<T>* stack) {
  return present ? Pop(stack) : T();
}

// Gives a fixed-layout struct, which FlatBuffers stores inline in the parent table, so nothing is
// written to a builder here.
fb::Dimension ToDimension(const Dimension& message) {
  return fb::Dimension(message.value(), message.unit());
}

Status NullKey(const char* text) { return Status(quor::kStatusConverterNullKey, text); }

}  // namespace

// Nested builders are made here, so they share one set of options. The null allocator selects the
// FlatBuffers default, and `false` says that there is no allocator to own.
std::unique_ptr<FlatBufferBuilder> NewConversionBuilder() {
  auto builder =
      std::make_unique<FlatBufferBuilder>(kInitialBuilderSize, nullptr, false, kBufferAlignment);
  // A scalar equal to its schema default takes no room in the table, and the reader gets the
  // default back. The handlers rely on this when they pass the accessors of unset fields straight
  // through.
  builder->ForceDefaults(false);
  // Tables with the same field layout share one vtable, which pays off when a tree repeats the
  // same kind of element.
  builder->DedupVtables(true);
  return builder;
}

namespace {

// Growing from its first 1024 bytes, a builder moves everything built so far to
// a new buffer half as large again each time it fills up: for a large tree that
// is many copies of the output and fresh pages for every one. An empty builder
// is given room for about the whole output before the walk instead, judged by
// the number of elements, which costs far less to count than the tree's size.
size_t CountElements(const Element& element, size_t limit) {
  // Counts this element and then its children, handing each child only what is left of the limit.
  // For a limit of 1 or more the result therefore stays within the limit, and a huge tree is not
  // walked to its end. Elements held inside extensions, such as the items of a collection section,
  // are not reached through child_elements and do not count.
  size_t count = 1;
  for (const Element& child : element.child_elements()) {
    // Tested before the recursion so that the child gets a limit of at least 1. With count equal
    // to limit it would get 0, still count itself, and push the total over the limit.
    if (count >= limit) break;
    count += CountElements(child, limit - count);
  }
  return count;
}

// Works by making the builder allocate once and then emptying it. Only the builder passed to
// Convert is prepared like this; the nested ones grow by themselves and keep their memory between
// uses.
void ReserveForTree(const Element& element, FlatBufferBuilder* builder) {
  // A builder that already holds data is left alone, because the Clear below would throw that data
  // away.
  if (builder->GetSize() != 0) return;
  // 64 MiB at 512 bytes each gives 131072 elements, where the count stops, so `room` cannot exceed
  // kMaxReservedBytes or overflow.
  constexpr size_t kMaxElements = kMaxReservedBytes / kReservedBytesPerElement;
  const size_t room = CountElements(element, kMaxElements) * kReservedBytesPerElement;
  // Two elements give 1024 bytes, which the initial size covers; three give 1536 and do reserve.
  if (room <= kInitialBuilderSize) return;
  uint8_t* unused = nullptr;
  // Asking for a vector of `room` bytes forces the buffer to grow to that size in one step. The
  // bytes are never filled in, as the vector is dropped right after.
  builder->CreateUninitializedVector(room, 1, &unused);
  // Clear keeps the buffer and leaves the builder as it was before.
  builder->Clear();
}

}  // namespace

// Writes the finished tree into the caller's builder, which stays the caller's property.
// `sort_keys` goes to both the visitor and the converter, since the visitor's order of visiting
// and the converter's check for empty keys have to follow the same setting.
Status Convert(const Element& element, FlatBufferBuilder* builder, bool sort_keys) {
  ReserveForTree(element, builder);
  impl::Converter converter(builder, sort_keys);
  PBTreeVisitor visitor(sort_keys);
  // After an error the root is not finished, so the builder holds only partial contents and must
  // not be read as a complete buffer.
  if (Status status = visitor.Visit(element, &converter); !status.ok()) return status;
  return converter.FinishAndCheck();
}

namespace impl {

// The root builder sits at index 0 of builder_stack_. Nested builders use the same depth numbers,
// so the first extension level is 1 and slot 0 of nested_builders_ stays null.
Converter::Converter(FlatBufferBuilder* builder, bool sort_keys)
    : root_builder_(builder), builder_stack_{builder}, sort_keys_(sort_keys) {}

// Call once, after a visit that succeeded. The root element is the last one pushed, so it is on
// top. Finishing comes before the check, which means that a mismatch is reported although the
// builder already holds a finished buffer; the status decides whether the buffer may be used.
Status Converter::FinishAndCheck() {
  // The guard avoids back() on an empty vector; a missing root is then reported by the check as
  // expected 1, actual 0.
  if (!element_stack_.empty()) root_builder_->Finish(element_stack_.back());
  struct StackSize {
    const char* name;
    size_t expected;
    size_t actual;
  };
  // A new stack needs a row here, or values left on it go unnoticed. Popping an empty stack leaves
  // its size at 0, so for the rows that expect 0 this catches values that were pushed and not
  // taken.
  const StackSize sizes[] = {
      {"builder_stack_", 1, builder_stack_.size()},
      {"animated_vector_frame_state_stack_", 0, animated_vector_frame_state_stack_.size()},
      {"animated_vector_progress_state_stack_", 0, animated_vector_progress_state_stack_.size()},
      {"animated_vector_type_source_stack_", 0, animated_vector_type_source_stack_.size()},
      {"attributed_string_stack_", 0, attributed_string_stack_.size()},
      {"client_resource_stack_", 0, client_resource_stack_.size()},
      {"collection_type_section_stack_", 0, collection_type_section_stack_.size()},
      {"collection_type_sections_stack_", 0, collection_type_sections_stack_.size()},
      {"command_run_stack_", 0, command_run_stack_.size()},
      {"command_runs_stack_", 0, command_runs_stack_.size()},
      {"dimension_stack_", 0, dimension_stack_.size()},
      {"dimension_edges_stack_", 0, dimension_edges_stack_.size()},
      {"element_stack_", 1, element_stack_.size()},
      {"elements_stack_", 0, elements_stack_.size()},
      {"entity_mapping_stack_", 0, entity_mapping_stack_.size()},
      {"extension_stack_", 0, extension_stack_.size()},
      {"extension_data_stack_", 0, extension_data_stack_.size()},
      {"extension_list_stack_", 0, extension_list_stack_.size()},
      {"image_stack_", 0, image_stack_.size()},
      {"image_source_stack_", 0, image_source_stack_.size()},
      {"image_sources_stack_", 0, image_sources_stack_.size()},
      {"list_value_stack_", 0, list_value_stack_.size()},
      {"local_entity_mapping_stack_", 0, local_entity_mapping_stack_.size()},
      {"local_entity_mappings_stack_", 0, local_entity_mappings_stack_.size()},
      {"point_stack_", 0, point_stack_.size()},
      {"rect_corners_stack_", 0, rect_corners_stack_.size()},
      {"size_stack_", 0, size_stack_.size()},
      {"store_config_stack_", 0, store_config_stack_.size()},
      {"struct_stack_", 0, struct_stack_.size()},
      {"style_run_stack_", 0, style_run_stack_.size()},
      {"style_runs_stack_", 0, style_runs_stack_.size()},
      {"value_stack_", 0, value_stack_.size()},
  };
  // Stops at the first mismatch in table order. A single Dimension that no parent popped is
  // reported for "dimension_stack_" with expected 0 and actual 1.
  for (const StackSize& stack : sizes) {
    if (stack.actual != stack.expected) {
      return Status(quor::kStatusConverterStackSizeMismatch,
                    absl::StrCat("pb_to_fb: Unexpected size for \"", stack.name,
                                 "\"\nExpected: ", stack.expected, ", Actual: ", stack.actual));
    }
  }
  return Status();
}

// ---- Helpers --------------------------------------------------------------

template <typename T>
Status Converter::FinishExtensionMessage(Offset<T> root) {
  // Ends a message that travels inside an extension. The table becomes the root of the current
  // builder, and a record of the bytes goes onto extension_data_stack_ for PostVisitExtension to
  // pick up. Nothing more may be added to this builder until it is cleared or released.
  FlatBufferBuilder& builder = CurrentBuilder();
  builder.Finish(root);
  if (builder.GetBufferPointer() == nullptr || builder.GetSize() == 0) {
    return Status(quor::kStatusConverterOutOfMemory, "pb_to_fb: OOM.");
  }
  // Index of the current builder in builder_stack_, with the root builder at 0.
  const size_t depth = builder_stack_.size() - 1;
  ExtensionData data;
  // At depth 0 no extension is open and there is no reusable nested builder to leave the bytes in,
  // so the entry takes over the buffer itself.
  if (depth == 0) {
    data.owned = builder.Release();
  } else {
    // The bytes stay in the builder until the enclosing Extension copies them.
    data.finished_in = &builder;
    // The depth lets PostVisitExtension lift the mark once the bytes are copied. While the mark is
    // set, PreVisitExtension knows that clearing this builder would destroy bytes still waiting to
    // be read.
    data.depth = depth;
    holds_pending_data_[depth] = true;
  }
  extension_data_stack_.push_back(std::move(data));
  return Status();
}

// Frees a nested builder for reuse while its last result is still waiting on
// extension_data_stack_. The waiting entry takes ownership of the buffer, so its bytes survive;
// the builder is left without memory and allocates again when next used.
void Converter::ReleasePendingData(size_t depth) {
  holds_pending_data_[depth] = false;
  FlatBufferBuilder* builder = nested_builders_[depth].get();
  for (auto entry = extension_data_stack_.rbegin(); entry != extension_data_stack_.rend();
       ++entry) {
    // The search starts at the top because the waiting entry is a recent one. Clearing finished_in
    // then cuts the link, so that the entry no longer depends on what the builder does next.
    if (entry->finished_in == builder) {
      entry->owned = builder->Release();
      entry->finished_in = nullptr;
      return;
    }
  }
}

// Moves the top `count` offsets into one vector and leaves the rest for the messages further up.
// With a stack of [a, b, c, d] and a count of 3 the vector is [b, c, d] and the stack keeps [a]. A
// count of 0 still yields a real, empty vector, not a null offset.
template <typename T>
Converter::VectorOffset<T> Converter::PopVector(Offsets<T>* items, int count) {
  // A negative count is taken as 0, and a count above the stack's size as all that is there, so
  // `first` below stays inside the vector.
  const size_t taken = std::min(items->size(), static_cast<size_t>(std::max(count, 0)));
  // The top `taken` offsets are already in visit order, the last pushed last.
  auto first = items->end() - static_cast<std::ptrdiff_t>(taken);
  // With nothing to take, `first` is end() and must not be dereferenced, hence the null pointer.
  const VectorOffset<T> vector = CurrentBuilder().CreateVector(taken > 0 ? &*first : nullptr, taken);
  // Erased only after the copy, because CreateVector reads straight from these elements.
  items->erase(first, items->end());
  return vector;
}

// Strings keep their full length, NUL bytes included.
Offset<flatbuffers::String> Converter::CreateString(const std::string& text) {
  return CurrentBuilder().CreateString(text.data(), text.size());
}

// An empty string gives a vector of length 0, so the field is present. Callers that want an unset
// field to be absent use OptionalBytes.
Offset<flatbuffers::Vector<uint8_t>> Converter::CreateBytes(const std::string& bytes) {
  return CurrentBuilder().CreateVector(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size());
}

// Keeps "unset" and "set but empty" apart: the first gives a null offset and no field, the second
// a string of length 0. It must run before the parent table is started, since FlatBuffers does not
// allow a string to be built while a table is open.
Offset<flatbuffers::String> Converter::OptionalString(bool present, const std::string& text) {
  return present ? CreateString(text) : 0;
}

// `bytes` is evaluated by the caller whether or not `present` holds, so it has to be a valid
// expression in both cases.
Offset<flatbuffers::Vector<uint8_t>> Converter::OptionalBytes(bool present,
                                                              const std::string& bytes) {
  return present ? CreateBytes(bytes) : 0;
}

// ---- Extensions and lists -------------------------------------------------

Status Converter::PreVisitExtension(int /*number*/) {
  // Opens a builder for the message of one extension. Extensions that follow each other at the
  // same depth reuse one builder: the kind of an element and its property groups take turns at one
  // depth, while a command inside a property group uses the next depth down.
  const size_t depth = builder_stack_.size();
  if (depth < nested_builders_.size()) {
    // Has to come before Clear, which would wipe the bytes that the waiting entry still points to.
    if (holds_pending_data_[depth]) ReleasePendingData(depth);
    // Clear keeps both the allocated memory and the builder's options, so nothing has to be set up
    // again.
    nested_builders_[depth]->Clear();
  } else {
    // The vector holds pointers, so growing it does not move the builders themselves, and the
    // addresses in builder_stack_ and finished_in stay valid.
    nested_builders_.resize(depth + 1);
    holds_pending_data_.resize(depth + 1, false);
    nested_builders_[depth] = NewConversionBuilder();
  }
  // From here until PostVisitExtension new tables go into this builder. Their offsets mean nothing
  // in another one, so the extension's message has to take all of them off the stacks before the
  // builder is left.
  builder_stack_.push_back(nested_builders_[depth].get());
  return Status();
}

// Closes what PreVisitExtension opened. The nested builder is popped first, so that the Extension
// table and the copy of the bytes land in the enclosing one. `base` is null when the walk knew the
// message and left its result on extension_data_stack_.
Status Converter::PostVisitExtension(int number, const google::protobuf::Message* base) {
  // The nested builder stays for the next extension at its depth.
  if (builder_stack_.size() > 1) builder_stack_.pop_back();
  FlatBufferBuilder& builder = CurrentBuilder();
  // Both holders are declared outside the branches because `data` points into one of them until
  // CreateVector has copied the bytes.
  std::string unlisted_data;
  ExtensionData listed_data;
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (base != nullptr) {
    // An extension the walk does not know travels as its whole base message.
    unlisted_data = base->SerializeAsString();
    data = reinterpret_cast<const uint8_t*>(unlisted_data.data());
    size = unlisted_data.size();
  } else {
    // Taking the entry off the stack does not make its bytes its own: they may still lie in the
    // nested builder, which is untouched until the next extension at that depth.
    listed_data = Pop(&extension_data_stack_);
    data = listed_data.data();
    size = listed_data.size();
  }
  Offset<flatbuffers::Vector<uint8_t>> data_vector;
  // An unlisted message with nothing set serializes to no bytes. The Extension then carries its
  // number alone, without a data field.
  if (size > 0) data_vector = builder.CreateVector(data, size);
  // The bytes are copied out, so their builder may be cleared again.
  if (listed_data.finished_in != nullptr) holds_pending_data_[listed_data.depth] = false;
  // The number is all that tells a reader how to interpret the data, as neither format names its
  // own root type.
  extension_stack_.push_back(fb::CreateExtension(builder, number, data_vector));
  return Status();
}

// Pushes a table even for a count of 0, then without a vector. Parents that pop the list without a
// condition, such as SerialCommand, depend on that push.
Status Converter::PostVisitExtensionList(int count) {
  VectorOffset<fb::Extension> extensions;
  if (count > 0) extensions = PopVector(&extension_stack_, count);
  extension_list_stack_.push_back(fb::CreateExtensionList(CurrentBuilder(), extensions));
  return Status();
}

// Lists of tables: the vector is written even when empty; the parent decides
// whether its table refers to it.
Status Converter::PostVisit(const List<Element>& list) {
  // The offsets of all children were left on element_stack_ by their own PostVisit; this groups
  // them in visit order. List handlers must push exactly one vector each, because the parent pops
  // one regardless of the length.
  elements_stack_.push_back(PopVector(&element_stack_, list.size()));
  return Status();
}

Status Converter::PostVisit(const List<CollectionTypeSection>& list) {
  collection_type_sections_stack_.push_back(
      PopVector(&collection_type_section_stack_, list.size()));
  return Status();
}

Status Converter::PostVisit(const List<CommandRun>& list) {
  command_runs_stack_.push_back(PopVector(&command_run_stack_, list.size()));
  return Status();
}

Status Converter::PostVisit(const List<ImageSource>& list) {
  image_sources_stack_.push_back(PopVector(&image_source_stack_, list.size()));
  return Status();
}

Status Converter::PostVisit(const List<LocalEntityMapping>& list) {
  // LocalEntitiesConfig refers to this vector even when it is empty, unlike the parents that test
  // the size first.
  local_entity_mappings_stack_.push_back(PopVector(&local_entity_mapping_stack_, list.size()));
  return Status();
}

Status Converter::PostVisit(const List<StyleRun>& list) {
  style_runs_stack_.push_back(PopVector(&style_run_stack_, list.size()));
  return Status();
}

// Their items are collected by the parent (or by the extension list).
Status Converter::PostVisit(const List<Command>&) { return Status(); }
// StoreConfig takes the mappings off entity_mapping_stack_ itself, using its own count.
Status Converter::PostVisit(const List<EntityMapping>&) { return Status(); }
// The command's content is already an Extension on extension_stack_, where fields such as `on_tap`
// are popped from. Pushing anything here would unbalance that stack.
Status Converter::PostVisit(const Command&) { return Status(); }
// The groups are already gathered into an ExtensionList, which Element pops as its `properties`.
Status Converter::PostVisit(const Properties&) { return Status(); }

// ---- Structs --------------------------------------------------------------

Status Converter::PostVisit(const Dimension& message) {
  // Kept by value: a struct has no offset and reaches the buffer only when the parent writes its
  // table.
  dimension_stack_.push_back(ToDimension(message));
  return Status();
}

Status Converter::PostVisit(const Point& message) {
  point_stack_.emplace_back(message.x(), message.y());
  return Status();
}

Status Converter::PostVisit(const Size& message) {
  size_stack_.emplace_back(message.width(), message.height());
  return Status();
}

// ---- Element --------------------------------------------------------------

Status Converter::PostVisit(const Element& message) {
  // The order of pops matters only within one stack; these three come from different ones.
  // `children` is popped without a condition because the list handler pushes even for an element
  // that has none. Such an empty vector is already in the buffer, but the table does not refer to
  // it.
  const VectorOffset<fb::Element> children = Pop(&elements_stack_);
  const auto properties = PopIf(message.has_properties(), &extension_list_stack_);
  const auto type = PopIf(message.has_type(), &extension_stack_);
  const auto key = OptionalString(message.has_key(), message.key());
  // The offset belongs to the current builder. For the root element that is the builder given to
  // Convert, for an item of a collection section the nested one of the collection.
  element_stack_.push_back(fb::CreateElement(
      CurrentBuilder(), type, properties, message.child_elements_size() > 0 ? children : 0, key));
  return Status();
}

// ---- Element kinds --------------------------------------------------------

Status Converter::PostVisit(const TextType& message) {
  // The attributed strings share one stack, so the last one visited comes off first. With only
  // `text` and `additional_truncation_text` set the stack ends in [text, additional]: the first
  // pop takes the second entry, the middle one is skipped, and `text` gets what remains.
  const auto additional =
      PopIf(message.has_additional_truncation_text(), &attributed_string_stack_);
  const auto truncation = PopIf(message.has_truncation_text(), &attributed_string_stack_);
  const auto text = PopIf(message.has_text(), &attributed_string_stack_);
  return FinishExtensionMessage(
      fb::CreateTextType(CurrentBuilder(), text, message.max_lines(), truncation, additional));
}

Status Converter::PostVisit(const ImageType& message) {
  // Popped last to first, as the images share image_stack_. The Create call lists them in schema
  // order, which is the reverse of these lines.
  const auto error_image = PopIf(message.has_error_image(), &image_stack_);
  const auto default_image = PopIf(message.has_default_image(), &image_stack_);
  const auto image = PopIf(message.has_image(), &image_stack_);
  return FinishExtensionMessage(fb::CreateImageType(CurrentBuilder(), image, default_image,
                                                    error_image, message.image_transition_type(),
                                                    message.preload_width_hint()));
}

Status Converter::PostVisit(const ExpandableTextType& message) {
  // Five strings from one stack. A text field added to the walk needs a pop at the mirrored
  // position here, or the fields visited before it would receive each other's text.
  const auto collapse = PopIf(message.has_collapse_indicator_text(), &attributed_string_stack_);
  const auto expand = PopIf(message.has_expand_indicator_text(), &attributed_string_stack_);
  const auto additional =
      PopIf(message.has_additional_truncation_text(), &attributed_string_stack_);
  const auto truncation = PopIf(message.has_truncation_text(), &attributed_string_stack_);
  const auto text = PopIf(message.has_text(), &attributed_string_stack_);
  return FinishExtensionMessage(fb::CreateExpandableTextType(
      CurrentBuilder(), text, message.max_lines(), truncation, additional, message.can_collapse(),
      expand, collapse, message.indicator_has_exclusive_touch(), message.animation_duration()));
}

Status Converter::PostVisit(const EditableTextType& message) {
  // Handlers and texts lie on separate stacks, so only the order inside each group counts. The
  // handlers were built in deeper builders, but their Extension tables are already in the current
  // one, which is why they can be referenced directly.
  const auto on_clear = PopIf(message.has_on_clear(), &extension_stack_);
  const auto on_change = PopIf(message.has_on_change(), &extension_stack_);
  const auto on_blur = PopIf(message.has_on_blur(), &extension_stack_);
  const auto on_focus = PopIf(message.has_on_focus(), &extension_stack_);
  const auto placeholder = PopIf(message.has_placeholder_text(), &attributed_string_stack_);
  const auto text = PopIf(message.has_text(), &attributed_string_stack_);
  return FinishExtensionMessage(fb::CreateEditableTextType(CurrentBuilder(), text, placeholder,
                                                           on_focus, on_blur, on_change, on_clear));
}

Status Converter::PostVisit(const ContainerType& message) {
  // With the flag at its default the table has no fields, yet the finished buffer is not empty, so
  // the extension still gets its data.
  return FinishExtensionMessage(
      fb::CreateContainerType(CurrentBuilder(), message.should_materialize_view()));
}

// Its `properties` Struct is never written.
Status Converter::PostVisit(const ComponentType& message) {
  // `entities_config`, `model` and `template_config` share extension_stack_, while the store
  // config has a stack of its own and may sit anywhere between them. The 0 in the Create call
  // stands in the place of the unwritten `properties`.
  const auto entities_config = PopIf(message.has_entities_config(), &extension_stack_);
  const auto model = PopIf(message.has_model(), &extension_stack_);
  const auto store_config = PopIf(message.has_store_config(), &store_config_stack_);
  const auto template_config = PopIf(message.has_template_config(), &extension_stack_);
  const auto custom_class = OptionalString(message.has_custom_class(), message.custom_class());
  return FinishExtensionMessage(fb::CreateComponentType(
      CurrentBuilder(), custom_class, 0, template_config, store_config, model, entities_config));
}

Status Converter::PostVisit(const StoreConfig& message) {
  // Collected here directly, as the handler for the mapping list does nothing. The vector is
  // referenced even when the config has no mappings.
  const auto mappings = PopVector(&entity_mapping_stack_, message.entity_mappings_size());
  store_config_stack_.push_back(fb::CreateStoreConfig(CurrentBuilder(), mappings));
  return Status();
}

Status Converter::PostVisit(const EntityMapping& message) {
  // Named locals fix the order in which the strings enter the buffer. As arguments of one call
  // they could be evaluated in either order, and the bytes could differ between compilers.
  const auto subscription_key =
      OptionalString(message.has_subscription_key(), message.subscription_key());
  const auto result_key = OptionalString(message.has_result_key(), message.result_key());
  entity_mapping_stack_.push_back(
      fb::CreateEntityMapping(CurrentBuilder(), subscription_key, result_key));
  return Status();
}

Status Converter::PostVisit(const LocalEntitiesConfig& message) {
  // Referenced without a size test, so a config without mappings has the field present with length
  // 0.
  const auto mappings = Pop(&local_entity_mappings_stack_);
  return FinishExtensionMessage(
      fb::CreateLocalEntitiesConfig(CurrentBuilder(), mappings, message.result_field()));
}

Status Converter::PostVisit(const LocalEntityMapping& message) {
  const auto identifier = OptionalString(message.has_identifier(), message.identifier());
  local_entity_mapping_stack_.push_back(
      fb::CreateLocalEntityMapping(CurrentBuilder(), identifier, message.result_field()));
  return Status();
}

// Deprecated fields are written like the others.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Status Converter::PostVisit(const CollectionType& message) {
  // The two insets share dimension_edges_stack_ and come off in reverse: content first, then
  // section. The sections vector is popped in any case but linked only when it has entries.
  const auto on_scroll = PopIf(message.has_on_scroll(), &extension_stack_);
  const auto content_inset = PopIf(message.has_content_inset(), &dimension_edges_stack_);
  const auto section_inset = PopIf(message.has_section_inset(), &dimension_edges_stack_);
  const auto sections = Pop(&collection_type_sections_stack_);
  return FinishExtensionMessage(fb::CreateCollectionType(
      CurrentBuilder(), message.sections_size() > 0 ? sections : 0, message.orientation(),
      message.minimum_line_spacing(), message.minimum_interitem_spacing(), section_inset,
      content_inset, message.shows_horizontal_scroll_indicator(),
      message.shows_vertical_scroll_indicator(), message.hides_horizontal_scroll_indicator(),
      message.hides_vertical_scroll_indicator(), on_scroll));
}

Status Converter::PostVisit(const CollectionTypeSection& message) {
  // The same stack serves the children of elements. Every item has already popped its own child
  // list, so the top entry is the list of this section.
  const auto items = Pop(&elements_stack_);
  collection_type_section_stack_.push_back(
      fb::CreateCollectionTypeSection(CurrentBuilder(), message.items_size() > 0 ? items : 0));
  return Status();
}

Status Converter::PostVisit(const CellType& message) {
  return FinishExtensionMessage(fb::CreateCellType(CurrentBuilder(),
                                                   message.selected_background_color(),
                                                   message.highlighted_background_color()));
}

#pragma GCC diagnostic pop

Status Converter::PostVisit(const AnimatedVectorType& message) {
  // The two completion handlers share extension_stack_ and are popped in reverse; the states and
  // the source each have their own stack.
  const auto on_frame_complete = PopIf(message.has_on_frame_complete(), &extension_stack_);
  const auto on_progress_complete = PopIf(message.has_on_progress_complete(), &extension_stack_);
  const auto frame_state = PopIf(message.has_frame_state(), &animated_vector_frame_state_stack_);
  const auto progress_state =
      PopIf(message.has_progress_state(), &animated_vector_progress_state_stack_);
  const auto animation = PopIf(message.has_animation(), &animated_vector_type_source_stack_);
  // A value of 2 is kept, while 3 and, for example, 7 both become 1.
  const int playback_state = message.playback_state() >= kPlaybackStateStopped
                                 ? kPlaybackStatePlaying
                                 : message.playback_state();
  return FinishExtensionMessage(fb::CreateAnimatedVectorType(
      CurrentBuilder(), animation, message.loop(), message.auto_reverse(),
      message.animation_progress(), message.animation_speed(), message.frame(), playback_state,
      progress_state, frame_state, on_progress_complete, on_frame_complete));
}

Status Converter::PostVisit(const AnimatedVectorTypeSource& message) {
  const auto animation = OptionalString(message.has_animation(), message.animation());
  const auto url = OptionalString(message.has_url(), message.url());
  animated_vector_type_source_stack_.push_back(
      fb::CreateAnimatedVectorTypeSource(CurrentBuilder(), animation, url));
  return Status();
}

Status Converter::PostVisit(const AnimatedVectorProgressState& message) {
  // Has the same fields as the frame state but a separate stack, so one of the two can be set
  // without being taken for the other.
  animated_vector_progress_state_stack_.push_back(
      fb::CreateAnimatedVectorProgressState(CurrentBuilder(), message.start(), message.end()));
  return Status();
}

Status Converter::PostVisit(const AnimatedVectorFrameState& message) {
  animated_vector_frame_state_stack_.push_back(
      fb::CreateAnimatedVectorFrameState(CurrentBuilder(), message.start(), message.end()));
  return Status();
}

Status Converter::PostVisit(const ScrollableContainerType& message) {
  const auto on_scroll = PopIf(message.has_on_scroll(), &extension_stack_);
  // Popped by value into locals, since the Create call takes structs by pointer. An unset one is
  // passed as null and left out, because a zero struct would read as a size or offset that was
  // really given.
  const fb::Size content_size = PopIf(message.has_content_size(), &size_stack_);
  const fb::Point content_offset = PopIf(message.has_content_offset(), &point_stack_);
  return FinishExtensionMessage(fb::CreateScrollableContainerType(
      CurrentBuilder(), message.direction(),
      message.has_content_offset() ? &content_offset : nullptr,
      message.has_content_size() ? &content_size : nullptr, message.show_horizontal_indicator(),
      message.show_vertical_indicator(), on_scroll));
}

// ---- Templates and decorators ---------------------------------------------

Status Converter::PostVisit(const UriTemplateConfig& message) {
  const auto uri = OptionalString(message.has_uri(), message.uri());
  return FinishExtensionMessage(fb::CreateUriTemplateConfig(CurrentBuilder(), uri));
}

Status Converter::PostVisit(const UriDecoratorConfig& message) {
  // Same shape as UriTemplateConfig but a table type of its own; the two are told apart by the
  // extension number, not by their bytes.
  const auto uri = OptionalString(message.has_uri(), message.uri());
  return FinishExtensionMessage(fb::CreateUriDecoratorConfig(CurrentBuilder(), uri));
}

Status Converter::PostVisit(const NativeTemplateConfig& message) {
  const auto identifier = OptionalString(message.has_identifier(), message.identifier());
  return FinishExtensionMessage(fb::CreateNativeTemplateConfig(CurrentBuilder(), identifier));
}

Status Converter::PostVisit(const JavaScriptTemplateConfig& message) {
  const auto script = OptionalString(message.has_script(), message.script());
  return FinishExtensionMessage(fb::CreateJavaScriptTemplateConfig(CurrentBuilder(), script));
}

Status Converter::PostVisit(const QuorTemplateConfig& message) {
  // Written without a presence test, so an unset transform becomes an empty vector, not an absent
  // field.
  const auto transform = CreateBytes(message.transform());
  return FinishExtensionMessage(fb::CreateQuorTemplateConfig(CurrentBuilder(), transform));
}

Status Converter::PostVisit(const VylDecoratorConfig& message) {
  // The nested message is not converted; it is embedded as protobuf bytes that the reader has to
  // parse. When unset, an empty vector is written.
  const auto contents =
      CreateBytes(message.has_contents() ? message.contents().SerializeAsString() : std::string());
  return FinishExtensionMessage(fb::CreateVylDecoratorConfig(CurrentBuilder(), contents));
}

Status Converter::PostVisit(const DecoratedTemplateConfig& message) {
  const auto template_config = PopIf(message.has_template_config(), &extension_stack_);
  // Popped without a condition: the list table is there even when no decorators are.
  const auto decorator_configs = Pop(&extension_list_stack_);
  return FinishExtensionMessage(
      fb::CreateDecoratedTemplateConfig(CurrentBuilder(), decorator_configs, template_config));
}

// ---- Shared messages ------------------------------------------------------

Status Converter::PostVisit(const AttributedString& message) {
  // Both lists are popped even when empty, since their handlers push in any case. Skipping a pop
  // for an empty list would leave a stale vector for the next attributed string.
  const auto style_runs = Pop(&style_runs_stack_);
  const auto command_runs = Pop(&command_runs_stack_);
  const auto content = OptionalString(message.has_content(), message.content());
  attributed_string_stack_.push_back(fb::CreateAttributedString(
      CurrentBuilder(), content, message.line_spacing(), message.alignment(),
      message.line_break_mode(), message.command_runs_size() > 0 ? command_runs : 0,
      message.style_runs_size() > 0 ? style_runs : 0, message.android_include_font_padding()));
  return Status();
}

Status Converter::PostVisit(const StyleRun& message) {
  const auto font_name = OptionalString(message.has_font_name(), message.font_name());
  style_run_stack_.push_back(fb::CreateStyleRun(CurrentBuilder(), message.start_index(),
                                                message.length(), font_name, message.font_size(),
                                                message.font_color(), message.underline()));
  return Status();
}

Status Converter::PostVisit(const CommandRun& message) {
  // `on_long_press` was visited after `on_tap`, so it lies on top when both are set.
  const auto on_long_press = PopIf(message.has_on_long_press(), &extension_stack_);
  const auto on_tap = PopIf(message.has_on_tap(), &extension_stack_);
  command_run_stack_.push_back(fb::CreateCommandRun(CurrentBuilder(), message.start_index(),
                                                    message.length(), on_tap, on_long_press));
  return Status();
}

// All nine sides are written; an unset one as a zero struct.
Status Converter::PostVisit(const DimensionEdges& message) {
  // The pops run from the last side visited to the first. With only `top` and `all` set the stack
  // ends in [top, all]: `all` is taken first, seven sides are skipped as zero structs, and `top`
  // gets the remaining entry. The Create call copies the structs, so pointers to locals are
  // enough.
  const fb::Dimension all = PopIf(message.has_all(), &dimension_stack_);
  const fb::Dimension vertical = PopIf(message.has_vertical(), &dimension_stack_);
  const fb::Dimension horizontal = PopIf(message.has_horizontal(), &dimension_stack_);
  const fb::Dimension end = PopIf(message.has_end(), &dimension_stack_);
  const fb::Dimension start = PopIf(message.has_start(), &dimension_stack_);
  const fb::Dimension right = PopIf(message.has_right(), &dimension_stack_);
  const fb::Dimension bottom = PopIf(message.has_bottom(), &dimension_stack_);
  const fb::Dimension left = PopIf(message.has_left(), &dimension_stack_);
  const fb::Dimension top = PopIf(message.has_top(), &dimension_stack_);
  dimension_edges_stack_.push_back(fb::CreateDimensionEdges(
      CurrentBuilder(), &top, &left, &bottom, &right, &start, &end, &horizontal, &vertical, &all));
  return Status();
}

Status Converter::PostVisit(const Image& message) {
  // The processor is an Extension, already complete in this builder. The sources vector is popped
  // in any case and linked only when it has entries.
  const auto processor = PopIf(message.has_processor(), &extension_stack_);
  const auto sources = Pop(&image_sources_stack_);
  image_stack_.push_back(fb::CreateImage(CurrentBuilder(), message.sources_size() > 0 ? sources : 0,
                                         message.content_mode(), processor));
  return Status();
}

Status Converter::PostVisit(const ImageSource& message) {
  // The resource is a table from its own stack, while url and image data are created here, strings
  // before bytes. Presence is tested per field, so the choice between several given sources is
  // left to the reader.
  const auto client_resource = PopIf(message.has_client_resource(), &client_resource_stack_);
  const auto url = OptionalString(message.has_url(), message.url());
  const auto image_data = OptionalBytes(message.has_image_data(), message.image_data());
  image_source_stack_.push_back(fb::CreateImageSource(
      CurrentBuilder(), url, image_data, client_resource, message.width(), message.height()));
  return Status();
}

Status Converter::PostVisit(const ClientResource& message) {
  const auto bundle_id = OptionalString(message.has_bundle_id(), message.bundle_id());
  const auto image_name = OptionalString(message.has_image_name(), message.image_name());
  client_resource_stack_.push_back(
      fb::CreateClientResource(CurrentBuilder(), bundle_id, image_name, message.image_color()));
  return Status();
}

Status Converter::PostVisit(const BorderImageProcessor& message) {
  // The accessors of the `rounding` case that is not set read 0 and false, which
  // are left out.
  return FinishExtensionMessage(fb::CreateBorderImageProcessor(
      CurrentBuilder(), message.border_width(), message.border_color(), message.corner_radius(),
      message.circular()));
}

// ---- Property groups ------------------------------------------------------

Status Converter::PostVisit(const RectCorners& message) {
  rect_corners_stack_.push_back(fb::CreateRectCorners(CurrentBuilder(), message.top_left(),
                                                      message.top_right(), message.bottom_left(),
                                                      message.bottom_right()));
  return Status();
}

Status Converter::PostVisit(const StyleProperties& message) {
  // These are extensions nested in a property group: their bytes were built one depth further down
  // and copied into this group's builder before the list was made.
  const auto extensions = PopIf(message.has_style_properties_extensions(), &extension_list_stack_);
  const auto corners = PopIf(message.has_border_radius_corners(), &rect_corners_stack_);
  return FinishExtensionMessage(fb::CreateStyleProperties(
      CurrentBuilder(), message.background_color(), message.opacity(), message.border_color(),
      message.border_width(), message.border_radius(), corners, message.clip_bounds(),
      message.opaque(), extensions));
}

// `flex_basis` is always written, as a zero struct when unset; the other
// Dimension fields only when set.
Status Converter::PostVisit(const LayoutProperties& message) {
  // Seven fields here come from dimension_stack_ and three from dimension_edges_stack_. Each group
  // is popped in the reverse of its visit order; `flex_basis` was visited last and `height` first.
  const fb::Dimension flex_basis = PopIf(message.has_flex_basis(), &dimension_stack_);
  // The sides of an edges message also pass through dimension_stack_, but its PostVisit has
  // removed them again, so the heights and widths below are undisturbed.
  const auto padding = PopIf(message.has_padding(), &dimension_edges_stack_);
  const auto margin = PopIf(message.has_margin(), &dimension_edges_stack_);
  const fb::Dimension max_height = PopIf(message.has_max_height(), &dimension_stack_);
  const fb::Dimension max_width = PopIf(message.has_max_width(), &dimension_stack_);
  const fb::Dimension min_height = PopIf(message.has_min_height(), &dimension_stack_);
  const fb::Dimension min_width = PopIf(message.has_min_width(), &dimension_stack_);
  const fb::Dimension width = PopIf(message.has_width(), &dimension_stack_);
  const fb::Dimension height = PopIf(message.has_height(), &dimension_stack_);
  const auto position = PopIf(message.has_position(), &dimension_edges_stack_);
  // `value` must stay a reference: the returned pointer then refers to the local of the method,
  // which lives through the Create call. Taken by value, it would point to a parameter that is
  // already gone.
  auto if_set = [](bool present, const fb::Dimension& value) { return present ? &value : nullptr; };
  return FinishExtensionMessage(fb::CreateLayoutProperties(
      CurrentBuilder(), position, if_set(message.has_height(), height),
      if_set(message.has_width(), width), if_set(message.has_min_width(), min_width),
      if_set(message.has_min_height(), min_height), if_set(message.has_max_width(), max_width),
      if_set(message.has_max_height(), max_height), margin, padding, message.flex_direction(),
      message.justify_content(), message.align_items(), message.flex_grow(), message.flex_shrink(),
      &flex_basis, message.align_self(), message.position_type(), message.aspect_ratio(),
      message.semantic_content_attribute(), message.flex_wrap()));
}

// Its attributes map is read here, not walked: entry tables first (each after
// its own strings), then the table's strings and entries vector in field order.
Status Converter::PostVisit(const IdentifierProperties& message) {
  // Scratch vectors of the converter, so that no element allocates its own.
  auto& entries = attribute_entries_;
  // clear() keeps the capacity, so a later element reuses the memory. It also removes what an
  // earlier call left behind when it returned an error.
  entries.clear();
  for (const auto& [key, value] : message.attributes()) {
    // Only sorted output refuses an empty key. Unsorted, the entry is written without a key field.
    if (sort_keys_ && key.empty()) {
      return NullKey("Null key in IdentifierProperties attribute, unable to order output.");
    }
    entries.emplace_back(key, value);
  }
  // Protobuf does not define the iteration order of a map, so sorting is what makes equal maps
  // give equal bytes. Keys are unique within a map, so the values never decide the order.
  if (sort_keys_) std::sort(entries.begin(), entries.end());
  FlatBufferBuilder& builder = CurrentBuilder();
  auto& entry_tables = attribute_tables_;
  // The offsets from the previous call belong to another message's buffer and must not reach the
  // vector below.
  entry_tables.clear();
  for (const auto& [key, value] : entries) {
    Offset<flatbuffers::String> key_string;
    Offset<flatbuffers::String> value_string;
    // Empty texts keep their null offset and are left out of the entry.
    if (!key.empty()) key_string = builder.CreateString(key.data(), key.size());
    if (!value.empty()) value_string = builder.CreateString(value.data(), value.size());
    entry_tables.push_back(fb::CreateAttributesEntry(builder, key_string, value_string));
  }
  Offset<flatbuffers::Vector<Offset<fb::AttributesEntry>>> attributes;
  const auto identifier = OptionalString(message.has_identifier(), message.identifier());
  const auto class_names = OptionalString(message.has_class_names(), message.class_names());
  // Without attributes the field is absent, not an empty vector.
  if (!entry_tables.empty()) attributes = builder.CreateVector(entry_tables);
  const auto tag_name = OptionalString(message.has_tag_name(), message.tag_name());
  return FinishExtensionMessage(
      fb::CreateIdentifierProperties(builder, identifier, class_names, attributes, tag_name));
}

Status Converter::PostVisit(const CommandProperties& message) {
  // The edges have their own stack. The five handlers share extension_stack_ and come off from
  // `on_hidden` back to `on_tap`.
  const auto touch_expansion = PopIf(message.has_touch_expansion(), &dimension_edges_stack_);
  const auto on_hidden = PopIf(message.has_on_hidden(), &extension_stack_);
  const auto on_first_visible = PopIf(message.has_on_first_visible(), &extension_stack_);
  const auto on_visible = PopIf(message.has_on_visible(), &extension_stack_);
  const auto on_long_press = PopIf(message.has_on_long_press(), &extension_stack_);
  const auto on_tap = PopIf(message.has_on_tap(), &extension_stack_);
  return FinishExtensionMessage(fb::CreateCommandProperties(CurrentBuilder(), on_tap, on_long_press,
                                                            on_visible, on_first_visible, on_hidden,
                                                            touch_expansion));
}

Status Converter::PostVisit(const AccessibilityProperties& message) {
  FlatBufferBuilder& builder = CurrentBuilder();
  Offset<flatbuffers::Vector<int32_t>> traits;
  const auto label = OptionalString(message.has_label(), message.label());
  const auto hint = OptionalString(message.has_hint(), message.hint());
  const auto value = OptionalString(message.has_value(), message.value());
  const auto identifier = OptionalString(message.has_identifier(), message.identifier());
  // Repeated integers lie contiguously in the message, so they are copied in one call. With no
  // traits the null offset leaves the field out.
  if (message.traits_size() > 0) {
    traits = builder.CreateVector(message.traits().data(), message.traits_size());
  }
  return FinishExtensionMessage(fb::CreateAccessibilityProperties(
      builder, label, hint, value, identifier, traits, message.is_accessibility_container()));
}

Status Converter::PostVisit(const BackgroundColor& message) {
  return FinishExtensionMessage(
      fb::CreateBackgroundColor(CurrentBuilder(), message.selected(), message.highlighted()));
}

// ---- Commands -------------------------------------------------------------

Status Converter::PostVisit(const UpdateEntityCommand& message) {
  const auto identifier = OptionalString(message.has_identifier(), message.identifier());
  // Always written, so an unset transform is an empty vector; the identifier is left out when
  // unset.
  const auto transform = CreateBytes(message.transform());
  return FinishExtensionMessage(
      fb::CreateUpdateEntityCommand(CurrentBuilder(), identifier, transform));
}

// The transform is created before the identifier here.
Status Converter::PostVisit(const TransformEntityCommand& message) {
  // An unset transform reads as the default message, so serializing it is valid in either case;
  // the presence flag alone decides whether bytes are written.
  const auto transform =
      OptionalBytes(message.has_transform(), message.transform().SerializeAsString());
  const auto identifier = OptionalString(message.has_identifier(), message.identifier());
  return FinishExtensionMessage(
      fb::CreateTransformEntityCommand(CurrentBuilder(), identifier, transform));
}

Status Converter::PostVisit(const SetEntityCommand& message) {
  const auto identifier = OptionalString(message.has_identifier(), message.identifier());
  // An entity that is set but empty gives an empty vector, an unset one no field.
  const auto entity = OptionalBytes(message.has_entity(), message.entity());
  return FinishExtensionMessage(fb::CreateSetEntityCommand(CurrentBuilder(), identifier, entity));
}

Status Converter::PostVisit(const SerialCommand&) {
  // The message itself is not read: its commands are already gathered, in order, in the list table
  // on top of the stack.
  const auto commands = Pop(&extension_list_stack_);
  return FinishExtensionMessage(fb::CreateSerialCommand(CurrentBuilder(), commands));
}

Status Converter::PostVisit(const ParallelCommand&) {
  const auto commands = Pop(&extension_list_stack_);
  return FinishExtensionMessage(fb::CreateParallelCommand(CurrentBuilder(), commands));
}

Status Converter::PostVisit(const OptimisticUpdateCommand& message) {
  // Each set command is one entry on extension_stack_, popped from the last visited to the first.
  // With only `async_command` and `failure_command` set, failure comes off first and async second.
  const auto failure = PopIf(message.has_failure_command(), &extension_stack_);
  const auto success = PopIf(message.has_success_command(), &extension_stack_);
  const auto async = PopIf(message.has_async_command(), &extension_stack_);
  const auto optimistic = PopIf(message.has_optimistic_command(), &extension_stack_);
  return FinishExtensionMessage(
      fb::CreateOptimisticUpdateCommand(CurrentBuilder(), optimistic, async, success, failure));
}

Status Converter::PostVisit(const DynamicEntitiesCommand& message) {
  // The config was built as an extension during the walk, while the transform is read only here
  // and stays protobuf bytes.
  const auto entities_config = PopIf(message.has_entities_config(), &extension_stack_);
  const auto transform =
      OptionalBytes(message.has_transform(), message.transform().SerializeAsString());
  return FinishExtensionMessage(
      fb::CreateDynamicEntitiesCommand(CurrentBuilder(), entities_config, transform));
}

Status Converter::PostVisit(const DelayedCommand& message) {
  const auto command = PopIf(message.has_command(), &extension_stack_);
  return FinishExtensionMessage(
      fb::CreateDelayedCommand(CurrentBuilder(), message.delay_seconds(), command));
}

// ---- Data model -----------------------------------------------------------

// Keys are paired with their values by identity: the values were built in the
// visitor's order, and that order is also the order of the entries.
Status Converter::PostVisit(const Struct& message, bool is_model) {
  // The values of this struct are the top entries, one per field. Entries below them belong to
  // enclosing structs or lists that are still being visited and must stay.
  const size_t count = std::min(value_stack_.size(), static_cast<size_t>(message.fields_size()));
  const auto first = value_stack_.end() - static_cast<std::ptrdiff_t>(count);
  // Copied before the erase, which invalidates `first` and the entries it leads to.
  std::vector<BuiltValue> values(first, value_stack_.end());
  value_stack_.erase(first, value_stack_.end());

  // Pairs the address of each Value with its key. This works because PostVisit(const Value&)
  // records the address of the object it was given, so the visitor has to pass the map's own
  // values and not copies.
  std::vector<std::pair<const Value*, const std::string*>> keys;
  keys.reserve(message.fields_size());
  for (const auto& [key, value] : message.fields()) {
    // Applies only with sorting on; otherwise an empty key is accepted and written as an empty
    // string.
    if (sort_keys_ && key.empty()) {
      return NullKey("Null key in Struct field, unable to order output.");
    }
    keys.emplace_back(&value, &key);
  }
  // Sorts by address, purely for the binary search below. Addresses have no influence on the
  // output, whose order comes from `values`.
  std::sort(keys.begin(), keys.end());

  FlatBufferBuilder& builder = CurrentBuilder();
  std::vector<Offset<fb::FieldsEntry>> entries;
  entries.reserve(values.size());
  const std::string no_key;
  for (const BuiltValue& value : values) {
    // Finds the first pair whose address is not below the source. The equality test that follows
    // is needed because lower_bound also returns a position when there is no match. If the visitor
    // went through "a" and then "b", the entries come out as a, b wherever the two values lie in
    // memory.
    auto key = std::lower_bound(
        keys.begin(), keys.end(), value.source,
        [](const auto& entry, const Value* source) { return entry.first < source; });
    const std::string& key_text =
        key != keys.end() && key->first == value.source ? *key->second : no_key;
    // The key string is an argument and therefore complete before the entry table is started.
    entries.push_back(fb::CreateFieldsEntry(builder, CreateString(key_text), value.offset));
  }
  Offset<flatbuffers::Vector<Offset<fb::FieldsEntry>>> fields;
  // A struct without fields is written as a table without the vector.
  if (!entries.empty()) fields = builder.CreateVector(entries);
  const Offset<fb::Struct> table = fb::CreateStruct(builder, fields);
  // A model is finished as extension data, the form in which ComponentType picks it up; any other
  // struct stays in the current builder and is popped by the Value that holds it.
  if (is_model) return FinishExtensionMessage(table);
  struct_stack_.push_back(table);
  return Status();
}

// Only the set case of `kind` is written; `null_value` is always 0.
Status Converter::PostVisit(const Value& message) {
  // Lists and structs were built during the walk and come from their stacks; strings and bytes are
  // created here. Accessors of cases that are not set return defaults, which the table omits.
  const auto list_value = PopIf(message.has_list_value(), &list_value_stack_);
  const auto struct_value = PopIf(message.has_struct_value(), &struct_stack_);
  const auto string_value = OptionalString(message.has_string_value(), message.string_value());
  const auto bytes_value = OptionalBytes(message.has_bytes_value(), message.bytes_value());
  const auto table = fb::CreateValue(CurrentBuilder(), 0, message.float_value(), string_value,
                                     message.bool_value(), bytes_value, message.int_value(),
                                     message.uint_value(), struct_value, list_value);
  // The address serves only as an identity for the key lookup in Struct, so the input must stay in
  // place until the conversion ends.
  value_stack_.push_back(BuiltValue{table, &message});
  return Status();
}

Status Converter::PostVisit(const ListValue& message) {
  // Shares value_stack_ with structs and takes only its own values. For a struct {a: 1, b: [2, 3]}
  // visited in that order the stack holds [1, 2, 3] here; the list takes the last two, and the
  // Value for `b` is then pushed on top of the 1.
  const size_t count = std::min(value_stack_.size(), static_cast<size_t>(message.values_size()));
  const auto first = value_stack_.end() - static_cast<std::ptrdiff_t>(count);
  std::vector<Offset<fb::Value>> values;
  values.reserve(count);
  // Position is enough in a list, so only the offsets are kept and the source addresses are
  // dropped.
  for (auto it = first; it != value_stack_.end(); ++it) values.push_back(it->offset);
  value_stack_.erase(first, value_stack_.end());
  Offset<flatbuffers::Vector<Offset<fb::Value>>> values_vector;
  if (!values.empty()) values_vector = CurrentBuilder().CreateVector(values);
  // Pushed even for an empty list, so the Value that holds it can still refer to a table.
  list_value_stack_.push_back(fb::CreateListValue(CurrentBuilder(), values_vector));
  return Status();
}

}  // namespace impl
}  // namespace vantra::tessel::pb_to_fb
