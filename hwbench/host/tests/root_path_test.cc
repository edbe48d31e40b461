#include "root_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MapCase {
  const char* root;
  const char* path;
  const char* mapped;
};

TEST(RootPathTest, MapsAbsolutePathsUnderTheRoot) {
  const MapCase cases[] = {
      {"/tmp/r", "/dev/input/event0", "/tmp/r/dev/input/event0"},
      {"/tmp/r/", "/proc/cmdline", "/tmp/r/proc/cmdline"},  // trailing slash dropped
      {"/tmp/r", "sys/devices/x", "sys/devices/x"},         // relative: the working folder
      {"/tmp/r", "/tmp/r/already", "/tmp/r/already"},       // under the root once only
      {"/tmp/r", "/tmp/rx/other", "/tmp/r/tmp/rx/other"},   // a mere prefix is not the root
      {"/", "/dev/x", "/dev/x"},                            // "/": the host itself
      {"", "/dev/x", "/dev/x"},
  };
  for (const MapCase& c : cases) {
    host::SetRoot(c.root);
    EXPECT_EQ(host::MapPath(c.path), c.mapped) << c.root << " " << c.path;
  }
  host::SetRoot("");
}

TEST(RootPathTest, UnmapsHostPathsAndNamesSimFiles) {
  host::SetRoot("/tmp/r");
  EXPECT_EQ(host::UnmapPath("/tmp/r/vendor/lib/a.so"), "/vendor/lib/a.so");
  EXPECT_EQ(host::UnmapPath("/usr/lib/a.so"), "/usr/lib/a.so");
  EXPECT_EQ(host::SimPath("log.txt"), "/tmp/r/.sim/log.txt");
  host::SetRoot("");
}

std::string root_at_change;

TEST(RootPathTest, RootChangeHooksRunWhileTheOldRootHolds) {
  static const bool hooked =
      (host::AtRootChange([] { root_at_change += host::Root() + " "; }), true);
  (void)hooked;
  host::SetRoot("/tmp/old");
  root_at_change.clear();
  host::SetRoot("/tmp/new");
  host::SetRoot("");
  EXPECT_EQ(root_at_change, "/tmp/old /tmp/new ");
  EXPECT_EQ(host::Root(), "");
}

}  // namespace
