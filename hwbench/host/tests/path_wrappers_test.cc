// Rooted paths: the program's own calls, with the program's paths, reach the root.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "layer_fixture.h"
#include "sim_files.h"

namespace {

using PathWrappersTest = LayerTest;

// Crosses the border both ways: the harness writes a file that the program's calls read, then the
// program writes one that the harness reads.
TEST_F(PathWrappersTest, FileCallsUseTheRoot) {
  root().WriteFile("/vendor/etc/PCBA.conf", "0\t1\t\n");
  int fd = open("/vendor/etc/PCBA.conf", O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[16] = {};
  // Two digits, two tabs and a newline make five bytes.
  EXPECT_EQ(read(fd, buf, sizeof buf), 5);
  close(fd);
  EXPECT_STREQ(buf, "0\t1\t\n");

  FILE* out = fopen("/productinfo/PCBAtest.txt", "w");
  ASSERT_NE(out, nullptr);
  fputs("image", out);
  fclose(out);
  EXPECT_EQ(root().ReadFile("/productinfo/PCBAtest.txt"), "image");

  struct stat st;
  EXPECT_EQ(stat("/productinfo/PCBAtest.txt", &st), 0);
  EXPECT_EQ(access("/productinfo/PCBAtest.txt", R_OK), 0);
  // The folder has to exist before the rename moves a file into it.
  EXPECT_EQ(mkdir("/data/trelog", 0777), 0);
  EXPECT_EQ(chmod("/data/trelog", 0777), 0);
  EXPECT_EQ(rename("/productinfo/PCBAtest.txt", "/data/trelog/moved"), 0);
  EXPECT_TRUE(root().Exists("/data/trelog/moved"));
  // The file goes first, because remove fails on a folder that is not empty.
  EXPECT_EQ(unlink("/data/trelog/moved"), 0);
  EXPECT_EQ(remove("/data/trelog"), 0);
  EXPECT_FALSE(root().Exists("/data/trelog"));
  // Nothing of this reached the host's own folders.
  EXPECT_FALSE(std::filesystem::exists("/productinfo/PCBAtest.txt"));
}

TEST_F(PathWrappersTest, DirectoryListingsAreTheRootsOwn) {
  DIR* dir = opendir("/dev/input");
  ASSERT_NE(dir, nullptr);
  std::set<std::string> names;
  while (dirent* entry = readdir(dir)) names.insert(entry->d_name);
  closedir(dir);
  // These are the default phone's two input nodes; the host's own devices must not appear.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "event0", "event1"}));
}

TEST_F(PathWrappersTest, LinkTargetsUnderTheRootReadAsProgramPaths) {
  root().WriteFile("/vendor/lib/real/module.so", "");
  std::filesystem::create_directories(root().HostPath("/vendor/lib/fxdevice"));
  // The link stores a full host path, so readlink has to take the root's prefix off to give the
  // path the program knows.
  std::filesystem::create_symlink(root().HostPath("/vendor/lib/real/module.so"),
                                  root().HostPath("/vendor/lib/fxdevice/link.so"));
  char target[256] = {};
  ssize_t n = readlink("/vendor/lib/fxdevice/link.so", target, sizeof target);
  // readlink adds no terminator, so the string is built from the returned length.
  EXPECT_EQ(std::string(target, static_cast<size_t>(n)), "/vendor/lib/real/module.so");
}

TEST_F(PathWrappersTest, DlopenFindsLibrariesUnderTheRoot) {
  // The root has an entry for FreeType at this path; finding a known symbol proves that a real
  // library was loaded.
  void* freetype = dlopen("/system/lib/libft2.so", RTLD_NOW);
  ASSERT_NE(freetype, nullptr) << dlerror();
  EXPECT_NE(dlsym(freetype, "FT_Init_FreeType"), nullptr);
  dlclose(freetype);
  EXPECT_EQ(dlopen("/vendor/lib/missing.so", RTLD_NOW), nullptr);
}

TEST_F(PathWrappersTest, MountsAreRecordedAndCanFail) {
  EXPECT_EQ(mount("/dev/block/mmcblk1p1", "/storage/sdcard0", "vfat", 0, nullptr), 0);
  // Source, target, file system type and flags are separated by tabs. Nothing is really mounted,
  // so no privileges are needed.
  EXPECT_EQ(host::ReadHostFile(root().SimPath("mounts.log")),
            "/dev/block/mmcblk1p1\t/storage/sdcard0\tvfat\t0\n");
  // Added after a mount has already succeeded, so the setting must take effect on the next call,
  // within the same process.
  root().AddConfigLine("mount.fail = 1");
  EXPECT_EQ(mount("/dev/block/mmcblk1p1", "/storage/sdcard0", "vfat", 0, nullptr), -1);
  EXPECT_EQ(errno, ENODEV);
}

}  // namespace
