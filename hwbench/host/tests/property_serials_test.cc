/*
 * Follows property records through lookup, serials and reads, with values set either by
 * property_set or directly in the root. Both tests keep one prop_info pointer across a later set
 * and see the change through it, so a record must stay at its address when its value changes.
 */
#include "property_serials.h"

#include <cutils/properties.h>
#include <sys/system_properties.h>

#include <string>

#include "layer_fixture.h"

namespace {

using PropertySerialsTest = LayerTest;

TEST_F(PropertySerialsTest, APropertyIsFoundOnceItExistsAndItsSerialGrowsOnEachSet) {
  EXPECT_EQ(__system_property_find("init.svc.test"), nullptr);
  ASSERT_EQ(property_set("init.svc.test", "running"), 0);
  const prop_info* pi = __system_property_find("init.svc.test");
  ASSERT_NE(pi, nullptr);
  uint32_t first = __system_property_serial(pi);
  EXPECT_GT(first, 0u);
  ASSERT_EQ(property_set("init.svc.test", "stopped"), 0);
  EXPECT_GT(__system_property_serial(pi), first);

  char name[PROP_NAME_MAX];
  char value[PROP_VALUE_MAX];
  // The read returns the length of the value, without its terminating zero: "stopped" gives 7.
  EXPECT_EQ(__system_property_read(pi, name, value), 7);
  EXPECT_STREQ(name, "init.svc.test");
  EXPECT_STREQ(value, "stopped");
  // The same record is handed out again.
  EXPECT_EQ(__system_property_find("init.svc.test"), pi);
}

TEST_F(PropertySerialsTest, APropertyOfTheInitialFileHasSerialZeroUntilItChanges) {
  root().SetProperty("init.svc.wpa_supplicant", "stopped");
  const prop_info* pi = __system_property_find("init.svc.wpa_supplicant");
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(__system_property_serial(pi), 0u);
  // A null record also gives 0, the same as an unchanged initial property.
  EXPECT_EQ(__system_property_serial(nullptr), 0u);
  ASSERT_EQ(property_set("init.svc.wpa_supplicant", "running"), 0);
  EXPECT_EQ(__system_property_serial(pi), 1u);
}

}  // namespace
