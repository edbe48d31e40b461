// The data model of a component: the Struct/Value/ListValue tree with its map of
// fields, and the extendable Model and EntitiesConfig.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tessel/proto/types/component_type.pb.h"
#include "tessel/tests/schema_test_util.h"
#include "tessel/tests/wire.h"

namespace vantra::tessel {
namespace {

using tessel_test::FloatField;
using tessel_test::LengthField;
using tessel_test::SerializeDeterministically;
using tessel_test::VarintField;

// Builds the wire bytes of one map entry of Struct: field 1 holding a nested message with the key
// as field 1 and an already serialized Value as field 2. Entry("k", VarintField(8, 7)) gives 0a
// 07, then 0a 01 6b for the key and 12 02 40 07 for the value.
std::string Entry(const std::string& key, const std::string& value_bytes) {
  return LengthField(1, LengthField(1, key) + LengthField(2, value_bytes));
}

TEST(Value, EachMemberHasItsOwnWireForm) {
  struct Case {
    void (*set)(Value*);
    std::string bytes;
  };
  // The int_value -1 is sign-extended to 64 bits, so ten varint bytes follow the tag 0x40 (field
  // 8): nine 0xff and a final 0x01. The bytes row passes its length 2, because a plain literal
  // would end at its leading NUL.
  const std::vector<Case> cases = {
      {[](Value* v) { v->set_null_value(NULL_VALUE); }, VarintField(1, 0)},
      {[](Value* v) { v->set_float_value(0.25f); }, FloatField(2, 0.25f)},
      {[](Value* v) { v->set_int_value(-1); }, "\x40" + std::string(9, '\xff') + "\x01"},
      {[](Value* v) { v->set_uint_value(4000000000u); }, VarintField(9, 4000000000u)},
      {[](Value* v) { v->set_bytes_value(std::string("\0\xfe", 2)); },
       LengthField(5, std::string("\0\xfe", 2))},
  };
  for (const Case& c : cases) {
    Value value;
    c.set(&value);
    // A oneof member is written once it is chosen, even when it holds zero, so the null row gives
    // 08 00 and not an empty string.
    EXPECT_EQ(value.SerializeAsString(), c.bytes);
    Value parsed;
    ASSERT_TRUE(parsed.ParseFromString(c.bytes));
    EXPECT_EQ(parsed.kind_case(), value.kind_case());
  }
}

// A repeated key replaces the earlier Value as a whole instead of merging into it, so the string
// "first" leaves no trace and the integer 7 remains.
TEST(Struct, TheLastEntryForAKeyWinsAndIsWrittenOnce) {
  Struct parsed;
  ASSERT_TRUE(parsed.ParseFromString(Entry("k", LengthField(3, "first")) +
                                     Entry("k", VarintField(8, 7))));
  ASSERT_EQ(parsed.fields_size(), 1u);
  EXPECT_EQ(parsed.fields().at("k").kind_case(), Value::kIntValue);
  EXPECT_EQ(parsed.SerializeAsString(), Entry("k", VarintField(8, 7)));
}

TEST(Struct, EntriesWithoutKeyOrValueUseTheEmptyKeyAndAnEmptyValue) {
  Struct parsed;
  // The first entry has just a value (field 4, true) and the second just a key. The missing half
  // falls back to its default: "" for the key, a Value with no kind for the value.
  ASSERT_TRUE(parsed.ParseFromString(LengthField(1, LengthField(2, VarintField(4, 1))) +
                                     LengthField(1, LengthField(1, "bare"))));
  ASSERT_EQ(parsed.fields().count(""), 1u);
  EXPECT_TRUE(parsed.fields().at("").bool_value());
  ASSERT_EQ(parsed.fields().count("bare"), 1u);
  EXPECT_EQ(parsed.fields().at("bare").kind_case(), Value::KIND_NOT_SET);
}

TEST(Struct, DeterministicSerializationWritesKeysInBytewiseOrder) {
  Struct value;
  for (const char* key : {"b", "a", "ab"}) (*value.mutable_fields())[key].set_string_value(key);
  // The keys were inserted as b, a, ab. Plain serialization promises no map order, so comparing
  // exact bytes needs the deterministic helper.
  EXPECT_EQ(SerializeDeterministically(value),
            Entry("a", LengthField(3, "a")) + Entry("ab", LengthField(3, "ab")) +
                Entry("b", LengthField(3, "b")));
}

TEST(Struct, MergeOverwritesAndAddsKeys) {
  Struct target;
  (*target.mutable_fields())["kept"].set_int_value(1);
  (*target.mutable_fields())["replaced"].set_int_value(2);
  Struct source;
  (*source.mutable_fields())["replaced"].set_string_value("new");
  (*source.mutable_fields())["added"].set_bool_value(true);
  // Maps merge by key: "replaced" changes from the integer 2 to a string, while "kept", which
  // source lacks, stays 1.
  target.MergeFrom(source);
  EXPECT_EQ(target.fields().at("kept").int_value(), 1);
  EXPECT_EQ(target.fields().at("replaced").string_value(), "new");
  EXPECT_TRUE(target.fields().at("added").bool_value());
}

TEST(Struct, ValuesNestThroughStructsAndLists) {
  Struct root;
  Value& list = (*root.mutable_fields())["list"];
  Value* first = list.mutable_list_value()->add_values();
  (*first->mutable_struct_value()->mutable_fields())["leaf"].set_float_value(2.5f);
  Struct parsed;
  ASSERT_TRUE(parsed.ParseFromString(root.SerializeAsString()));
  EXPECT_EQ(parsed.fields().at("list").list_value().values(0).struct_value().fields().at("leaf")
                .float_value(),
            2.5f);
}

TEST(Model, CarriesItsTreeAsAnExtensionAndKeepsUnregisteredOnes) {
  Model empty;
  EXPECT_FALSE(empty.HasExtension(Struct::struct_model));
  EXPECT_EQ(empty.SerializeAsString(), "");

  Model model;
  (*model.MutableExtension(Struct::struct_model)->mutable_fields())["x"].set_int_value(3);
  // No registered extension claims this number, so the parser keeps the field as unknown and
  // writes it after the known extension.
  const std::string unregistered = LengthField(200000000, "");
  Model parsed;
  ASSERT_TRUE(parsed.ParseFromString(model.SerializeAsString() + unregistered));
  EXPECT_EQ(parsed.GetExtension(Struct::struct_model).fields().at("x").int_value(), 3);
  EXPECT_EQ(parsed.unknown_fields().field_count(), 1);
  EXPECT_EQ(parsed.SerializeAsString(), model.SerializeAsString() + unregistered);
}

}  // namespace
}  // namespace vantra::tessel
