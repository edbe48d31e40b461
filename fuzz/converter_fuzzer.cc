// Fuzzes the Element-to-FlatBuffers converter with Element bytes from outside;
// every buffer it reports as finished must pass the FlatBuffers verifier, and
// so must each nested extension buffer of the root.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "flatbuffers/flatbuffers.h"
#include "tessel/pb_to_fb/converter.h"
#include "tessel/pb_to_fb/ui_tree_generated.h"

namespace {

namespace fb = vantra::tessel::fb;

// A nested extension buffer is a complete FlatBuffer of its own; its kind
// depends on the extension number, so only its root table's frame is checked.
bool VerifyNestedBuffer(const fb::Extension* extension) {
  if (extension == nullptr || extension->data() == nullptr) return true;
  const uint8_t* bytes = extension->data()->data();
  flatbuffers::Verifier verifier(bytes, extension->data()->size());
  const flatbuffers::uoffset_t root = verifier.VerifyOffset(0);
  if (root == 0) return false;
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(bytes + root);
  return table->VerifyTableStart(verifier) && verifier.EndTable();
}

bool VerifyConversion(const flatbuffers::FlatBufferBuilder& builder) {
  flatbuffers::Verifier verifier(builder.GetBufferPointer(), builder.GetSize());
  if (!fb::VerifyElementBuffer(verifier)) return false;
  const fb::Element* root = fb::GetElement(builder.GetBufferPointer());
  if (!VerifyNestedBuffer(root->type())) return false;
  if (root->properties() != nullptr && root->properties()->extensions() != nullptr) {
    for (const fb::Extension* extension : *root->properties()->extensions()) {
      if (!VerifyNestedBuffer(extension)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantra::tessel::Element element;
  if (!element.ParseFromArray(data, static_cast<int>(size))) return 0;
  std::unique_ptr<flatbuffers::FlatBufferBuilder> builder =
      vantra::tessel::pb_to_fb::NewConversionBuilder();
  const vantra::quor::Status status =
      vantra::tessel::pb_to_fb::Convert(element, builder.get(), /*sort_keys=*/false);
  if (status.ok() && !VerifyConversion(*builder)) abort();
  return 0;
}
