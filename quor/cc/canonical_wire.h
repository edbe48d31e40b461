// Canonical wire bytes: serialized messages that a protobuf parse into an
// unknown-field set followed by a serialize would give back byte for byte (no
// groups; minimal tags, varints and lengths; nothing truncated). The engine
// binds and emits such bytes as they are and reads fields straight out of them,
// keeping its general path (parse into holders) for everything else.
//
//   if (IsCanonicalMessage(bytes)) {
//     CanonicalFieldReader reader(bytes);
//     WireField field;
//     while (reader.Next(&field)) { ... }
//   }
#ifndef QUOR_CC_CANONICAL_WIRE_H_
#define QUOR_CC_CANONICAL_WIRE_H_

#include <google/protobuf/unknown_field_set.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vantra::quor {

// One field of canonical bytes. `bytes` is the payload of a length-delimited
// field and views the bytes that were read.
struct WireField {
  int32_t number = 0;
  google::protobuf::UnknownField::Type type = google::protobuf::UnknownField::TYPE_VARINT;
  uint64_t scalar = 0;  // the varint, fixed32 or fixed64 value
  std::string_view bytes;
};

// Whether `bytes` are canonical as above (and below protobuf's 2 GB limit), so
// that they parse and re-serialize unchanged.
bool IsCanonicalMessage(std::string_view bytes);

// Reads the fields of bytes that IsCanonicalMessage accepted, in wire order.
class CanonicalFieldReader {
 public:
  explicit CanonicalFieldReader(std::string_view bytes) : rest_(bytes) {}
  // The next field, or false at the end.
  bool Next(WireField* field);

 private:
  std::string_view rest_;
};

// Appends `field` to `target` as a field numbered `number`, copying its bytes.
void AppendWireField(const WireField& field, int32_t number,
                     google::protobuf::UnknownFieldSet* target);

// Serialized-field writers: each appends to `out` what protobuf's serializer
// writes for the field numbered `number`.
void AppendVarintBytes(uint64_t value, std::string* out);
void AppendTagBytes(int32_t number, google::protobuf::UnknownField::Type type, std::string* out);
void AppendWireFieldBytes(const WireField& field, int32_t number, std::string* out);
// `field` renumbered (a group keeps its own fields' numbers).
void AppendFieldBytes(const google::protobuf::UnknownField& field, int32_t number,
                      std::string* out);
void AppendFieldSetBytes(const google::protobuf::UnknownFieldSet& fields, std::string* out);

}  // namespace vantra::quor

#endif  // QUOR_CC_CANONICAL_WIRE_H_
