/*
 * Checks property reads and writes against the phone root's properties file. Values are looked up
 * afresh on each call, so a change made by the harness shows at once.
 */
#include <cutils/properties.h>

#include <string>

#include "layer_fixture.h"
#include "sim_files.h"

namespace {

using PropertiesTest = LayerTest;

// Also checks that the returned length matches the text actually stored in the buffer.
std::string Get(const char* key, const char* fallback) {
  char value[PROPERTY_VALUE_MAX];
  int length = property_get(key, value, fallback);
  EXPECT_EQ(length, static_cast<int>(std::string(value).size()));
  return value;
}

TEST_F(PropertiesTest, GetReadsTheFileEveryTime) {
  EXPECT_EQ(Get("persist.modem.l.enable", "not_find"), "not_find");
  // A null fallback gives an empty string.
  EXPECT_EQ(Get("ro.crypto.state", nullptr), "");
  root().SetProperty("persist.modem.l.enable", "1");
  EXPECT_EQ(Get("persist.modem.l.enable", "not_find"), "1");
  root().SetProperty("persist.modem.l.enable", "0");  // a later line wins
  EXPECT_EQ(Get("persist.modem.l.enable", "not_find"), "0");
  root().SetProperty("ro.sf.hwrotation", "");  // empty counts as unset
  EXPECT_EQ(Get("ro.sf.hwrotation", "0"), "0");
  // A longer key that starts with this text exists, but keys must match as a whole.
  EXPECT_EQ(Get("persist.modem", "prefix only"), "prefix only");
}

TEST_F(PropertiesTest, SetReplacesTheValueAndRefusesBadInput) {
  EXPECT_EQ(property_set("ctl.start", "wpa_supplicant"), 0);
  EXPECT_EQ(property_set("ctl.start", "p2p_supplicant"), 0);
  EXPECT_EQ(Get("ctl.start", ""), "p2p_supplicant");
  std::string text = host::ReadHostFile(root().SimPath("properties"));
  // The new value does not contain the old one, so this shows that the old line is gone.
  EXPECT_EQ(text.find("wpa_supplicant"), std::string::npos);

  EXPECT_LT(property_set("bad=key", "v"), 0);
  EXPECT_LT(property_set("key", "two\nlines"), 0);
  // A value of this length leaves no room for the terminator.
  EXPECT_LT(property_set("key", std::string(PROPERTY_VALUE_MAX, 'x').c_str()), 0);
  EXPECT_LT(property_set(nullptr, "v"), 0);
}

TEST_F(PropertiesTest, LongValuesAreCutToTheBuffer) {
  root().SetProperty("ro.build.fingerprint", std::string(200, 'f'));
  // One byte of the buffer is kept for the terminator.
  EXPECT_EQ(Get("ro.build.fingerprint", ""), std::string(PROPERTY_VALUE_MAX - 1, 'f'));
}

}  // namespace
