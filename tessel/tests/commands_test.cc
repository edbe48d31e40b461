// Command kinds: several on one Command, nested command trees, presence of zero
// values, opaque byte fields and the Quor program that two kinds carry.
#include <string>

#include "gtest/gtest.h"
#include "quor/proto/quor_transform.pb.h"
#include "tessel/proto/commands/delayed_command.pb.h"
#include "tessel/proto/commands/dynamic_entities_command.pb.h"
#include "tessel/proto/commands/optimistic_update_command.pb.h"
#include "tessel/proto/commands/parallel_command.pb.h"
#include "tessel/proto/commands/serial_command.pb.h"
#include "tessel/proto/commands/set_entity_command.pb.h"
#include "tessel/proto/commands/transform_entity_command.pb.h"
#include "tessel/proto/commands/update_entity_command.pb.h"
#include "tessel/tests/wire.h"

namespace vantra::tessel {
namespace {

using tessel_test::LengthField;
using tessel_test::VarintField;

// MutableExtension alone makes an extension present, so both empty messages are still written,
// each as a tag and a zero length. The expected string puts the lower field number first.
TEST(Command, KindsAreNotExclusiveAndAreWrittenInNumberOrder) {
  Command command;
  command.MutableExtension(SerialCommand::serial_command);
  command.MutableExtension(ParallelCommand::parallel_command);
  EXPECT_EQ(command.SerializeAsString(), LengthField(170382656, "") + LengthField(170382688, ""));
}

// Builds a three-entry list: a set command, a second serial command holding a delay, and an
// optimistic update. The field checks after the parse walk each branch.
TEST(SerialCommand, NestedCommandTreesRoundTripUnchanged) {
  Command root;
  SerialCommand* serial = root.MutableExtension(SerialCommand::serial_command);
  serial->add_commands()->MutableExtension(SetEntityCommand::set_entity_command)->set_identifier("a");
  Command* inner = serial->add_commands();
  inner->MutableExtension(SerialCommand::serial_command)
      ->add_commands()
      ->MutableExtension(DelayedCommand::delayed_command)
      ->set_delay_seconds(2);
  OptimisticUpdateCommand* optimistic =
      serial->add_commands()->MutableExtension(OptimisticUpdateCommand::optimistic_update_command);
  // Creating the submessage without filling it is enough to mark it present, and that presence
  // must survive the round trip.
  optimistic->mutable_success_command();
  const std::string bytes = root.SerializeAsString();

  Command parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  const SerialCommand& list = parsed.GetExtension(SerialCommand::serial_command);
  // Fatal on mismatch, because the checks below index entries 0 to 2 and must not run past the end
  // of a shorter list.
  ASSERT_EQ(list.commands_size(), 3);
  EXPECT_EQ(list.commands(0).GetExtension(SetEntityCommand::set_entity_command).identifier(), "a");
  EXPECT_EQ(list.commands(1)
                .GetExtension(SerialCommand::serial_command)
                .commands(0)
                .GetExtension(DelayedCommand::delayed_command)
                .delay_seconds(),
            2.0f);
  // The empty success command shows up as field 3 with length zero; had its presence been lost,
  // the string would be empty.
  EXPECT_EQ(list.commands(2).GetExtension(OptimisticUpdateCommand::optimistic_update_command)
                .SerializeAsString(),
            LengthField(3, ""));
  // Comparing whole encodings also covers anything the field checks above do not read.
  EXPECT_EQ(parsed.SerializeAsString(), bytes);
}

TEST(DelayedCommand, AZeroDelayIsPresentAndWritten) {
  DelayedCommand delayed;
  EXPECT_EQ(delayed.delay_seconds(), 0.0f);
  delayed.set_delay_seconds(0);
  // 0x0d is the tag for field 1 as a 32-bit value (1 << 3 | 5), followed by the four zero bytes of
  // 0.0f. The explicit length 5 is needed because a plain C string would end at the first zero
  // byte.
  EXPECT_EQ(delayed.SerializeAsString(), std::string("\x0d\x00\x00\x00\x00", 5));
}

TEST(EntityCommands, ByteFieldsKeepBytesThatAreNotUtf8) {
  // 0xff cannot occur in UTF-8, and the final 0xc3 lacks its continuation byte. The length 4 keeps
  // the embedded zero byte.
  const std::string not_utf8("\xff\xfe\x00\xc3", 4);
  UpdateEntityCommand update;
  ASSERT_TRUE(update.ParseFromString(LengthField(2, not_utf8)));
  EXPECT_EQ(update.transform(), not_utf8);
  SetEntityCommand set;
  ASSERT_TRUE(set.ParseFromString(LengthField(2, not_utf8)));
  EXPECT_EQ(set.SerializeAsString(), LengthField(2, not_utf8));
}

TEST(TransformEntityCommand, CarriesTheTransformAStandaloneParseGives) {
  quor::Transform program;
  program.add_types()->set_type_id(4);
  program.add_variables()->set_name("out");
  const std::string program_bytes = program.SerializeAsString();

  TransformEntityCommand command;
  ASSERT_TRUE(command.ParseFromString(LengthField(1, "id") + LengthField(2, program_bytes)));
  quor::Transform standalone;
  ASSERT_TRUE(standalone.ParseFromString(program_bytes));
  // Messages have no equality operator, so the two parses are compared by their encodings.
  EXPECT_EQ(command.transform().SerializeAsString(), standalone.SerializeAsString());
  EXPECT_EQ(command.transform().variables(0).name(), "out");

  // A malformed program fails the parse of the command that holds it.
  DynamicEntitiesCommand dynamic;
  // 0x08 is the tag of field 1 as a varint with no value after it. Both enclosing lengths are
  // correct, so only the innermost message is cut short.
  EXPECT_FALSE(dynamic.ParseFromString(LengthField(2, LengthField(1, "\x08"))));
}

}  // namespace
}  // namespace vantra::tessel
