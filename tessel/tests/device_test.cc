// Device data and the contributed scrollable container: presence of zero values
// and the field order inside an extension's payload.
#include <string>

#include "gtest/gtest.h"
#include "tessel/proto/contrib/types/scrollable_container_type.pb.h"
#include "tessel/proto/device/device_orientation.pb.h"
#include "tessel/proto/device/environment_entities_config.pb.h"
#include "tessel/tests/wire.h"

namespace vantra::tessel {
namespace {

using tessel_test::FloatField;
using tessel_test::LengthField;
using tessel_test::VarintField;

TEST(DeviceOrientation, StateIsOneVarintAndReadsUnknownWhenAbsent) {
  DeviceOrientation orientation;
  EXPECT_EQ(orientation.SerializeAsString(), "");
  EXPECT_EQ(orientation.state(), ORIENTATION_STATE_UNKNOWN);
  orientation.set_state(ORIENTATION_STATE_PORTRAIT);
  // 0x08 is the tag of field 1 as a varint, and 0x03 is the number behind the portrait state.
  EXPECT_EQ(orientation.SerializeAsString(), "\x08\x03");
}

TEST(EnvironmentData, AZeroWidthIsPresentAndWritten) {
  EnvironmentData data;
  data.set_layout_root_max_width(0);
  // Tag 0x0d is field 1 with a four-byte payload, here zeros. The length 5 is passed because the
  // literal would otherwise end at its first NUL.
  EXPECT_EQ(data.SerializeAsString(), std::string("\x0d\x00\x00\x00\x00", 5));
}

TEST(ScrollableContainerType, WritesItsFieldsInNumberOrderInsideTheExtension) {
  Type type;
  ScrollableContainerType* scroll =
      type.MutableExtension(ScrollableContainerType::scrollable_container_type);
  // The fields are set as 6, 2, 1 to show that the output order 1, 2, 6 comes from the numbers.
  // Calling the mutable accessor is enough to make on_scroll present, so it is written with length
  // zero.
  scroll->mutable_on_scroll();
  scroll->mutable_content_offset()->set_y(10);
  scroll->set_direction(SCROLLABLE_CONTAINER_TYPE_DIRECTION_VERTICAL);
  EXPECT_EQ(type.SerializeAsString(),
            LengthField(197633010, VarintField(1, 2) + LengthField(2, FloatField(2, 10)) +
                                       LengthField(6, "")));
}

}  // namespace
}  // namespace vantra::tessel
