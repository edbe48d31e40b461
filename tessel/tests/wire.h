// Builders of protobuf wire bytes for the schema tests, so that a test states the
// exact bytes it feeds a parser or expects from a serializer:
//   VarintField(4, 1) + LengthField(1, "") == "\x20\x01\x0a\x00"
#ifndef TESSEL_TESTS_WIRE_H_
#define TESSEL_TESTS_WIRE_H_

#include <cstdint>
#include <cstring>
#include <string>

namespace tessel_test {

enum WireType { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

inline std::string Varint(uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

inline std::string Key(uint32_t field, WireType type) {
  return Varint((uint64_t{field} << 3) | type);
}

// A signed value is sign-extended to 64 bits, as int32 and enum fields are written.
inline std::string VarintField(uint32_t field, int64_t value) {
  return Key(field, kVarint) + Varint(static_cast<uint64_t>(value));
}

inline std::string LengthField(uint32_t field, const std::string& payload) {
  return Key(field, kLengthDelimited) + Varint(payload.size()) + payload;
}

inline std::string FloatField(uint32_t field, float value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return Key(field, kFixed32) + std::string(bytes, sizeof bytes);
}

}  // namespace tessel_test

#endif  // TESSEL_TESTS_WIRE_H_
