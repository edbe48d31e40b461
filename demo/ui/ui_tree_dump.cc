// Prints a FlatBuffers UI tree, as the converter writes it, in readable form:
// reads one finished buffer from standard input, verifies it, and prints one
// line per element and one per extension, opening each nested extension buffer
// as the table that its number selects.
//
//   ui_tree_dump < tree.bin
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "flatbuffers/minireflect.h"
// The output schema's readers, generated with the type tables that print them.
#include "ui_tree_generated.h"

namespace {

namespace fb = vantra::tessel::fb;

// One kind of nested extension buffer: its extension number and root table.
struct ExtensionKind {
  int32_t number;
  const char* name;
  bool (*verify)(const uint8_t* data, size_t size);
  const flatbuffers::TypeTable* (*type_table)();
};

template <typename T>
bool VerifyNested(const uint8_t* data, size_t size) {
  flatbuffers::Verifier verifier(data, size);
  return verifier.VerifyBuffer<T>(nullptr);
}

#define KIND(number, table) \
  { number, #table, &VerifyNested<fb::table>, &fb::table::MiniReflectTypeTable }

// The extension numbers of the output schema, kinds first, then commands,
// templates and decorators, then data and property groups.
const ExtensionKind kExtensionKinds[] = {
    KIND(158796298, CollectionType),
    KIND(158796327, ContainerType),
    KIND(158796345, ImageType),
    KIND(158796380, TextType),
    KIND(160982084, CellType),
    KIND(168777401, ComponentType),
    KIND(191923252, EditableTextType),
    KIND(192475008, AnimatedVectorType),
    KIND(193805739, ExpandableTextType),
    KIND(197633010, ScrollableContainerType),
    KIND(170382629, OptimisticUpdateCommand),
    KIND(170382656, ParallelCommand),
    KIND(170382688, SerialCommand),
    KIND(170382720, SetEntityCommand),
    KIND(170382760, UpdateEntityCommand),
    KIND(182590845, DelayedCommand),
    KIND(194114827, TransformEntityCommand),
    KIND(206181248, DynamicEntitiesCommand),
    KIND(169768054, QuorTemplateConfig),
    KIND(170866912, JavaScriptTemplateConfig),
    KIND(172035250, UriTemplateConfig),
    KIND(184872809, DecoratedTemplateConfig),
    KIND(204237873, NativeTemplateConfig),
    KIND(184875393, VylDecoratorConfig),
    KIND(184875430, UriDecoratorConfig),
    KIND(154604025, BorderImageProcessor),
    KIND(188490103, LocalEntitiesConfig),
    KIND(188495463, Struct),
    KIND(168772996, LayoutProperties),
    KIND(168774549, StyleProperties),
    KIND(168774585, CommandProperties),
    KIND(168774763, AccessibilityProperties),
    KIND(183314536, IdentifierProperties),
    KIND(189078944, BackgroundColor),
};

#undef KIND

const ExtensionKind* FindKind(int32_t number) {
  for (const ExtensionKind& kind : kExtensionKinds) {
    if (kind.number == number) return &kind;
  }
  return nullptr;
}

// Prints `label`, the table name and the nested buffer's fields on one line;
// false when the nested buffer does not verify.
bool PrintExtension(const std::string& indent, const char* label, const fb::Extension& extension) {
  const flatbuffers::Vector<uint8_t>* data = extension.data();
  const uint8_t* bytes = data ? data->data() : nullptr;
  size_t size = data ? data->size() : 0;
  const ExtensionKind* kind = FindKind(extension.number());
  std::cout << indent << label;
  if (kind == nullptr) {
    // An extension the output schema has no table for keeps its protobuf bytes.
    std::cout << "extension " << extension.number() << ": " << size << " protobuf bytes\n";
    return true;
  }
  if (!kind->verify(bytes, size)) {
    std::cout << kind->name << ": nested buffer does not verify\n";
    return false;
  }
  std::cout << kind->name << " " << flatbuffers::FlatBufferToString(bytes, kind->type_table())
            << "\n";
  return true;
}

bool PrintElement(const fb::Element& element, const std::string& indent) {
  std::cout << indent << "Element";
  if (element.key() != nullptr) std::cout << " key \"" << element.key()->str() << "\"";
  std::cout << "\n";
  bool ok = true;
  std::string inner = indent + "  ";
  if (element.type() != nullptr) ok &= PrintExtension(inner, "type ", *element.type());
  if (element.properties() != nullptr && element.properties()->extensions() != nullptr) {
    for (const fb::Extension* extension : *element.properties()->extensions()) {
      ok &= PrintExtension(inner, "", *extension);
    }
  }
  if (element.child_elements() != nullptr) {
    for (const fb::Element* child : *element.child_elements()) {
      ok &= PrintElement(*child, indent + "  ");
    }
  }
  return ok;
}

}  // namespace

int main() {
  std::string buffer((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
  flatbuffers::Verifier verifier(bytes, buffer.size());
  if (!fb::VerifyElementBuffer(verifier)) {
    std::fprintf(stderr, "ui_tree_dump: %zu bytes that are not a verified Element buffer\n",
                 buffer.size());
    return 1;
  }
  std::cout << buffer.size()
            << " bytes; the root verified, each nested buffer verified as it is opened:\n";
  return PrintElement(*fb::GetElement(bytes), "  ") ? 0 : 1;
}
