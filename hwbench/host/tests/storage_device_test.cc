// Files on the simulated card: written and read back for real, or with the
// short-write and corrupted-read faults of phone.conf.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "layer_fixture.h"

namespace {

constexpr char kFile[] = "/storage/sdcard0/test.txt";

class StorageDeviceTest : public LayerTest {
 protected:
  // Builds a new root for each call, so no file is left from an earlier case. The folder is made
  // here because opening a file with O_CREAT does not create its parents.
  void UseCard(const std::vector<std::string>& lines) {
    harness::PhoneDescription description;
    description.config_lines = lines;
    UseRoot(description);
    std::filesystem::create_directories(root().HostPath("/storage/sdcard0"));
  }
};

// What the file holds and what a read returns are kept apart, since a corrupted read changes only
// the latter.
struct StorageCase {
  const char* knob;
  ssize_t written;
  std::string stored;
  std::string read_back;
};

TEST_F(StorageDeviceTest, WritesAndReadsBackWithItsFaults) {
  const StorageCase cases[] = {
      {"", 8, "abcdefgh", "abcdefgh"},
      {"storage.short_write = 1", 4, "abcd", "abcd"},
      {"storage.corrupt_read = 1", 8, "abcdefgh", std::string(1, static_cast<char>(~'a')) + "bcdefgh"},
  };
  for (const StorageCase& c : cases) {
    SCOPED_TRACE(c.knob);
    UseCard({c.knob});
    int fd = open(kFile, O_CREAT | O_RDWR, 0666);
    ASSERT_GE(fd, 0);
    // With the short-write knob, 4 of the 8 bytes are accepted and stored.
    EXPECT_EQ(write(fd, "abcdefgh", 8), c.written);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    char back[16] = {0};
    ssize_t got = read(fd, back, sizeof back);
    // A failed read counts as empty text; its -1 would otherwise turn into a huge length.
    EXPECT_EQ(std::string(back, got > 0 ? static_cast<size_t>(got) : 0), c.read_back);
    close(fd);
    // Looks past the read fault: the stored first byte is still 'a', though the read returned it
    // with all its bits inverted.
    EXPECT_EQ(root().ReadFile(kFile), c.stored);
  }
}

TEST_F(StorageDeviceTest, AFileNeedsItsFolder) {
  UseCard({});
  errno = 0;
  // UseCard made only the sdcard0 folder.
  EXPECT_EQ(open("/storage/emulated/0/test.txt", O_CREAT | O_RDWR, 0666), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
