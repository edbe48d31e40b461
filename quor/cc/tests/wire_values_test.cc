// Wire-level operations over unknown-field sets: renumbering, selection,
// scalar reads (with their wire-form rules), truth, index and key hash.
#include "quor/cc/wire_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quor/cc/tests/program_builder.h"

namespace vantra::quor {
namespace {

using testing::Delimited;
using testing::DoubleField;
using testing::Fixed32;
using testing::Fixed64;
using testing::FloatField;
using testing::Varint;

// Wire bytes parsed into a field set (field sets themselves cannot be copied).
class Fields {
 public:
  // A constructor cannot return a failure, so bytes that do not parse are recorded as a failed
  // expectation and the test runs on with whatever fields were read.
  explicit Fields(const std::string& wire) { EXPECT_TRUE(fields_.ParseFromString(wire)); }
  operator const UnknownFieldSet&() const { return fields_; }
  // There must be at least one field. The reference points into this object, so a call such as
  // TruthValue(Fields(...).first(), &truth) works because the temporary lives until the full
  // expression ends.
  const UnknownField& first() const { return fields_.field(0); }

 private:
  UnknownFieldSet fields_;
};

std::string Wire(const UnknownFieldSet& fields) {
  std::string wire;
  fields.SerializeToString(&wire);
  return wire;
}

TEST(WireValuesTest, RetagKeepsWireTypesAndOrder) {
  UnknownFieldSet target;
  // The field already in the target shows that retagging appends after existing fields and leaves
  // their numbers alone.
  target.AddVarint(9, 1);
  EXPECT_FALSE(RetagFields(Fields(Varint(1, 5) + Delimited(2, "x")), 7, &target));
  EXPECT_EQ(Wire(target), Varint(9, 1) + Varint(7, 5) + Delimited(7, "x"));
}

TEST(WireValuesTest, RetagOfAGroupFailsAndAppendsNothing) {
  UnknownFieldSet source;
  source.AddVarint(1, 5);
  // With the varint before the group, code that appended fields as it met them would leave a field
  // 3 in the target and fail the last check.
  source.AddGroup(2)->AddVarint(1, 1);
  UnknownFieldSet target;
  MaybeFault fault = RetagFields(source, 3, &target);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->line, 1930);
  EXPECT_EQ(fault->text, "Groups are unsupported.");
  EXPECT_TRUE(target.empty());
}

TEST(WireValuesTest, FindAndCollectByNumber) {
  // Field 1 stands between matches, so the zero-based n must count matching fields, not positions:
  // n = 1 gives 20, which sits at position 2, and n = 3 runs past the three matches to null.
  Fields fields(Varint(2, 10) + Varint(1, 0) + Varint(2, 20) + Varint(2, 30));
  ASSERT_NE(FindField(fields, 2), nullptr);
  EXPECT_EQ(FindField(fields, 2)->varint(), 10u);
  EXPECT_EQ(FindField(fields, 5), nullptr);
  EXPECT_EQ(FindNthField(fields, 2, 1)->varint(), 20u);
  EXPECT_EQ(FindNthField(fields, 2, 2)->varint(), 30u);
  EXPECT_EQ(FindNthField(fields, 2, 3), nullptr);
  UnknownFieldSet collected;
  CollectFields(fields, 2, &collected);
  EXPECT_EQ(Wire(collected), Varint(2, 10) + Varint(2, 20) + Varint(2, 30));
}

TEST(WireValuesTest, ReadScalarTakesTheFirstAcceptedFieldOne) {
  // Integers and bool read varints and packed varint runs.
  EXPECT_EQ(ReadScalar<int32_t>(Fields(Varint(1, 3) + Varint(1, 4)), -1), 3);
  EXPECT_EQ(ReadScalar<int32_t>(Fields(Varint(2, 3)), -1), -1);
  EXPECT_EQ(ReadScalar<int32_t>(Fields(FloatField(1, 2.5f)), -1), -1);
  // A field 1 of the wrong wire type is passed over, not taken as the end: the fixed32 is skipped
  // and the varint 8 is read.
  EXPECT_EQ(ReadScalar<int32_t>(Fields(FloatField(1, 2.5f) + Varint(1, 8)), -1), 8);
  // "A" is the single byte 65, which as a packed run is one complete varint of value 65.
  EXPECT_EQ(ReadScalar<int32_t>(Fields(Delimited(1, "A")), -1), 65);
  EXPECT_EQ(ReadScalar<int32_t>(Fields(Varint(1, 0xFFFFFFFFFFFFFFFFull)), 0), -1);
  EXPECT_EQ(ReadScalar<uint32_t>(Fields(Varint(1, 0xFFFFFFFFFFFFFFFFull)), 0), 4294967295u);
  EXPECT_EQ(ReadScalar<uint32_t>(Fields(Varint(1, (1ull << 32) + 5)), 0), 5u);
  EXPECT_EQ(ReadScalar<int64_t>(Fields(Varint(1, 0xFFFFFFFFFFFFFFFEull)), 0), -2);
  EXPECT_EQ(ReadScalar<uint64_t>(Fields(Varint(1, 1ull << 40)), 0), 1ull << 40);
  // The low 32 bits of 2^40 are zero, so bool has to test the whole 64-bit value before any
  // narrowing.
  EXPECT_TRUE(ReadScalar<bool>(Fields(Varint(1, 1ull << 40)), false));
  EXPECT_FALSE(ReadScalar<bool>(Fields(Fixed32(1, 1)), false));
  EXPECT_TRUE(ReadScalar<bool>(Fields(Delimited(1, "\x02")), false));
  // An empty run holds no entry and the read goes on; a truncated one stops it.
  EXPECT_EQ(ReadScalar<int32_t>(Fields(Delimited(1, "") + Varint(1, 6)), -1), 6);
  EXPECT_EQ(ReadScalar<int32_t>(Fields(Delimited(1, "\x80") + Varint(1, 6)), -1), -1);
  EXPECT_EQ(ReadScalar<int32_t>(Fields(Delimited(1, "\x05\x80")), -1), 5);

  // Floating point reads its own fixed width, or whole packed runs of it.
  EXPECT_EQ(ReadScalar<float>(Fields(FloatField(1, 2.5f)), 0), 2.5f);
  EXPECT_EQ(ReadScalar<float>(Fields(Varint(1, 2)), 7), 7);
  EXPECT_EQ(ReadScalar<float>(Fields(DoubleField(1, 2.5)), 7), 7);
  // substr(1) drops the one-byte tag and leaves the four value bytes, a packed run of one float.
  // Getting 0 rather than 3 or the default 7 shows that the run was read.
  EXPECT_EQ(ReadScalar<float>(Fields(Delimited(1, FloatField(1, 0).substr(1)) + FloatField(1, 3)), 7),
            0.0f);
  // Three bytes are no whole number of 4-byte floats. The read stops there with the default
  // instead of going on to the 3.
  EXPECT_EQ(ReadScalar<float>(Fields(Delimited(1, "abc") + FloatField(1, 3)), 7), 7);
  EXPECT_EQ(ReadScalar<double>(Fields(DoubleField(1, -0.25)), 0), -0.25);
  EXPECT_EQ(ReadScalar<double>(Fields(FloatField(1, 1)), 9), 9);

  // Strings read length-delimited fields only.
  EXPECT_EQ(ReadScalar<std::string>(Fields(Varint(1, 5) + Delimited(1, "hi")), "d"), "hi");
  EXPECT_EQ(ReadScalar<std::string>(Fields(Varint(1, 5)), "d"), "d");
  EXPECT_EQ(ReadScalar<std::string>(UnknownFieldSet(), "d"), "d");
}

TEST(WireValuesTest, TruthAndIndexAcceptOnlyVarints) {
  const struct {
    std::string wire;
    int truth_line;  // 0 when the field is a valid truth value and index
    std::string truth_text;
    int index_line;
    std::string index_text;
  } kCases[] = {
      {Varint(1, 0), 0, "", 0, ""},
      {Fixed32(1, 1), 2018, "Invalid truth value FIXED32.", 2054, "Invalid index value FIXED32."},
      {Fixed64(1, 1), 2022, "Invalid truth value FIXED64.", 2058, "Invalid index value FIXED64."},
      {Delimited(1, ""), 2026, "Invalid truth value DELIMITED", 2062,
       "Invalid index value DELIMITED"},
  };
  for (const auto& c : kCases) {
    Fields parsed(c.wire);
    const UnknownField& field = parsed.first();
    // Both start at values that differ from the expected false and 0, so the valid case passes
    // only if the functions write their results.
    bool truth = true;
    uint32_t index = 1;
    MaybeFault truth_fault = TruthValue(field, &truth);
    MaybeFault index_fault = IndexValue(field, &index);
    if (c.truth_line == 0) {
      EXPECT_FALSE(truth_fault);
      EXPECT_FALSE(truth);
      EXPECT_FALSE(index_fault);
      EXPECT_EQ(index, 0u);
      continue;
    }
    ASSERT_TRUE(truth_fault && index_fault);
    EXPECT_EQ(truth_fault->line, c.truth_line);
    EXPECT_EQ(truth_fault->text, c.truth_text);
    EXPECT_EQ(index_fault->line, c.index_line);
    EXPECT_EQ(index_fault->text, c.index_text);
  }

  UnknownFieldSet groups;
  groups.AddGroup(1);
  bool truth;
  uint32_t index;
  EXPECT_EQ(TruthValue(groups.field(0), &truth)->text, "Invalid truth value GROUP.");
  EXPECT_EQ(TruthValue(groups.field(0), &truth)->line, 2030);
  EXPECT_EQ(IndexValue(groups.field(0), &index)->line, 2066);

  ASSERT_FALSE(TruthValue(Fields(Varint(1, 1ull << 40)).first(), &truth));
  EXPECT_TRUE(truth);
  ASSERT_FALSE(IndexValue(Fields(Varint(1, 200)).first(), &index));
  EXPECT_EQ(index, 200u);
  // An index keeps the low 32 bits, giving 5 here, while truth above looked at all 64 bits of
  // 2^40.
  ASSERT_FALSE(IndexValue(Fields(Varint(1, (1ull << 32) + 5)).first(), &index));
  EXPECT_EQ(index, 5u);
}

TEST(WireValuesTest, KeyHashOverValueBytes) {
  // The expected values follow hash = hash * 5 + byte, starting from zero: "abc" gives 97 * 25 +
  // 98 * 5 + 99 = 3014. Varint and fixed64 values hash as eight little-endian bytes, so 1 gives
  // 5^7 = 78125; fixed32 hashes as four, so 1 gives 5^3 = 125.
  const struct {
    std::string wire;
    uint32_t hash;
  } kCases[] = {
      {Delimited(1, "abc"), 3014},
      {Delimited(1, ""), 0},
      {Varint(1, 1), 78125},
      {Fixed64(1, 1), 78125},
      {Fixed32(1, 1), 125},
      {Delimited(1, "AF"), 395},
      {Delimited(1, "BA"), 395},
      // Wraps modulo 2^32.
      {Varint(1, 0xFFFFFFFFFFFFFFFFull), 255u * (1 + 5 + 25 + 125 + 625 + 3125 + 15625 + 78125)},
  };
  for (const auto& c : kCases) {
    // Starting from 1 shows that the result is overwritten, not continued: the empty string must
    // yield 0.
    uint32_t hash = 1;
    EXPECT_FALSE(KeyHash(Fields(c.wire).first(), &hash));
    EXPECT_EQ(hash, c.hash);
  }
  UnknownFieldSet groups;
  groups.AddGroup(1);
  uint32_t hash;
  MaybeFault fault = KeyHash(groups.field(0), &hash);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->line, 2101);
  EXPECT_EQ(fault->text, "Invalid index value GROUP.");
}

TEST(WireValuesTest, SameValueComparesWireTypeAndData) {
  // "AF" and "BA" both hash to 395, and varint 1 and fixed64 1 both to 78125, so equal hashes
  // still need this comparison to tell keys apart.
  Fields parsed(Delimited(1, "AF") + Delimited(4, "AF") + Delimited(1, "BA") + Varint(1, 1) +
                Fixed64(1, 1));
  const UnknownFieldSet& a = parsed;
  EXPECT_TRUE(SameValue(a.field(0), a.field(1)));   // numbers do not matter
  EXPECT_FALSE(SameValue(a.field(0), a.field(2)));  // same hash, other bytes
  EXPECT_FALSE(SameValue(a.field(3), a.field(4)));  // same hash, other wire type
}

}  // namespace
}  // namespace vantra::quor
