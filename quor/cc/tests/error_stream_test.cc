// error_stream: the full text in its variants and the assignment rule.
#include "quor/cc/error_stream.h"

#include <gtest/gtest.h>

namespace vantra::quor {
namespace {

constexpr char kEngineFile[] = "quor/cc/transform_processor";

// Sets a column, which no raiser of the system does, to show how one prints.
class ColumnStream : public error_stream {
 public:
  // The base constructor takes no column, so it is set afterwards through the inherited member.
  ColumnStream(const char* file, int line, int column) : error_stream(file, line) {
    column_ = column;
  }
};

TEST(ErrorStreamTest, FullMessageVariants) {
  error_stream message_only("Inconsistent # of outputs.", kEngineFile, 676);
  EXPECT_EQ(message_only.FullMessage(),
            "Inconsistent # of outputs. [quor/cc/transform_processor:676]");

  error_stream streamed_only(kEngineFile, 795);
  streamed_only << "Referenced missing variable id.";
  EXPECT_EQ(streamed_only.FullMessage(),
            "Referenced missing variable id. [quor/cc/transform_processor:795]");

  error_stream both("A", kEngineFile, 12);
  both << "B";
  EXPECT_EQ(both.FullMessage(), "AB [quor/cc/transform_processor:12]");

  // With neither message nor streamed text the separating space remains, so the full text starts
  // with a blank.
  error_stream neither(kEngineFile, 7);
  EXPECT_EQ(neither.FullMessage(), " [quor/cc/transform_processor:7]");

  error_stream numbers("Inconsistent # of inputs.", kEngineFile, 667);
  numbers << " Actual: " << 0 << " input variables, " << 1 << " input messages.";
  EXPECT_EQ(numbers.FullMessage(),
            "Inconsistent # of inputs. Actual: 0 input variables, 1 input messages."
            " [quor/cc/transform_processor:667]");
}

TEST(ErrorStreamTest, ColumnPrintsOnlyWhenPositive) {
  EXPECT_EQ(ColumnStream("tessel/vyl/cc/ast_visitor", 162, 5).FullMessage(),
            " [tessel/vyl/cc/ast_visitor:162:5]");
  // Zero and negative columns both count as not set, and the second colon is left out with the
  // number.
  EXPECT_EQ(ColumnStream("f", 1, 0).FullMessage(), " [f:1]");
  EXPECT_EQ(ColumnStream("f", 1, -3).FullMessage(), " [f:1]");
}

TEST(ErrorStreamTest, AssignmentTakesPositionAndMessageButKeepsStreamedText) {
  error_stream target("old ", "old/file", 1);
  target << "x";
  ColumnStream source("new/file", 42, 3);
  source << "ignored";

  // The constructor message "old " gives way to the source's empty one, and file, line and column
  // are taken over. The streamed "x" stays, while the source's streamed "ignored" is not copied.
  target = source;
  EXPECT_EQ(target.FullMessage(), "x [new/file:42:3]");

  error_stream with_message("M", kEngineFile, 9);
  // The second assignment also replaces the column: the 3 taken from the earlier source is gone.
  // The new message stands before the text streamed long before it.
  target = with_message;
  EXPECT_EQ(target.FullMessage(), "Mx [quor/cc/transform_processor:9]");
  // Assigning from a stream leaves that stream's own text unchanged.
  EXPECT_EQ(with_message.FullMessage(), "M [quor/cc/transform_processor:9]");
}

}  // namespace
}  // namespace vantra::quor
