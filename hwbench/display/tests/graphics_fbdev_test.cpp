/*
 * Checks the framebuffer back-end on screens of different depth, buffer count and row padding, and
 * when there is no screen at all. Drawing runs on the simulated phone. The results are read back
 * as captured frames, recorded facts, printed output or, for the RGB 565 test, the raw bytes of
 * the fb0 file.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "display/graphics.h"
#include "testing/program_fixture.h"

namespace {

using GraphicsFbdevTest = ProgramTest;

int DrawTwoFrames() {
  if (DrawRedThenBlueSquare() != 0) return 1;
  RecordFact("draw bytes", gr_draw_get()->pixel_bytes);
  return 0;
}

TEST_F(GraphicsFbdevTest, EachFramebufferShapeShowsWhatWasDrawn) {
  // The table covers both ways of flipping, panning and copying, with and without the 16-bit
  // conversion. A padding of 64 makes a 480-pixel row 1984 bytes long at 32 bits and 1024 at 16
  // bits, so code that computes rows from the width alone would shear the picture.
  const struct {
    int bits_per_pixel, screens;
    int line_padding;  // bytes past each row's pixels
  } cases[] = {{32, 2, 0}, {32, 1, 0}, {16, 2, 0}, {16, 1, 0},
               {32, 2, 64}, {32, 1, 64}, {16, 1, 64}};
  for (const auto& c : cases) {
    harness::PhoneDescription phone;
    phone.width = 480;
    phone.height = 854;
    phone.bits_per_pixel = c.bits_per_pixel;
    phone.framebuffer_screens = c.screens;
    phone.framebuffer_line_padding = c.line_padding;
    StartPhone(phone);
    std::string shape = std::to_string(c.bits_per_pixel) + " bpp, " + std::to_string(c.screens) +
                        " screens, padding " + std::to_string(c.line_padding);
    ASSERT_EQ(RunOnPhone(DrawTwoFrames), 0) << shape;
    for (int frame : {1, 2}) {
      host::RgbImage image = Frame(frame);
      EXPECT_EQ(image.width, 480) << shape;
      EXPECT_EQ(image.Pixel(4, 4), (Rgb{255, 0, 0})) << shape << " frame " << frame;
      // The blue square is drawn after the first flip, so its place is still black in frame 1. The
      // red one must survive into frame 2.
      EXPECT_EQ(image.Pixel(12, 4), (frame == 2 ? Rgb{0, 0, 255} : Rgb{0, 0, 0})) << shape;
    }
    // The program always draws 4-byte pixels, also on a 16-bit screen.
    EXPECT_EQ(Fact("draw bytes"), "4") << shape;
    // The printed depth is the screen's own and differs from the draw surface's 4 bytes when the
    // screen has 16 bits.
    EXPECT_NE(Stdout().find("vi.bits_per_pixel = " + std::to_string(c.bits_per_pixel)),
              std::string::npos);
    EXPECT_NE(Stdout().find("framebuffer: "), std::string::npos) << shape;
  }
}

TEST_F(GraphicsFbdevTest, A16BitScreenHoldsRgb565AfterTheFlip) {
  harness::PhoneDescription phone;
  phone.width = 16;
  phone.height = 8;
  phone.bits_per_pixel = 16;
  phone.framebuffer_screens = 1;
  StartPhone(phone);
  ASSERT_EQ(RunOnPhone([] {
              gr_init();
              gr_color(255, 0, 0, 255);
              gr_fill(0, 0, 1, 1);
              gr_color(0, 255, 0, 255);
              gr_fill(1, 0, 2, 1);
              gr_flip();
              return 0;
            }),
            0);
  std::string memory = root().ReadFile("/dev/graphics/fb0");
  // One unpadded screen: 16 * 8 pixels of 2 bytes, 256 bytes in all.
  ASSERT_EQ(memory.size(), 16u * 8 * 2);
  // Joins two bytes with the low one first. The casts to unsigned char keep bytes from 0x80
  // upwards from turning negative before the shift.
  auto word = [&](int i) {
    return static_cast<unsigned char>(memory[2 * i]) |
           (static_cast<unsigned char>(memory[2 * i + 1]) << 8);
  };
  // Full red is 31 << 11 = 0xF800 and full green is 63 << 5 = 0x07E0. The third pixel was not
  // drawn and stays 0.
  EXPECT_EQ(word(0), 0xF800);
  EXPECT_EQ(word(1), 0x07E0);
  EXPECT_EQ(word(2), 0);
}

TEST_F(GraphicsFbdevTest, NoFramebufferMeansNoScreen) {
  harness::PhoneDescription phone;
  phone.display = harness::DisplayKind::kNone;
  StartPhone(phone);
  // gr_init returns -1 here. It is negated because an exit status cannot carry a negative number.
  EXPECT_EQ(RunOnPhone([] { return -gr_init(); }), 1);
  EXPECT_NE(Stderr().find("cannot open fb0"), std::string::npos);
}

}  // namespace
