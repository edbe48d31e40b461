/*
 * Plays device nodes whose reads return scripted values and whose writes are logged and can change
 * other nodes. The tests set up the script through the root, then use plain open, read, write and
 * stdio calls on the phone's paths. The position in a script belongs to the node and not to the
 * descriptor, so it carries on from one open to the next.
 */
#include "scripted_node.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "layer_fixture.h"
#include "sim_files.h"

namespace {

using ScriptedNodeTest = LayerTest;

constexpr const char* kCurrent = "/sys/class/power_supply/battery/real_time_current";
constexpr const char* kStopCharge = "/sys/class/power_supply/battery/stop_charge";

// Opens the node afresh for a single read, so each call takes one step through the script. A
// missing node and a failed read come back as marker texts, which keeps them apart from an empty
// value.
std::string ReadOnce(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return "<no node>";
  char buf[64] = {};
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  return n < 0 ? "<read error>" : std::string(buf, static_cast<size_t>(n));
}

TEST_F(ScriptedNodeTest, ReadsReturnTheValuesInTurnAndTheLastStays) {
  root().ScriptNode(kCurrent, {"150", "1000", "discharging"});
  EXPECT_EQ(ReadOnce(kCurrent), "150\n");
  EXPECT_EQ(ReadOnce(kCurrent), "1000\n");
  EXPECT_EQ(ReadOnce(kCurrent), "discharging\n");
  EXPECT_EQ(ReadOnce(kCurrent), "discharging\n");
  // Values appended while the program runs come next.
  root().AppendNodeValues(kCurrent, {"300"});
  // The value that was last when the append came is returned once more, and only the read after it
  // gets "300".
  EXPECT_EQ(ReadOnce(kCurrent), "discharging\n");
  EXPECT_EQ(ReadOnce(kCurrent), "300\n");
}

TEST_F(ScriptedNodeTest, EveryReadFromTheStartOfAnOpenNodeTakesTheNextValue) {
  root().ScriptNode("/sys/class/switch/h2w/state", {"0", "0", "1"});
  int fd = open("/sys/class/switch/h2w/state", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string seen;
  for (int i = 0; i < 3; ++i) {
    char c = 0;
    // Without the seek, the second read would go on at offset 1 and not take a new value. With it,
    // the three one-byte reads give 0, 0 and 1.
    lseek(fd, 0, SEEK_SET);
    ASSERT_EQ(read(fd, &c, 1), 1);
    seen += c;
  }
  close(fd);
  EXPECT_EQ(seen, "001");
}

TEST_F(ScriptedNodeTest, StdioStreamsSeeTheValuesToo) {
  root().ScriptNode(kCurrent, {"150", "200"});
  for (const char* expected : {"150", "200"}) {
    FILE* in = fopen(kCurrent, "r");
    ASSERT_NE(in, nullptr);
    int value = 0;
    EXPECT_EQ(fscanf(in, "%d", &value), 1);
    fclose(in);
    EXPECT_EQ(value, std::atoi(expected));
  }
}

TEST_F(ScriptedNodeTest, WritesAreLoggedAndTriggerReactions) {
  root().ScriptNode(kCurrent, {"500"});
  // Writing "1" to the first node changes what the second one returns; no ScriptNode call is
  // needed for the written node.
  root().OnWrite(kStopCharge, "1", kCurrent, "discharging");
  root().OnWrite(kStopCharge, "0", kCurrent, "450");
  EXPECT_EQ(ReadOnce(kCurrent), "500\n");
  for (const char* text : {"1", "0"}) {
    int fd = open(kStopCharge, O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, text, 2), 2);  // with its terminating zero, as the program writes it
    close(fd);
    // A reaction shows at the very next read, unlike an appended value, which waits for one more
    // read of the old one.
    EXPECT_EQ(ReadOnce(kCurrent), std::string(*text == '1' ? "discharging" : "450") + "\n");
  }
  // The terminating zero counts in the result of write but is left out of the log.
  EXPECT_EQ(root().WritesLog(), std::string(kStopCharge) + "\t1\n" + kStopCharge + "\t0\n");
}

TEST_F(ScriptedNodeTest, AWriteFailsLineMakesEveryWriteFail) {
  const char kLed[] = "/sys/class/leds/red/brightness";
  root().ScriptNode(kLed, {"0"});
  host::AppendHostFile(root().SimPath("nodes") + kLed, "write-fails\n");
  int fd = open(kLed, O_WRONLY);
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_EQ(write(fd, "200", 3), -1);
  EXPECT_EQ(errno, EIO);
  close(fd);
  // A failed write leaves no trace in the log.
  EXPECT_EQ(root().WritesLog(), "");
}

TEST_F(ScriptedNodeTest, APlainFileIsNotScripted) {
  root().WriteFile("/sys/block/mmcblk0/size", "16777216\n");
  EXPECT_FALSE(host::IsScriptedNode("/sys/block/mmcblk0/size"));
  EXPECT_EQ(ReadOnce("/sys/block/mmcblk0/size"), "16777216\n");
  EXPECT_EQ(ReadOnce("/sys/block/missing"), "<no node>");
}

}  // namespace
