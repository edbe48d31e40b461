// Shared messages of the UI schema: the explicit default of AttributedString, and
// how images and their extendable processor keep what they carry.
#include <string>

#include "gtest/gtest.h"
#include "tessel/proto/shared/image/image.pb.h"
#include "tessel/proto/shared/layout/dimension_edges.pb.h"
#include "tessel/proto/shared/text/attributed_string.pb.h"
#include "tessel/tests/wire.h"

namespace vantra::tessel {
namespace {

using tessel_test::FloatField;
using tessel_test::LengthField;
using tessel_test::VarintField;

// The field is number 7, a varint, so its key byte is 7 << 3 | 0 = 0x38. Writing follows presence,
// not a comparison with the default: an explicit true takes two bytes, though an unset field reads
// as true as well.
TEST(AttributedString, IncludeFontPaddingDefaultsToTrueAndIsWrittenOnlyWhenSet) {
  EXPECT_TRUE(AttributedString::default_instance().android_include_font_padding());
  AttributedString text;
  EXPECT_TRUE(text.android_include_font_padding());
  EXPECT_EQ(text.SerializeAsString(), "");

  text.set_android_include_font_padding(false);
  // The explicit length keeps the zero byte, at which a string built from the bare literal would
  // end.
  EXPECT_EQ(text.SerializeAsString(), std::string("\x38\x00", 2));
  text.set_android_include_font_padding(true);
  EXPECT_EQ(text.SerializeAsString(), "\x38\x01");

  text.set_android_include_font_padding(false);
  text.Clear();
  EXPECT_FALSE(text.has_android_include_font_padding());
  EXPECT_TRUE(text.android_include_font_padding());
  EXPECT_EQ(text.SerializeAsString(), "");
}

// The target starts at false, the opposite of the default, so a merge that copied the source's
// getter value without checking presence would flip it to true.
TEST(AttributedString, MergeTakesIncludeFontPaddingOnlyWhenTheSourceSetsIt) {
  AttributedString target;
  target.set_android_include_font_padding(false);
  target.MergeFrom(AttributedString());
  EXPECT_FALSE(target.android_include_font_padding());

  AttributedString source;
  source.set_android_include_font_padding(true);
  target.MergeFrom(source);
  EXPECT_TRUE(target.android_include_font_padding());
}

TEST(AttributedString, RunsMayOverlapAndPassTheEndOfTheContent) {
  AttributedString text;
  text.set_content("ab");
  StyleRun* run = text.add_style_runs();
  run->set_start_index(1);
  run->set_length(100);
  // This run starts before the previous one and has no length, while that one reaches index 101 of
  // a two-character content. Parsing checks neither bounds nor order, so readers of the runs can't
  // rely on them.
  text.add_style_runs()->set_start_index(0);
  AttributedString parsed;
  ASSERT_TRUE(parsed.ParseFromString(text.SerializeAsString()));
  EXPECT_EQ(parsed.style_runs(0).length(), 100u);
  EXPECT_EQ(parsed.style_runs_size(), 2);
}

// Setting all writes field 9 alone and is not expanded into the single edges, so has_top stays
// false.
TEST(DimensionEdges, OnlyTheEdgesSetAreWritten) {
  DimensionEdges edges;
  edges.mutable_all()->set_value(8);
  EXPECT_EQ(edges.SerializeAsString(), LengthField(9, FloatField(1, 8)));
  EXPECT_FALSE(edges.has_top());
}

TEST(Image, ProcessorKeepsAnUnregisteredVariant) {
  // No extension is registered under this number, so the parser files it among the processor's
  // unknown fields, which serialization writes back.
  const std::string unknown_variant = LengthField(150000000, VarintField(1, 1));
  const std::string bytes = VarintField(2, 3) + LengthField(3, unknown_variant);
  Image image;
  ASSERT_TRUE(image.ParseFromString(bytes));
  EXPECT_EQ(image.content_mode(), CONTENT_MODE_SCALE_ASPECT_FILL);
  EXPECT_EQ(image.processor().unknown_fields().field_count(), 1);
  EXPECT_EQ(image.SerializeAsString(), bytes);
}

}  // namespace
}  // namespace vantra::tessel
