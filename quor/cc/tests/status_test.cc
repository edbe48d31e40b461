// Status: the code table other components rely on and value semantics.
#include "quor/cc/status.h"

#include <gtest/gtest.h>

namespace vantra::quor {
namespace {

// The numbers are written out as literals so that renumbering an enumerator fails here even if all
// code using its name still compiles.
TEST(StatusTest, CodeTableHasTheSystemNumbers) {
  const struct {
    StatusCode code;
    int32_t number;
  } kTable[] = {
      {kStatusOk, 0},
      {kStatusResolverError, 6002},
      {kStatusExtensionNotFound, 6005},
      {kStatusConverterOutOfMemory, 6008},
      {kStatusConverterStackSizeMismatch, 6013},
      {kStatusConverterNullKey, 6015},
      {kStatusProtobufParseError, 7001},
      {kStatusMathError, 7004},
      {kStatusTransformError, 8001},
  };
  for (const auto& row : kTable) EXPECT_EQ(static_cast<int32_t>(row.code), row.number);
}

TEST(StatusTest, DefaultIsSuccessWithEmptyMessage) {
  Status status;
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(status.code(), 0);
  EXPECT_EQ(status.message(), "");
}

TEST(StatusTest, CopiesAndAssignmentsKeepCodeAndText) {
  std::string text = "pb_to_fb: OOM.";
  Status failure(kStatusConverterOutOfMemory, text);
  text = "changed";  // the status owns its copy

  Status copy(failure);
  EXPECT_FALSE(copy.ok());
  EXPECT_EQ(copy.code(), 6008);
  EXPECT_EQ(copy.message(), "pb_to_fb: OOM.");

  Status assigned;
  // Assigns over a default status, a separate path from the copy construction above.
  assigned = failure;
  EXPECT_EQ(assigned.code(), 6008);
  EXPECT_EQ(assigned.message(), "pb_to_fb: OOM.");

  // Assigning success has to clear the old text along with the code. The last check shows that the
  // source of the earlier assignment is unaffected, so the two objects do not share text that
  // changes.
  assigned = Status();
  EXPECT_TRUE(assigned.ok());
  EXPECT_EQ(assigned.message(), "");
  EXPECT_EQ(failure.message(), "pb_to_fb: OOM.");
}

// Only the code decides success, whatever the text.
TEST(StatusTest, SuccessIsDecidedByTheCodeAlone) {
  EXPECT_TRUE(Status(0, "ignored").ok());
  // An empty text with a failing code, paired with the line above, catches an ok() that looks at
  // the message.
  EXPECT_FALSE(Status(7001, "").ok());
}

}  // namespace
}  // namespace vantra::quor
