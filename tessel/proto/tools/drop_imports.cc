// drop_imports IN OUT FILE...: copies the FileDescriptorSet IN to OUT without the
// named files and without every import of them. Schemas use this to compile
// against a build-time declaration (of a custom option) whose values must stay in
// the generated descriptors while the import of its file must not.
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/repeated_field.h"

namespace {

using google::protobuf::FileDescriptorProto;
using google::protobuf::FileDescriptorSet;
using google::protobuf::RepeatedField;

// Renumbers an index list into `dependency` after removals; `new_index` maps each
// old index to its new one, or -1 where the import was removed.
void RenumberImportIndices(const std::vector<int>& new_index,
                           RepeatedField<int32_t>* indices) {
  RepeatedField<int32_t> kept;
  for (int32_t old_index : *indices) {
    if (old_index >= 0 && old_index < static_cast<int>(new_index.size()) &&
        new_index[old_index] >= 0) {
      kept.Add(new_index[old_index]);
    }
  }
  indices->Swap(&kept);
}

void DropImports(const std::set<std::string>& dropped, FileDescriptorProto* file) {
  std::vector<int> new_index;
  std::vector<std::string> kept;
  for (const std::string& dependency : file->dependency()) {
    if (dropped.count(dependency) != 0) {
      new_index.push_back(-1);
    } else {
      new_index.push_back(static_cast<int>(kept.size()));
      kept.push_back(dependency);
    }
  }
  file->clear_dependency();
  for (const std::string& dependency : kept) file->add_dependency(dependency);
  RenumberImportIndices(new_index, file->mutable_public_dependency());
  RenumberImportIndices(new_index, file->mutable_weak_dependency());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: drop_imports IN OUT FILE...\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FileDescriptorSet set;
  if (!in || !set.ParseFromString(bytes)) {
    std::cerr << "drop_imports: cannot read a descriptor set from " << argv[1] << "\n";
    return 1;
  }
  const std::set<std::string> dropped(argv + 3, argv + argc);

  FileDescriptorSet out_set;
  for (FileDescriptorProto& file : *set.mutable_file()) {
    if (dropped.count(file.name()) != 0) continue;
    DropImports(dropped, &file);
    out_set.add_file()->Swap(&file);
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out_set.SerializeToOstream(&out) || !out.flush()) {
    std::cerr << "drop_imports: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
