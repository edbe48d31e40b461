/*
 * Works on protobuf fields by wire type alone, with no schema at hand, so the chosen operation or
 * template type decides how the stored bits are read. A scalar read goes from ReadScalar through
 * ReadEntry to the packed-run helpers, whose three-way result tells the loop to return, go on or
 * give up. Truth values, indexes and key hashes come back through an out-parameter, with an
 * EngineFault for a wire type they refuse. Calls share only constants, and the finders return
 * pointers into the caller's own set.
 */
#include "quor/cc/wire_values.h"

#include <google/protobuf/io/coded_stream.h>

#include <cstring>
#include <type_traits>

namespace vantra::quor {
namespace {

// Source lines named by the wire-level error texts.
constexpr int kGroupsUnsupportedLine = 1930;
constexpr int kTruthFixed32Line = 2018;
constexpr int kTruthFixed64Line = 2022;
constexpr int kTruthDelimitedLine = 2026;
constexpr int kTruthGroupLine = 2030;
constexpr int kIndexFixed32Line = 2054;
constexpr int kIndexFixed64Line = 2058;
constexpr int kIndexDelimitedLine = 2062;
constexpr int kIndexGroupLine = 2066;
// KeyHash reports a group with the same text as IndexValue does, so only this number tells the two
// faults apart.
constexpr int kKeyHashGroupLine = 2101;

// Multiplier of the key hash.
constexpr uint32_t kKeyHashFactor = 5;

using google::protobuf::io::CodedInputStream;

// What a packed run yields for its first entry.
enum class PackedRead { kEntry, kEmpty, kMalformed };

// Only the first varint is decoded and the bytes behind it are not looked at: the run 05 09 yields
// 5.
template <typename T>
PackedRead FirstPackedVarint(const std::string& run, T* value) {
  if (run.empty()) return PackedRead::kEmpty;
  CodedInputStream input(reinterpret_cast<const uint8_t*>(run.data()), static_cast<int>(run.size()));
  uint64_t raw = 0;
  // Fails when the run ends inside a varint, as a lone 80 does, because its high bit promises
  // another byte.
  if (!input.ReadVarint64(&raw)) return PackedRead::kMalformed;
  // For a ten-byte varint of all ones, the cast below gives -1 as int32_t and 4294967295 as
  // uint32_t.
  if constexpr (std::is_same_v<T, bool>) {
    *value = raw != 0;
  } else {
    *value = static_cast<T>(raw);  // integer types take the low bits
  }
  return PackedRead::kEntry;
}

// Bits must be the unsigned type of the same size as T, since sizeof(T) bytes are copied out of it
// at the end.
template <typename T, typename Bits>
PackedRead FirstPackedFixed(const std::string& run, T* value) {
  // Protobuf rejects a run that is not a whole number of entries.
  if (run.size() % sizeof(Bits) != 0) return PackedRead::kMalformed;
  // Zero is a multiple of the entry size, so an empty run gets past the check above and is told
  // apart here.
  if (run.empty()) return PackedRead::kEmpty;
  Bits bits = 0;
  // Shifting byte by byte gives the same result on a host of either byte order: 00 00 80 3F
  // becomes 0x3F800000, which is 1.0f.
  for (size_t i = 0; i < sizeof(Bits); ++i) {
    bits |= static_cast<Bits>(static_cast<uint8_t>(run[i])) << (8 * i);
  }
  // Copying the bytes keeps the bit pattern; a cast would convert the number instead.
  std::memcpy(value, &bits, sizeof(T));
  return PackedRead::kEntry;
}

// Reads one field as an entry of a repeated T. kEmpty means the field holds
// no entry of T (another wire type, or an empty run) and the read goes on;
// kMalformed means a parser would stop here.
template <typename T>
PackedRead ReadEntry(const UnknownField& field, T* value) {
  switch (field.type()) {
    case UnknownField::TYPE_VARINT:
      // When T does not fit the wire type, the branch is compiled out and the break leads to
      // kEmpty.
      if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_same_v<T, bool>) {
          *value = field.varint() != 0;
        } else {
          *value = static_cast<T>(field.varint());
        }
        return PackedRead::kEntry;
      }
      break;
    case UnknownField::TYPE_FIXED32:
      if constexpr (std::is_same_v<T, float>) {
        uint32_t bits = field.fixed32();
        std::memcpy(value, &bits, sizeof(float));
        return PackedRead::kEntry;
      }
      break;
    case UnknownField::TYPE_FIXED64:
      if constexpr (std::is_same_v<T, double>) {
        uint64_t bits = field.fixed64();
        std::memcpy(value, &bits, sizeof(double));
        return PackedRead::kEntry;
      }
      break;
    case UnknownField::TYPE_LENGTH_DELIMITED:
      if constexpr (std::is_same_v<T, std::string>) {
        *value = field.length_delimited();
        // An empty payload is still an entry for a string, unlike an empty packed run.
        return PackedRead::kEntry;
      } else if constexpr (std::is_same_v<T, float>) {
        return FirstPackedFixed<float, uint32_t>(field.length_delimited(), value);
      } else if constexpr (std::is_same_v<T, double>) {
        return FirstPackedFixed<double, uint64_t>(field.length_delimited(), value);
      } else {
        // Reached for the integer types and bool, whose packed entries are varints.
        return FirstPackedVarint(field.length_delimited(), value);
      }
    case UnknownField::TYPE_GROUP:
      break;
  }
  return PackedRead::kEmpty;
}

// Continues from the value already in `*hash`, so the caller must set the start. From 0, the bytes
// 01 02 give (0 * 5 + 1) * 5 + 2 = 7; larger results wrap modulo 2^32.
void HashBytes(const uint8_t* bytes, size_t size, uint32_t* hash) {
  for (size_t i = 0; i < size; ++i) *hash = *hash * kKeyHashFactor + bytes[i];
}

// The width of Number counts, because the high zero bytes are hashed too: 1 gives 5^3 = 125 as a
// fixed32 but 5^7 = 78125 as a varint or fixed64.
template <typename Number>
void HashLittleEndian(Number number, uint32_t* hash) {
  uint8_t bytes[sizeof(Number)];
  for (size_t i = 0; i < sizeof(Number); ++i) bytes[i] = static_cast<uint8_t>(number >> (8 * i));
  HashBytes(bytes, sizeof(Number), hash);
}

}  // namespace

void AppendFieldAs(const UnknownField& field, int32_t number, UnknownFieldSet* target) {
  switch (field.type()) {
    case UnknownField::TYPE_VARINT:
      target->AddVarint(number, field.varint());
      break;
    case UnknownField::TYPE_FIXED32:
      target->AddFixed32(number, field.fixed32());
      break;
    case UnknownField::TYPE_FIXED64:
      target->AddFixed64(number, field.fixed64());
      break;
    case UnknownField::TYPE_LENGTH_DELIMITED:
      target->AddLengthDelimited(number, field.length_delimited());
      break;
    case UnknownField::TYPE_GROUP:
      // AddGroup returns the new group's empty set, which is then filled with copies of the source
      // group's fields.
      target->AddGroup(number)->MergeFrom(field.group());
      break;
  }
}

// Looks at this level only; a length-delimited payload is opaque bytes here, whatever it may
// encode.
MaybeFault CheckNoGroups(const UnknownFieldSet& fields) {
  for (int i = 0; i < fields.field_count(); ++i) {
    if (fields.field(i).type() == UnknownField::TYPE_GROUP) {
      return EngineFault{kGroupsUnsupportedLine, "Groups are unsupported."};
    }
  }
  return std::nullopt;
}

MaybeFault RetagFields(const UnknownFieldSet& fields, int32_t tag, UnknownFieldSet* target) {
  // A separate pass ahead of the first append keeps `target` unchanged on a fault; checking inside
  // the loop would leave the fields before the group behind.
  if (MaybeFault fault = CheckNoGroups(fields)) return fault;
  // The count is read anew on each pass, so `target` must not be `fields` itself, or the loop
  // would never reach its end.
  for (int i = 0; i < fields.field_count(); ++i) AppendFieldAs(fields.field(i), tag, target);
  return std::nullopt;
}

const UnknownField* FindField(const UnknownFieldSet& fields, int32_t number) {
  return FindNthField(fields, number, 0);
}

// Positions count matching fields only: among the numbers 1, 2, 1, asking for number 1 at index 1
// gives the third field.
const UnknownField* FindNthField(const UnknownFieldSet& fields, int32_t number, uint32_t index) {
  uint32_t seen = 0;
  for (int i = 0; i < fields.field_count(); ++i) {
    if (fields.field(i).number() != number) continue;
    if (seen == index) return &fields.field(i);
    ++seen;
  }
  return nullptr;
}

void CollectFields(const UnknownFieldSet& fields, int32_t number, UnknownFieldSet* target) {
  for (int i = 0; i < fields.field_count(); ++i) {
    if (fields.field(i).number() == number) target->AddField(fields.field(i));
  }
}

// Decodes the entry itself rather than parsing a wrapper message, so the
// result never depends on what a failed parse leaves behind: the first whole
// entry wins, and a malformed run before any entry gives the default, as a
// parser that stops there would.
template <typename T>
T ReadScalar(const UnknownFieldSet& fields, T default_value) {
  for (int i = 0; i < fields.field_count(); ++i) {
    const UnknownField& field = fields.field(i);
    if (field.number() != 1) continue;
    T value{};
    // For int32_t, a fixed32 field 1 followed by a varint field 1 holding 7 gives kEmpty, then 7.
    switch (ReadEntry(field, &value)) {
      case PackedRead::kEntry:
        return value;
      case PackedRead::kMalformed:
        return default_value;
      case PackedRead::kEmpty:
        break;
    }
  }
  return default_value;
}

// The template's body lives in this source file, so other files can link only against the
// instantiations listed here; a new T needs its own line.
template bool ReadScalar<bool>(const UnknownFieldSet&, bool);
template float ReadScalar<float>(const UnknownFieldSet&, float);
template double ReadScalar<double>(const UnknownFieldSet&, double);
template int32_t ReadScalar<int32_t>(const UnknownFieldSet&, int32_t);
template uint32_t ReadScalar<uint32_t>(const UnknownFieldSet&, uint32_t);
template int64_t ReadScalar<int64_t>(const UnknownFieldSet&, int64_t);
template uint64_t ReadScalar<uint64_t>(const UnknownFieldSet&, uint64_t);
template std::string ReadScalar<std::string>(const UnknownFieldSet&, std::string);

namespace {

// The faults of an operation that accepts only varints, by wire type.
struct NonVarintFaults {
  EngineFault fixed32;
  EngineFault fixed64;
  EngineFault delimited;
  EngineFault group;
};

MaybeFault RequireVarint(const UnknownField& field, const NonVarintFaults& faults) {
  switch (field.type()) {
    case UnknownField::TYPE_VARINT:
      return std::nullopt;
    case UnknownField::TYPE_FIXED32:
      return faults.fixed32;
    case UnknownField::TYPE_FIXED64:
      return faults.fixed64;
    case UnknownField::TYPE_LENGTH_DELIMITED:
      return faults.delimited;
    case UnknownField::TYPE_GROUP:
      break;
  }
  return faults.group;
}

// The entries are matched to the struct's members by position, so they must stay in the order
// fixed32, fixed64, delimited, group.
const NonVarintFaults kTruthFaults = {
    {kTruthFixed32Line, "Invalid truth value FIXED32."},
    {kTruthFixed64Line, "Invalid truth value FIXED64."},
    {kTruthDelimitedLine, "Invalid truth value DELIMITED"},
    {kTruthGroupLine, "Invalid truth value GROUP."},
};

const NonVarintFaults kIndexFaults = {
    {kIndexFixed32Line, "Invalid index value FIXED32."},
    {kIndexFixed64Line, "Invalid index value FIXED64."},
    {kIndexDelimitedLine, "Invalid index value DELIMITED"},
    {kIndexGroupLine, "Invalid index value GROUP."},
};

}  // namespace

// On a fault `*truth` is left as it was.
MaybeFault TruthValue(const UnknownField& field, bool* truth) {
  if (MaybeFault fault = RequireVarint(field, kTruthFaults)) return fault;
  *truth = field.varint() != 0;
  return std::nullopt;
}

// Higher bits are dropped without a fault, so 2^32 + 3 gives index 3. On a fault `*index` is left
// as it was.
MaybeFault IndexValue(const UnknownField& field, uint32_t* index) {
  if (MaybeFault fault = RequireVarint(field, kIndexFaults)) return fault;
  *index = static_cast<uint32_t>(field.varint());
  return std::nullopt;
}

// The hash starts at 0 because HashBytes accumulates; an empty string therefore hashes to 0, and a
// refused group leaves 0 as well.
MaybeFault KeyHash(const UnknownField& field, uint32_t* hash) {
  *hash = 0;
  switch (field.type()) {
    case UnknownField::TYPE_VARINT:
      HashLittleEndian(field.varint(), hash);
      return std::nullopt;
    case UnknownField::TYPE_FIXED64:
      HashLittleEndian(field.fixed64(), hash);
      return std::nullopt;
    case UnknownField::TYPE_FIXED32:
      HashLittleEndian(field.fixed32(), hash);
      return std::nullopt;
    case UnknownField::TYPE_LENGTH_DELIMITED: {
      const std::string& bytes = field.length_delimited();
      HashBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hash);
      return std::nullopt;
    }
    case UnknownField::TYPE_GROUP:
      break;
  }
  return EngineFault{kKeyHashGroupLine, "Invalid index value GROUP."};
}

// Fields other than groups that are equal here also hash alike, but not the reverse: the strings
// 01 00 and 00 05 both hash to 5. Fixed-width values compare as bits, so 0.0 and -0.0 differ.
bool SameValue(const UnknownField& a, const UnknownField& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case UnknownField::TYPE_VARINT:
      return a.varint() == b.varint();
    case UnknownField::TYPE_FIXED32:
      return a.fixed32() == b.fixed32();
    case UnknownField::TYPE_FIXED64:
      return a.fixed64() == b.fixed64();
    case UnknownField::TYPE_LENGTH_DELIMITED:
      return a.length_delimited() == b.length_delimited();
    case UnknownField::TYPE_GROUP: {
      // Comparing the serialized forms covers nested groups too, and makes the order of the fields
      // inside a group count.
      std::string a_bytes, b_bytes;
      a.group().SerializeToString(&a_bytes);
      b.group().SerializeToString(&b_bytes);
      return a_bytes == b_bytes;
    }
  }
  return false;
}

}  // namespace vantra::quor
