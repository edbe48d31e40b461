// Which bytes count as canonical (parse and re-serialize unchanged), and
// reading their fields in place.
#include "quor/cc/canonical_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quor/proto/impl_empty_message.pb.h"

namespace vantra::quor {
namespace {

// Takes numbers so that zero bytes can stand anywhere in the data; a string built from a plain
// literal would end at the first one.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int byte : bytes) text.push_back(static_cast<char>(byte));
  return text;
}

// Every case also checks the claim behind the name: canonical bytes parse
// into holders and serialize back unchanged.
TEST(CanonicalWireTest, AcceptsOnlyBytesThatRoundTripUnchanged) {
  // In the rows 0x08 is the tag of field 1 as a varint (1 << 3 | 0). The bytes 0x85 0x00 also
  // decode to 5, but a serializer writes 0x05, so such input would come back shorter. Nine varint
  // bytes carry 63 bits, which leaves one bit for the tenth: 0x01 fits and 0x02 does not.
  const struct {
    const char* name;
    std::string bytes;
    bool canonical;
  } cases[] = {
      {"empty", "", true},
      {"varint", Bytes({0x08, 0x05}), true},
      {"largest varint", Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
       true},
      {"fixed32 and fixed64", Bytes({0x0D, 1, 2, 3, 4, 0x11, 1, 2, 3, 4, 5, 6, 7, 8}), true},
      {"delimited", Bytes({0x12, 0x02, 'h', 'i', 0x1A, 0x00}), true},
      {"largest field number", Bytes({0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x01}), true},
      {"varint with a redundant byte", Bytes({0x08, 0x85, 0x00}), false},
      {"zero in two bytes", Bytes({0x08, 0x80, 0x00}), false},
      {"tag with a redundant byte", Bytes({0x88, 0x00, 0x01}), false},
      {"length with a redundant byte", Bytes({0x12, 0x81, 0x00, 'x'}), false},
      {"varint of eleven bytes",
       Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), false},
      {"ten-byte varint above 64 bits",
       Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}), false},
      {"group", Bytes({0x0B, 0x08, 0x01, 0x0C}), false},
      {"lone end of group", Bytes({0x0C}), false},
      {"field number 0", Bytes({0x00, 0x01}), false},
      {"wire type 6", Bytes({0x0E, 0x01}), false},
      {"truncated varint", Bytes({0x08, 0x80}), false},
      {"truncated fixed32", Bytes({0x0D, 1, 2, 3}), false},
      {"length beyond the end", Bytes({0x12, 0x05, 'x'}), false},
      {"tag alone", Bytes({0x08}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCanonicalMessage(c.bytes), c.canonical) << c.name;
    // Rejected rows are not parsed here, because rejection does not mean unparsable: {0x08, 0x85,
    // 0x00} would parse as 5 and merely serialize differently.
    if (c.canonical) {
      impl::EmptyMessage holder;
      ASSERT_TRUE(holder.ParseFromString(c.bytes)) << c.name;
      EXPECT_EQ(holder.SerializeAsString(), c.bytes) << c.name;
    }
  }
}

TEST(CanonicalWireTest, ReaderGivesTheFieldsInWireOrder) {
  // 0x08 opens field 1 as a varint, and 0x96 0x01 is 22 + 1 * 128 = 150. 0x15 is field 2 as
  // fixed32, with 1 in little-endian order, and 0x12 is field 2 again, now as two delimited bytes.
  // The repeated number shows that fields are told apart by wire type as well and not merged.
  const std::string bytes = Bytes({0x08, 0x96, 0x01, 0x15, 1, 0, 0, 0, 0x12, 0x02, 'h', 'i'});
  ASSERT_TRUE(IsCanonicalMessage(bytes));
  CanonicalFieldReader reader(bytes);
  std::vector<WireField> fields;
  WireField field;
  while (reader.Next(&field)) fields.push_back(field);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].number, 1);
  EXPECT_EQ(fields[0].type, google::protobuf::UnknownField::TYPE_VARINT);
  EXPECT_EQ(fields[0].scalar, 150u);
  EXPECT_EQ(fields[1].number, 2);
  EXPECT_EQ(fields[1].type, google::protobuf::UnknownField::TYPE_FIXED32);
  EXPECT_EQ(fields[1].scalar, 1u);
  EXPECT_EQ(fields[2].number, 2);
  EXPECT_EQ(fields[2].type, google::protobuf::UnknownField::TYPE_LENGTH_DELIMITED);
  EXPECT_EQ(fields[2].bytes, "hi");

  // Appended under another number, each keeps its wire type and value.
  google::protobuf::UnknownFieldSet target;
  // The source string must still be alive here, since the fields were read in place.
  for (const WireField& f : fields) AppendWireField(f, 7, &target);
  impl::EmptyMessage expected;
  expected.mutable_unknown_fields()->AddVarint(7, 150);
  expected.mutable_unknown_fields()->AddFixed32(7, 1);
  expected.mutable_unknown_fields()->AddLengthDelimited(7, "hi");
  impl::EmptyMessage got;
  got.mutable_unknown_fields()->MergeFrom(target);
  // Comparing serialized holders checks field number, wire type, value and order in one step.
  EXPECT_EQ(got.SerializeAsString(), expected.SerializeAsString());
}

}  // namespace
}  // namespace vantra::quor
