/*
 * Compares serialized status records byte for byte with hand-written wire data, since Java readers
 * depend on the exact layout. A table covers codes and text lengths, and a separate test covers
 * text with embedded zeros.
 */
#include "jni/common/status_record.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vantra {
namespace jni {
namespace {

std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct RecordCase {
  const char* name;
  quor::Status status;
  std::string record;
};

TEST(StatusRecordTest, WritesCodeThenMessageAlways) {
  const std::string long_text(200, 'm');
  // Varints carry seven bits a byte, lowest first: 8001 is 62 * 128 + 65, giving C1 3E. A negative
  // code is sign-extended to 64 bits and so needs ten bytes.
  const std::vector<RecordCase> cases = {
      {"success", quor::Status(), Bytes({0x08, 0x00, 0x1A, 0x00})},
      {"failure with one letter", quor::Status(8001, "x"),
       Bytes({0x08, 0xC1, 0x3E, 0x1A, 0x01, 0x78})},
      {"failure without text", quor::Status(6002, ""), Bytes({0x08, 0xF2, 0x2E, 0x1A, 0x00})},
      {"negative code takes ten bytes", quor::Status(-1, ""),
       Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x1A, 0x00})},
      {"long text has a two-byte length", quor::Status(7001, long_text),
       Bytes({0x08, 0xD9, 0x36, 0x1A, 0xC8, 0x01}) + long_text},
      {"text bytes stand unchanged", quor::Status(8001, "\xC3\xA9\xFF"),
       Bytes({0x08, 0xC1, 0x3E, 0x1A, 0x03, 0xC3, 0xA9, 0xFF})},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SerializeStatusRecord(c.status), c.record);
  }
}

TEST(StatusRecordTest, TextWithZeroBytesIsKeptWhole) {
  // The explicit length matters: without it the string would end at the zero byte.
  const std::string text("a\0b", 3);
  EXPECT_EQ(SerializeStatusRecord(quor::Status(8001, text)),
            Bytes({0x08, 0xC1, 0x3E, 0x1A, 0x03}) + text);
}

}  // namespace
}  // namespace jni
}  // namespace vantra
