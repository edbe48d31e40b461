/*
 * Reads and writes protobuf wire bytes directly, without building an UnknownFieldSet on the way.
 * The whole-message check and the field iterator share ReadField, so both accept exactly the same
 * fields; it shortens the caller's view from the front and hands out payloads as views of the
 * input. The writers append to a string through shared tag, varint and little-endian helpers.
 * Groups are refused on reading but can be written from an UnknownField, where the field writer
 * and the set writer call each other to nest them.
 */
#include "quor/cc/canonical_wire.h"

#include <climits>

namespace vantra::quor {
namespace {

using google::protobuf::UnknownField;

// Wire types of a tag's low three bits.
constexpr uint32_t kWireVarint = 0;
constexpr uint32_t kWireFixed64 = 1;
constexpr uint32_t kWireDelimited = 2;
constexpr uint32_t kWireFixed32 = 5;
// A tag is (number << 3) | wire type: 18 splits into number 18 >> 3 = 2 and type 18 & 7 = 2.
constexpr int kWireTypeBits = 3;
constexpr uint32_t kWireTypeMask = 7;

// Longest minimal varints: a 64-bit value and a 32-bit tag or length.
constexpr int kMaxVarint64Bytes = 10;
constexpr int kMaxVarint32Bytes = 5;
// The last byte of a 10-byte varint carries only bit 63.
constexpr uint8_t kMaxLastByteOf64 = 1;
// The last byte of a 5-byte varint carries only bits 28 to 31.
constexpr uint8_t kMaxLastByteOf32 = 0x0F;

// Each varint byte holds seven value bits, lowest group first; its top bit tells that another byte
// follows.
constexpr uint8_t kMoreBytes = 0x80;
constexpr uint8_t kPayloadBits = 0x7F;

// Reads a minimal varint of at most `max_bytes` bytes; false when the bytes
// end, run longer, or carry a redundant last byte.
inline bool ReadMinimalVarint(std::string_view* rest, int max_bytes, uint8_t max_last_byte,
                              uint64_t* value) {
  // Most tags, lengths and small numbers take one byte.
  if (!rest->empty() && (static_cast<uint8_t>((*rest)[0]) & kMoreBytes) == 0) {
    *value = static_cast<uint8_t>((*rest)[0]);
    rest->remove_prefix(1);
    return true;
  }
  uint64_t result = 0;
  for (int i = 0; i < max_bytes; ++i) {
    if (static_cast<size_t>(i) >= rest->size()) return false;
    const uint8_t byte = static_cast<uint8_t>((*rest)[i]);
    // Bytes AC 02 (hex) give 44 + (2 << 7) = 300.
    result |= static_cast<uint64_t>(byte & kPayloadBits) << (7 * i);
    if ((byte & kMoreBytes) == 0) {
      if (i > 0 && byte == 0) return false;  // a longer form than needed
      // Without this limit a tenth byte could shift bits past bit 63 and lose them, and a tag or
      // length could exceed 32 bits.
      if (i == max_bytes - 1 && byte > max_last_byte) return false;
      // `rest` and `value` change only on success; a failed read leaves both as they were.
      rest->remove_prefix(i + 1);
      *value = result;
      return true;
    }
  }
  return false;
}

// Builds the value by shifts, so the host's byte order and alignment do not matter: 01 02 00 00
// gives 1 + (2 << 8) = 513. The caller must have checked that `size` bytes are there.
uint64_t ReadLittleEndian(std::string_view bytes, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  }
  return value;
}

// Reads one field; false when it is not canonical.
bool ReadField(std::string_view* rest, WireField* field) {
  // A failure further down can leave `rest` past the tag and `field` half filled, so callers stop
  // at the first false.
  uint64_t tag = 0;
  if (!ReadMinimalVarint(rest, kMaxVarint32Bytes, kMaxLastByteOf32, &tag)) return false;
  const uint64_t number = tag >> kWireTypeBits;
  if (number == 0) return false;
  // The tag fits in 32 bits, so the number is at most 2^29 - 1 and the cast keeps it.
  field->number = static_cast<int32_t>(number);
  // Only the member matching the type is set; in a reused WireField the other keeps its earlier
  // value, so look at `type` first.
  switch (static_cast<uint32_t>(tag) & kWireTypeMask) {
    case kWireVarint:
      field->type = UnknownField::TYPE_VARINT;
      return ReadMinimalVarint(rest, kMaxVarint64Bytes, kMaxLastByteOf64, &field->scalar);
    case kWireFixed64:
      if (rest->size() < sizeof(uint64_t)) return false;
      field->type = UnknownField::TYPE_FIXED64;
      field->scalar = ReadLittleEndian(*rest, sizeof(uint64_t));
      rest->remove_prefix(sizeof(uint64_t));
      return true;
    case kWireFixed32:
      if (rest->size() < sizeof(uint32_t)) return false;
      field->type = UnknownField::TYPE_FIXED32;
      field->scalar = ReadLittleEndian(*rest, sizeof(uint32_t));
      rest->remove_prefix(sizeof(uint32_t));
      return true;
    case kWireDelimited: {
      uint64_t length = 0;
      if (!ReadMinimalVarint(rest, kMaxVarint32Bytes, kMaxLastByteOf32, &length)) return false;
      // Must precede the substr, which would quietly shorten a payload that runs past the end.
      if (length > rest->size()) return false;
      field->type = UnknownField::TYPE_LENGTH_DELIMITED;
      field->bytes = rest->substr(0, length);
      rest->remove_prefix(length);
      return true;
    }
    default:  // groups, and wire types that do not parse
      return false;
  }
}

}  // namespace

// Checks the top level only: a nested message is just a payload here and needs its own call before
// its fields are read. Empty bytes are canonical.
bool IsCanonicalMessage(std::string_view bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  WireField field;
  while (!bytes.empty()) {
    if (!ReadField(&bytes, &field)) return false;
  }
  return true;
}

// False means the end or a malformed field alike, which is why the bytes must have been checked
// beforehand.
bool CanonicalFieldReader::Next(WireField* field) {
  return !rest_.empty() && ReadField(&rest_, field);
}

void AppendWireField(const WireField& field, int32_t number,
                     google::protobuf::UnknownFieldSet* target) {
  switch (field.type) {
    case UnknownField::TYPE_VARINT:
      target->AddVarint(number, field.scalar);
      break;
    case UnknownField::TYPE_FIXED32:
      target->AddFixed32(number, static_cast<uint32_t>(field.scalar));
      break;
    case UnknownField::TYPE_FIXED64:
      target->AddFixed64(number, field.scalar);
      break;
    case UnknownField::TYPE_LENGTH_DELIMITED:
      target->AddLengthDelimited(number)->assign(field.bytes.data(), field.bytes.size());
      break;
    case UnknownField::TYPE_GROUP:  // never read from canonical bytes
      break;
  }
}

namespace {

constexpr uint32_t kWireStartGroup = 3;
constexpr uint32_t kWireEndGroup = 4;

uint32_t WireTypeOf(UnknownField::Type type) {
  switch (type) {
    case UnknownField::TYPE_VARINT:
      return kWireVarint;
    case UnknownField::TYPE_FIXED32:
      return kWireFixed32;
    case UnknownField::TYPE_FIXED64:
      return kWireFixed64;
    case UnknownField::TYPE_LENGTH_DELIMITED:
      return kWireDelimited;
    case UnknownField::TYPE_GROUP:
      break;
  }
  // A group maps to its start tag; the end tag has to be written separately.
  return kWireStartGroup;
}

void AppendLittleEndian(uint64_t value, size_t size, std::string* out) {
  for (size_t i = 0; i < size; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// Going through uint32_t keeps a negative number from sign-extending to 64 bits. Field 16,
// delimited, gives (16 << 3) | 2 = 130, a two-byte tag.
uint64_t TagValue(int32_t number, uint32_t wire_type) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(number)) << kWireTypeBits) | wire_type;
}

// Writes a varint at `at`; returns the byte after it.
char* WriteVarint(uint64_t value, char* at) {
  // There is no bounds check, so `at` needs room for up to 10 bytes. 300 becomes AC (44 with the
  // top bit set), then 02.
  while (value >= kMoreBytes) {
    *at++ = static_cast<char>((value & kPayloadBits) | kMoreBytes);
    value >>= 7;
  }
  *at++ = static_cast<char>(value);
  return at;
}

void AppendRawTag(int32_t number, uint32_t wire_type, std::string* out) {
  AppendVarintBytes(TagValue(number, wire_type), out);
}

void AppendDelimited(int32_t number, std::string_view bytes, std::string* out) {
  // A 32-bit number shifted by 3 has at most 35 bits, which fit five varint bytes, so tag and
  // length cannot overrun this array.
  char header[kMaxVarint32Bytes + kMaxVarint64Bytes];
  char* end = WriteVarint(TagValue(number, kWireDelimited), header);
  end = WriteVarint(bytes.size(), end);
  out->append(header, static_cast<size_t>(end - header));
  out->append(bytes.data(), bytes.size());
}

}  // namespace

void AppendVarintBytes(uint64_t value, std::string* out) {
  char bytes[kMaxVarint64Bytes];
  out->append(bytes, static_cast<size_t>(WriteVarint(value, bytes) - bytes));
}

void AppendTagBytes(int32_t number, UnknownField::Type type, std::string* out) {
  AppendRawTag(number, WireTypeOf(type), out);
}

void AppendWireFieldBytes(const WireField& field, int32_t number, std::string* out) {
  switch (field.type) {
    case UnknownField::TYPE_VARINT:
      AppendRawTag(number, kWireVarint, out);
      AppendVarintBytes(field.scalar, out);
      break;
    case UnknownField::TYPE_FIXED32:
      AppendRawTag(number, kWireFixed32, out);
      AppendLittleEndian(field.scalar, sizeof(uint32_t), out);
      break;
    case UnknownField::TYPE_FIXED64:
      AppendRawTag(number, kWireFixed64, out);
      AppendLittleEndian(field.scalar, sizeof(uint64_t), out);
      break;
    case UnknownField::TYPE_LENGTH_DELIMITED:
      AppendDelimited(number, field.bytes, out);
      break;
    case UnknownField::TYPE_GROUP:  // never read from canonical bytes
      break;
  }
}

void AppendFieldBytes(const UnknownField& field, int32_t number, std::string* out) {
  switch (field.type()) {
    case UnknownField::TYPE_VARINT:
      AppendRawTag(number, kWireVarint, out);
      AppendVarintBytes(field.varint(), out);
      break;
    case UnknownField::TYPE_FIXED32:
      AppendRawTag(number, kWireFixed32, out);
      AppendLittleEndian(field.fixed32(), sizeof(uint32_t), out);
      break;
    case UnknownField::TYPE_FIXED64:
      AppendRawTag(number, kWireFixed64, out);
      AppendLittleEndian(field.fixed64(), sizeof(uint64_t), out);
      break;
    case UnknownField::TYPE_LENGTH_DELIMITED:
      AppendDelimited(number, field.length_delimited(), out);
      break;
    case UnknownField::TYPE_GROUP:
      // A group has no length; its end is found by the end tag, which must carry the same number
      // as the start tag. Number 2 gives the tags 19 and 20.
      AppendRawTag(number, kWireStartGroup, out);
      AppendFieldSetBytes(field.group(), out);
      AppendRawTag(number, kWireEndGroup, out);
      break;
  }
}

void AppendFieldSetBytes(const google::protobuf::UnknownFieldSet& fields, std::string* out) {
  // Fields go out in their stored order, not sorted by number.
  for (int i = 0; i < fields.field_count(); ++i) {
    AppendFieldBytes(fields.field(i), fields.field(i).number(), out);
  }
}

}  // namespace vantra::quor
