// Test-only entry point of a shared library built from libquor's or libvyl's
// object list. Linker wraps record every file that the load-time initialisers add
// to the generated descriptor pool and every extension they register, in order;
// SchemaPoolReport() returns those records with what the pool then holds.
//
// Report lines, the file and extension lines interleaved in the order in which the
// additions and registrations happened:
//   file <name> <import>...      one per added file
//   extension <number> <extendee> <type> <field type> <repeated> <packed>
//                                one per registration
//   missing <name>               an added file that the pool cannot build
//   pool_files <count>           files in the generated database
//   identifier_properties <yes|no>   a Properties parsed here sees the extension
#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/descriptor_database.h"
#include "google/protobuf/extension_set.h"
#include "tessel/proto/properties/identifier_properties.pb.h"

namespace {

using google::protobuf::MessageLite;
using google::protobuf::internal::ParseContext;
using VerifyFunction = const char* (*)(const char*, ParseContext*);

struct AddedFile {
  const void* encoded;
  int size;
};

struct RegisteredExtension {
  const MessageLite* extendee;
  int number;
  int field_type;
  bool is_repeated;
  bool is_packed;
  const MessageLite* prototype;
};

// Function-local statics: the wraps run from other objects' static initialisers,
// before this file's own globals could be relied on.
std::vector<AddedFile>& AddedFiles() {
  static auto* files = new std::vector<AddedFile>;
  return *files;
}

std::vector<RegisteredExtension>& RegisteredExtensions() {
  static auto* extensions = new std::vector<RegisteredExtension>;
  return *extensions;
}

// The order of additions and registrations: true for a file, false for an extension.
std::vector<bool>& AdditionIsFile() {
  static auto* order = new std::vector<bool>;
  return *order;
}

std::string DescribeFile(const AddedFile& added) {
  google::protobuf::FileDescriptorProto file;
  if (!file.ParseFromArray(added.encoded, added.size)) return "file <unparsable>\n";
  std::string line = "file " + file.name();
  for (const std::string& dependency : file.dependency()) line += " " + dependency;
  line += "\n";
  if (google::protobuf::DescriptorPool::generated_pool()->FindFileByName(file.name()) ==
      nullptr) {
    line += "missing " + file.name() + "\n";
  }
  return line;
}

bool ParsedPropertiesSeeIdentifierProperties() {
  vantra::tessel::Properties written;
  written.MutableExtension(vantra::tessel::IdentifierProperties::identifier_properties)
      ->set_identifier("probe");
  vantra::tessel::Properties parsed;
  return parsed.ParseFromString(written.SerializeAsString()) &&
         parsed.GetExtension(vantra::tessel::IdentifierProperties::identifier_properties)
                 .identifier() == "probe";
}

std::string DescribeExtension(const RegisteredExtension& extension) {
  return "extension " + std::to_string(extension.number) + " " +
         extension.extendee->GetTypeName() + " " + extension.prototype->GetTypeName() + " " +
         std::to_string(extension.field_type) + " " + std::to_string(extension.is_repeated) +
         " " + std::to_string(extension.is_packed) + "\n";
}

std::string BuildReport() {
  std::string report;
  size_t next_file = 0;
  size_t next_extension = 0;
  for (bool is_file : AdditionIsFile()) {
    report += is_file ? DescribeFile(AddedFiles()[next_file++])
                      : DescribeExtension(RegisteredExtensions()[next_extension++]);
  }
  std::vector<std::string> names;
  google::protobuf::DescriptorPool::internal_generated_database()->FindAllFileNames(&names);
  report += "pool_files " + std::to_string(names.size()) + "\n";
  report += std::string("identifier_properties ") +
            (ParsedPropertiesSeeIdentifierProperties() ? "yes" : "no") + "\n";
  return report;
}

}  // namespace

extern "C" {

void __real__ZN6google8protobuf14DescriptorPool24InternalAddGeneratedFileEPKvi(const void*, int);
void __wrap__ZN6google8protobuf14DescriptorPool24InternalAddGeneratedFileEPKvi(
    const void* encoded, int size) {
  AddedFiles().push_back({encoded, size});
  AdditionIsFile().push_back(true);
  __real__ZN6google8protobuf14DescriptorPool24InternalAddGeneratedFileEPKvi(encoded, size);
}

void __real__ZN6google8protobuf8internal12ExtensionSet24RegisterMessageExtensionEPKNS0_11MessageLiteEihbbS5_PFPKcS7_PNS1_12ParseContextEE(
    const MessageLite*, int, unsigned char, bool, bool, const MessageLite*, VerifyFunction);
void __wrap__ZN6google8protobuf8internal12ExtensionSet24RegisterMessageExtensionEPKNS0_11MessageLiteEihbbS5_PFPKcS7_PNS1_12ParseContextEE(
    const MessageLite* extendee, int number, unsigned char type, bool is_repeated,
    bool is_packed, const MessageLite* prototype, VerifyFunction verify) {
  RegisteredExtensions().push_back({extendee, number, type, is_repeated, is_packed, prototype});
  AdditionIsFile().push_back(false);
  __real__ZN6google8protobuf8internal12ExtensionSet24RegisterMessageExtensionEPKNS0_11MessageLiteEihbbS5_PFPKcS7_PNS1_12ParseContextEE(
      extendee, number, type, is_repeated, is_packed, prototype, verify);
}

__attribute__((visibility("default"))) const char* SchemaPoolReport() {
  static const std::string* report = new std::string(BuildReport());
  return report->c_str();
}

}  // extern "C"
