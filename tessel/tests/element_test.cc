// The root of the UI schema: Element, and the extendable bases Type and Properties
// with what they do with registered, unregistered and low field numbers.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "google/protobuf/arena.h"
#include "google/protobuf/stubs/logging.h"
#include "tessel/proto/element.pb.h"
#include "tessel/proto/properties/identifier_properties.pb.h"
#include "tessel/proto/properties/layout_properties.pb.h"
#include "tessel/proto/properties/style_properties.pb.h"
#include "tessel/proto/types/collection_type.pb.h"
#include "tessel/proto/types/image_type.pb.h"
#include "tessel/proto/types/text_type.pb.h"
#include "tessel/tests/wire.h"

namespace vantra::tessel {
namespace {

using tessel_test::LengthField;
using tessel_test::VarintField;

// The image number is the smaller of the two, so a test that feeds text first can tell number
// order from input order.
constexpr int kTextType = 158796380;
constexpr int kImageType = 158796345;

TEST(Element, EmptyElementIsZeroBytesAndPresentEmptyPartsAreWritten) {
  Element element;
  EXPECT_EQ(element.SerializeAsString(), "");
  EXPECT_FALSE(element.has_type());
  // An unset part reads as the shared default instance rather than null, so getters can be chained
  // without a presence check.
  EXPECT_EQ(&element.type(), &Type::default_instance());

  // Calling the mutable accessor or assigning an empty string sets presence, so both fields appear
  // with length zero: 0a 00 22 00.
  element.mutable_type();
  element.set_key("");
  const std::string bytes = element.SerializeAsString();
  EXPECT_EQ(bytes, LengthField(1, "") + LengthField(4, ""));

  Element parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_TRUE(parsed.has_type());
  EXPECT_TRUE(parsed.has_key());
  EXPECT_FALSE(parsed.has_properties());
}

TEST(Element, ChildOrderSurvivesMergeAndRoundTrip) {
  Element target;
  target.add_child_elements()->set_key("a");
  target.add_child_elements()->set_key("b");
  Element source;
  source.add_child_elements()->set_key("c");
  source.set_key("root");
  // Merging appends repeated fields, so "c" lands after "a" and "b", while the singular key is
  // taken over from source.
  target.MergeFrom(source);

  Element parsed;
  ASSERT_TRUE(parsed.ParseFromString(target.SerializeAsString()));
  ASSERT_EQ(parsed.child_elements_size(), 3);
  EXPECT_EQ(parsed.child_elements(0).key(), "a");
  EXPECT_EQ(parsed.child_elements(1).key(), "b");
  EXPECT_EQ(parsed.child_elements(2).key(), "c");
  EXPECT_EQ(parsed.key(), "root");
}

TEST(Type, KindsSerializeInNumberOrderBeforeUnknownFieldsInReadOrder) {
  // A field below 1000 and a kind from a newer schema are both unknown.
  const std::string low_number = VarintField(5, 1);
  const std::string newer_kind = LengthField(199999999, VarintField(1, 2));
  const std::string input = low_number + LengthField(kTextType, "") + newer_kind +
                            LengthField(kImageType, "");
  Type type;
  ASSERT_TRUE(type.ParseFromString(input));
  EXPECT_TRUE(type.HasExtension(TextType::text_type));
  EXPECT_TRUE(type.HasExtension(ImageType::image_type));
  EXPECT_EQ(type.unknown_fields().field_count(), 2);
  // Registered kinds come out sorted by number, image before text, though text was read first.
  // Unknown fields are kept in a separate set and follow in the order they were read, so field 5
  // ends up behind both kinds.
  EXPECT_EQ(type.SerializeAsString(), LengthField(kImageType, "") + LengthField(kTextType, "") +
                                          low_number + newer_kind);
}

TEST(Properties, GroupsSerializeInAscendingNumberWhateverTheOrderSet) {
  Properties properties;
  // The groups are set as 183314536, 168774549, 168772996, the reverse of the expected output.
  properties.MutableExtension(IdentifierProperties::identifier_properties);
  properties.MutableExtension(StyleProperties::style_properties);
  properties.MutableExtension(LayoutProperties::layout_properties);
  EXPECT_EQ(properties.SerializeAsString(),
            LengthField(168772996, "") + LengthField(168774549, "") + LengthField(183314536, ""));
}

// An element `depth` levels of child_elements below the top-level element.
std::string NestedElements(int depth) {
  std::string bytes;
  // Wraps from the innermost element outwards in field 3. Depth 0 is the empty string, which
  // parses as an empty Element; depth 2 is 1a 02 1a 00.
  for (int i = 0; i < depth; ++i) bytes = LengthField(3, bytes);
  return bytes;
}

// The same depth reached through kinds: each level is an Element whose Type holds a
// collection whose section holds the next Element (four messages per level).
std::string NestedCollections(int levels) {
  std::string element;
  for (int i = 0; i < levels; ++i) {
    // The innermost element comes first: it goes into a section, the section into a collection,
    // the collection into the Type extension, and that Type into field 1 of the next Element.
    const std::string section = LengthField(1, element);
    const std::string collection = LengthField(1, section);
    element = LengthField(1, LengthField(158796298, collection));
  }
  return element;
}

// Collects what protobuf would log while it lives; nothing may be logged on the
// request path.
class LogCapture {
 public:
  // SetLogHandler hands back the handler it replaces. Keeping it lets the destructor put it back,
  // so overlapping captures must end in the reverse of the order they began.
  LogCapture() { previous_ = google::protobuf::SetLogHandler(&Record); }
  ~LogCapture() { google::protobuf::SetLogHandler(previous_); }
  // Static because the handler is a plain function pointer that carries no object. The list is
  // shared by captures and outlives them.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> recorded;
    return recorded;
  }

 private:
  static void Record(google::protobuf::LogLevel, const char*, int, const std::string& message) {
    lines().push_back(message);
  }
  google::protobuf::LogHandler* previous_;
};

TEST(Element, NestingIsBoundedByTheRecursionLimitAndFailsCleanly) {
  constexpr int kRecursionLimit = 100;
  LogCapture logs;
  Element element;
  // The limit counts messages nested below the top-level element: 100 levels still parse, and one
  // more makes the parse return false.
  EXPECT_TRUE(element.ParseFromString(NestedElements(kRecursionLimit)));
  EXPECT_FALSE(element.ParseFromString(NestedElements(kRecursionLimit + 1)));
  EXPECT_FALSE(element.ParseFromString(NestedElements(10 * kRecursionLimit)));

  // 25 levels of four messages reach exactly 100; 26 levels need 104 and fail.
  EXPECT_TRUE(element.ParseFromString(NestedCollections(kRecursionLimit / 4)));
  ASSERT_TRUE(element.type().HasExtension(CollectionType::collection_type));
  EXPECT_EQ(element.type().GetExtension(CollectionType::collection_type).sections_size(), 1);
  EXPECT_FALSE(element.ParseFromString(NestedCollections(kRecursionLimit / 4 + 1)));
  // Field 1 announces five bytes, but just one follows.
  EXPECT_FALSE(element.ParseFromString(std::string("\x0a\x05\x00", 3)));  // truncated
  // The streamed front() is evaluated just when the check fails, that is, when the list has an
  // element to show.
  EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::lines().front();
}

TEST(Element, OnAnArenaItsPartsAndKindsLiveOnTheSameArena) {
  google::protobuf::Arena arena;
  // The arena owns the element and the parts created through it, so nothing is deleted here.
  Element* element = google::protobuf::Arena::CreateMessage<Element>(&arena);
  TextType* text = element->mutable_type()->MutableExtension(TextType::text_type);
  EXPECT_EQ(element->GetArena(), &arena);
  EXPECT_EQ(element->mutable_type()->GetArena(), &arena);
  EXPECT_EQ(text->GetArena(), &arena);
  EXPECT_EQ(element->add_child_elements()->GetArena(), &arena);
}

}  // namespace
}  // namespace vantra::tessel
