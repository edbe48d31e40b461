/*
 * Records drawing calls and framebuffer contents frame by frame, then reads both back through the
 * harness. Entries gather until screen_journal_frame closes the frame, which also stores a picture
 * of the panel. The entries come from the journal calls and the picture from the mapped memory, so
 * the two can differ. A last test writes the journal text by hand to check how the reader treats
 * an unfinished frame.
 */
#include <screen_journal.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/screen_reader.h"
#include "layer_fixture.h"

namespace {

class ScreenJournalTest : public LayerTest {
 protected:
  void SetUp() override {
    harness::PhoneDescription phone;
    phone.width = 4;
    phone.height = 2;
    phone.framebuffer_screens = 1;
    UseRoot(phone);
  }
};

TEST_F(ScreenJournalTest, EachFrameGetsItsEntriesAndAPictureOfThePanel) {
  int fd = open("/dev/graphics/fb0", O_RDWR);
  // The 4 x 2 panel has 4 bytes a pixel: 32 bytes in all.
  auto* pixels = static_cast<uint8_t*>(mmap(nullptr, 32, PROT_WRITE, MAP_SHARED, fd, 0));
  screen_journal_fill(0, 0, 4, 2, 0x21101CFF);
  screen_journal_text(0, 77, 0xEBD6E4FF, "* Corvanta Factory Test ");
  // The pixel starts at byte 12, so its green is byte 13. The fill above covers it too, yet red
  // and blue are expected to stay 0, because the fill is only journalled and not painted.
  pixels[3 * 4 + 1] = 90;  // green of pixel (3, 0)
  screen_journal_frame();
  screen_journal_text(1, 2, 0x00FF00FF, "PASS");
  screen_journal_frame();

  std::vector<harness::JournalFrame> frames = harness::ReadJournal(root());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].number, 1);
  ASSERT_EQ(frames[0].entries.size(), 2u);
  EXPECT_EQ(frames[0].entries[0].kind, "fill");
  EXPECT_EQ(frames[0].entries[0].x2, 4);
  EXPECT_EQ(frames[0].entries[0].rgba, 0x21101CFFu);
  const harness::JournalEntry* title = frames[0].FindText("* Corvanta Factory Test ");
  ASSERT_NE(title, nullptr);  // the text keeps its trailing blank
  EXPECT_EQ(title->y, 77);
  ASSERT_EQ(frames[1].entries.size(), 1u);
  EXPECT_NE(frames[1].FindText("PASS"), nullptr);

  host::RgbImage first, latest;
  ASSERT_TRUE(harness::ReadFrame(root(), 1, &first));
  // Frame number 0 asks for the latest picture. Nothing was painted after frame 1, so both
  // pictures match.
  ASSERT_TRUE(harness::ReadFrame(root(), 0, &latest));
  EXPECT_EQ(first.width, 4);
  EXPECT_EQ(first.height, 2);
  EXPECT_EQ(first.Pixel(3, 0), (std::vector<int>{0, 90, 0}));
  EXPECT_EQ(latest.rgb, first.rgb);
  munmap(pixels, 32);
  close(fd);
}

// The harness reads the journal while the program appends to it: a frame cut
// off in the middle of a line is left for the next read.
TEST_F(ScreenJournalTest, AFrameStillBeingWrittenIsNotRead) {
  const std::string done = "frame 1\ntext 1 2 #00FF00FF PASS\n";
  // The cuts fall after the coordinates, inside the colour and inside the word "frame" itself.
  const std::string cuts[] = {"frame 2\ntext 1 2", "frame 2\ntext 1 2 #", "fra"};
  for (const std::string& cut : cuts) {
    SCOPED_TRACE(cut);
    root().WriteFile("/.sim/screen/journal.txt", done + cut);
    std::vector<harness::JournalFrame> frames = harness::ReadJournal(root());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].FindText("PASS"), nullptr);
  }
}

}  // namespace
