// Rules that hold across the UI and style-sheet schemas: an enum number that is not
// a declared value goes to the unknown fields and comes back unchanged, and of the
// members of a oneof on the wire the last one read wins.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "tessel/tests/schema_test_util.h"
#include "tessel/tests/wire.h"

namespace {

using google::protobuf::FieldDescriptor;
using tessel_test::FloatField;
using tessel_test::LengthField;
using tessel_test::NewMessage;
using tessel_test::VarintField;

// Feeds hand-built wire bytes to schema messages chosen by name, then checks through reflection
// and by serialising again what the parser kept. One test gives enum fields numbers outside their
// enum; the other two put several members of one oneof on the wire. Each test walks a table, gets
// a message for the row from NewMessage and compares SerializeAsString() with exact bytes, so a
// row fixes both the input and everything that may come out again.
struct UndeclaredEnumCase {
  const char* message;
  const char* field;
  // Held in 64 bits because protobuf sign-extends a negative enum number on the wire: -1 becomes a
  // ten-byte varint, and the same ten bytes have to come back.
  int64_t number;
};

TEST(UndeclaredEnumNumber, LeavesTheFieldUnsetAndIsWrittenBackFromTheUnknownFields) {
  const std::vector<UndeclaredEnumCase> cases = {
      {"vantra.tessel.ImageType", "image_transition_type", 3},
      {"vantra.tessel.CollectionType", "orientation", 3},
      {"vantra.tessel.AnimatedVectorType", "playback_state", 4},
      {"vantra.tessel.AttributedString", "line_break_mode", 6},
      {"vantra.tessel.AttributedString", "alignment", -1},
      {"vantra.tessel.StyleRun", "underline", 4},
      {"vantra.tessel.Dimension", "unit", 3},
      {"vantra.tessel.Image", "content_mode", 5},
      {"vantra.tessel.LayoutProperties", "align_items", 8},
      {"vantra.tessel.LayoutProperties", "semantic_content_attribute", 5},
      {"vantra.tessel.DeviceOrientation", "state", 7},
      {"vantra.tessel.ScrollableContainerType", "direction", 3},
      {"vantra.tessel.Value", "null_value", 5},
      {"vantra.tessel.vyl.ast.CSSSelectorStep", "combinator", 5},
      {"vantra.tessel.vyl.ast.CSSSelectorStep", "combinator", -2},
      {"vantra.tessel.vyl.ast.CSSAttributeSelector", "match_op", 7},
  };
  for (const UndeclaredEnumCase& c : cases) {
    SCOPED_TRACE(std::string(c.message) + "." + c.field + " = " + std::to_string(c.number));
    auto message = NewMessage(c.message);
    ASSERT_NE(message, nullptr);
    const FieldDescriptor* field = message->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    // The field number comes from the descriptor, so a row names its field and stays valid if the
    // schema renumbers it.
    const std::string bytes = VarintField(field->number(), c.number);
    ASSERT_TRUE(message->ParseFromString(bytes));
    EXPECT_FALSE(message->GetReflection()->HasField(*message, field));
    // An unset proto2 enum field reads as its default, so the undeclared number must not show
    // through the getter; for these enums the default is 0.
    EXPECT_EQ(message->GetReflection()->GetEnumValue(*message, field), 0);
    // A rejected number must not select its oneof either: Value.null_value = 5 leaves the oneof
    // with no member set, not with null_value holding a default.
    if (field->containing_oneof() != nullptr) {
      EXPECT_EQ(message->GetReflection()->GetOneofFieldDescriptor(*message,
                                                                 field->containing_oneof()),
                nullptr);
    }
    EXPECT_EQ(message->GetReflection()->GetUnknownFields(*message).field_count(), 1);
    // With the field unset, these bytes can come only from the unknown field set, so equality
    // shows that the number survives a parse and write unchanged.
    EXPECT_EQ(message->SerializeAsString(), bytes);
  }
}

struct OneofCase {
  const char* message;
  std::string first;   // wire bytes of the member read first
  std::string second;  // and of the member read last
  const char* winner;
};

// Position on the wire decides, not the field number. The CSSRule row sends field 2 and then field
// 1, and media_rule, number 1, wins. Rows with an empty payload or a zero value show that being
// present is enough to win: null_value = 0 still displaces the member read before it.
TEST(Oneof, LastMemberOnTheWireWinsAndAloneIsWrittenBack) {
  const std::vector<OneofCase> cases = {
      {"vantra.tessel.Value", LengthField(3, "text"), VarintField(8, -5), "int_value"},
      {"vantra.tessel.Value", FloatField(2, 1.5f), LengthField(6, ""), "struct_value"},
      {"vantra.tessel.Value", LengthField(7, ""), VarintField(1, 0), "null_value"},
      {"vantra.tessel.AnimatedVectorType", LengthField(8, FloatField(1, 0.5f)),
       LengthField(9, VarintField(2, 30)), "frame_state"},
      {"vantra.tessel.AnimatedVectorType", LengthField(11, ""), LengthField(10, ""),
       "on_progress_complete"},
      {"vantra.tessel.AnimatedVectorTypeSource", LengthField(1, "clip"), LengthField(2, "u"),
       "url"},
      {"vantra.tessel.ImageSource", LengthField(1, "http://x"), LengthField(2, "\x89PNG"),
       "image_data"},
      {"vantra.tessel.ImageSource", LengthField(2, "\x01"), LengthField(3, LengthField(2, "n")),
       "client_resource"},
      {"vantra.tessel.BorderImageProcessor", FloatField(3, 4.0f), VarintField(4, 1), "circular"},
      {"vantra.tessel.vyl.ast.CSSStyleRule", LengthField(3, ""), LengthField(4, ""),
       "transform"},
      {"vantra.tessel.vyl.ast.CSSRule", LengthField(2, ""), LengthField(1, ""), "media_rule"},
      {"vantra.tessel.vyl.ast.CSSSecondarySelector", LengthField(1, ""), LengthField(3, ""),
       "attribute_selector"},
      {"vantra.tessel.vyl.ast.Declaration", LengthField(2, ""), LengthField(1, ""),
       "css_declaration"},
  };
  for (const OneofCase& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " -> " + c.winner);
    auto message = NewMessage(c.message);
    ASSERT_NE(message, nullptr);
    const FieldDescriptor* winner = message->GetDescriptor()->FindFieldByName(c.winner);
    ASSERT_NE(winner, nullptr);
    ASSERT_NE(winner->containing_oneof(), nullptr);
    // Encoded fields can simply be joined, since a protobuf message is a plain run of tagged
    // fields; the parser meets first and then second.
    ASSERT_TRUE(message->ParseFromString(c.first + c.second));
    EXPECT_EQ(message->GetReflection()->GetOneofFieldDescriptor(*message,
                                                               winner->containing_oneof()),
              winner);
    // Exactly the second member's bytes come back, so the loser is neither written as a field nor
    // kept among the unknown fields.
    EXPECT_EQ(message->SerializeAsString(), c.second);
  }
}

// Fields beside a oneof keep their values whichever member wins.
TEST(Oneof, FieldsOutsideTheOneofKeepTheirValues) {
  // The input deliberately differs from the written form, both in the losing member and, for
  // ImageSource, in the order of the fields.
  struct Case {
    const char* message;
    std::string input;
    std::string written;  // in field-number order
  };
  // For ImageSource the input order is 4, 5, 1, 2. Field 2 displaces field 1, fields 4 and 5 stay,
  // and the output order is 2, 4, 5. For BorderImageProcessor field 4 displaces field 3, while 1
  // and 2 stay.
  const std::vector<Case> cases = {
      {"vantra.tessel.ImageSource",
       VarintField(4, 64) + VarintField(5, 32) + LengthField(1, "u") + LengthField(2, "d"),
       LengthField(2, "d") + VarintField(4, 64) + VarintField(5, 32)},
      {"vantra.tessel.BorderImageProcessor",
       FloatField(1, 2.0f) + VarintField(2, 0xff00ff) + FloatField(3, 4.0f) + VarintField(4, 1),
       FloatField(1, 2.0f) + VarintField(2, 0xff00ff) + VarintField(4, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto message = NewMessage(c.message);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->ParseFromString(c.input));
    EXPECT_EQ(message->SerializeAsString(), c.written);
  }
}

}  // namespace
