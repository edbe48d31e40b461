// Helpers of the schema tests: a fresh message of any generated schema type by its
// full name, and deterministic serialization (map entries in key order).
#ifndef TESSEL_TESTS_SCHEMA_TEST_UTIL_H_
#define TESSEL_TESTS_SCHEMA_TEST_UTIL_H_

#include <memory>
#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/message.h"

namespace tessel_test {

// Null when the generated pool has no message of that name.
inline std::unique_ptr<google::protobuf::Message> NewMessage(const std::string& full_name) {
  const google::protobuf::Descriptor* descriptor =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(full_name);
  if (descriptor == nullptr) return nullptr;
  return std::unique_ptr<google::protobuf::Message>(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

inline std::string SerializeDeterministically(const google::protobuf::Message& message) {
  std::string bytes;
  {
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return bytes;
}

}  // namespace tessel_test

#endif  // TESSEL_TESTS_SCHEMA_TEST_UTIL_H_
