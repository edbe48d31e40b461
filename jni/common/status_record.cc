#include "jni/common/status_record.h"

#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/wire_format_lite.h"

namespace vantra {
namespace jni {
namespace {

// Field 3, not 2: Java readers of the record expect the text there.
constexpr int kCodeField = 1;
constexpr int kMessageField = 3;

}  // namespace

std::string SerializeStatusRecord(const quor::Status& status) {
  using google::protobuf::internal::WireFormatLite;
  std::string record;
  {
    google::protobuf::io::StringOutputStream stream(&record);
    google::protobuf::io::CodedOutputStream output(&stream);
    WireFormatLite::WriteInt32(kCodeField, status.code(), &output);
    WireFormatLite::WriteString(kMessageField, status.message(), &output);
  }
  return record;
}

}  // namespace jni
}  // namespace vantra
