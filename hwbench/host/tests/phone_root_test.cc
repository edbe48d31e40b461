/*
 * Builds a phone root from a description and checks that each setting arrives where it belongs:
 * files at their paths, properties and configuration lines in the simulation folder, and input
 * nodes as pipes. The root lives in an inner scope, so the test can also check that its folder is
 * deleted with it.
 */
#include "harness/phone_root.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "phone_config.h"
#include "sim_files.h"

namespace {

TEST(PhoneRootTest, BuildsThePhoneFromItsDescription) {
  harness::PhoneDescription description;
  description.width = 480;
  description.height = 854;
  description.properties["ro.sf.hwrotation"] = "180";
  description.files["/vendor/etc/PCBA.conf"] = "0\t1\t\n";
  description.config_lines.push_back("hal.gps.missing = 1");
  // Declared outside the scope because the path is still needed after the root is gone.
  std::string path;
  {
    harness::PhoneRoot root(description);
    path = root.path();
    EXPECT_EQ(root.ReadFile("/vendor/etc/PCBA.conf"), "0\t1\t\n");
    EXPECT_NE(root.ReadFile("/proc/cmdline"), "");
    EXPECT_EQ(root.ReadFile("/.sim/properties"), "ro.sf.hwrotation=180\n");
    host::PhoneConfig config =
        host::PhoneConfig::Parse(host::ReadHostFile(root.SimPath("phone.conf")));
    EXPECT_EQ(config.GetInt("display.width", 0), 480);
    // Not set in the description, so this name comes from the defaults.
    EXPECT_EQ(config.Get("input.1.name"), "qvtc-touchscreen");
    EXPECT_EQ(config.GetInt("hal.gps.missing", 0), 1);

    struct stat st;
    ASSERT_EQ(stat(root.SimPath("input/event0").c_str(), &st), 0);
    // A pipe lets the harness feed events to the program.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(root.Exists("/dev/input/event1"));
    // The system font and FreeType resolve to the host's installed files.
    EXPECT_TRUE(std::filesystem::is_regular_file(
        root.HostPath("/system/fonts/NotoSansCJK-Regular.ttc")));
    EXPECT_TRUE(std::filesystem::is_regular_file(root.HostPath("/system/lib/libft2.so")));
  }
  EXPECT_FALSE(std::filesystem::exists(path));  // removed with the PhoneRoot
}

}  // namespace
