// Wire-level values: the operations the engine performs on the raw protobuf
// fields that it keeps in impl::EmptyMessage holders (their unknown-field sets):
// renumbering, selecting, reading scalars, truth values, indexes and key hashes.
// Reads never fail; an operation that can fail returns an EngineFault, which
// the transform processor raises as an engine error.
#ifndef QUOR_CC_WIRE_VALUES_H_
#define QUOR_CC_WIRE_VALUES_H_

#include <google/protobuf/unknown_field_set.h>

#include <cstdint>
#include <string>

#include "quor/cc/engine_fault.h"

namespace vantra::quor {

using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

// Protobuf's largest field number, 2^29 - 1.
inline constexpr int32_t kMaxFieldNumber = 536870911;

inline bool IsValidFieldNumber(int64_t number) {
  return number >= 1 && number <= kMaxFieldNumber;
}

// Appends a copy of `field` numbered `number` (wire type and data kept).
void AppendFieldAs(const UnknownField& field, int32_t number, UnknownFieldSet* target);

// Fails when `fields` hold a group, which no value may carry.
MaybeFault CheckNoGroups(const UnknownFieldSet& fields);

// Appends every field of `fields` renumbered to `tag`, in order. A group fails
// and then nothing is appended.
MaybeFault RetagFields(const UnknownFieldSet& fields, int32_t tag, UnknownFieldSet* target);

// The first field numbered `number`, or null.
const UnknownField* FindField(const UnknownFieldSet& fields, int32_t number);

// The field numbered `number` that comes `index`-th (from 0) among them, or null.
const UnknownField* FindNthField(const UnknownFieldSet& fields, int32_t number, uint32_t index);

// Appends a copy of every field numbered `number`, in order.
void CollectFields(const UnknownFieldSet& fields, int32_t number, UnknownFieldSet* target);

// The first field 1 of `fields` that a repeated field `value` = 1 of type T
// accepts (a varint for the integers and bool, a 32-bit field for float, a
// 64-bit field for double, a length-delimited field for strings, and a packed
// run for the numeric types), or `default_value`. T is one of bool, float,
// double, int32_t, uint32_t, int64_t, uint64_t and std::string.
template <typename T>
T ReadScalar(const UnknownFieldSet& fields, T default_value);

// A varint is true when not 0; every other wire type fails.
MaybeFault TruthValue(const UnknownField& field, bool* truth);

// The low 32 bits of a varint; every other wire type fails.
MaybeFault IndexValue(const UnknownField& field, uint32_t* index);

// h = h * 5 + byte over the field's value bytes (little-endian for numbers);
// a group fails.
MaybeFault KeyHash(const UnknownField& field, uint32_t* hash);

// Whether two fields carry the same wire type and data; numbers are ignored.
bool SameValue(const UnknownField& a, const UnknownField& b);

}  // namespace vantra::quor

#endif  // QUOR_CC_WIRE_VALUES_H_
