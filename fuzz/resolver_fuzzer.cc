// Fuzzes the style-sheet resolver the way the libvyl natives drive it: a
// VYLDocument, an Element tree and a Model, each as bytes from outside.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tessel/proto/element.pb.h"
#include "tessel/proto/types/component_type.pb.h"
#include "tessel/vyl/cc/element_tree.h"
#include "tessel/vyl/cc/resolver.h"
#include "tessel/vyl/proto/vyl_ast.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = vantra::fuzz::SplitFuzzInput(data, size, 3);
  vantra::tessel::vyl::ast::VYLDocument document;
  if (!document.ParseFromString(parts[0])) return 0;
  vantra::tessel::vyl::Resolver resolver;
  resolver.Init(document);
  vantra::tessel::Element element;
  vantra::tessel::Model model;
  if (!element.ParseFromString(parts[1]) || !model.ParseFromString(parts[2])) return 0;
  std::unique_ptr<vantra::tessel::vyl::Tree> tree =
      std::make_unique<vantra::tessel::vyl::ElementTree>(&model, &element);
  resolver.Resolve(tree);
  // The natives hand the tree back as it stands, also after a failure.
  std::string tree_bytes;
  element.SerializeToString(&tree_bytes);
  return 0;
}
