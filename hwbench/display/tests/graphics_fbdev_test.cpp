#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>

#include "display/gr_text.h"
#include "display/graphics.h"
#include "testing/program_fixture.h"

namespace {

using GraphicsFbdevTest = ProgramTest;

// A 480 x 854 phone whose fb0 has that depth, memory for that many screens and
// rows padded by that many bytes.
harness::PhoneDescription FramebufferPhone(int bits_per_pixel, int screens, int line_padding) {
  harness::PhoneDescription phone;
  phone.width = 480;
  phone.height = 854;
  phone.bits_per_pixel = bits_per_pixel;
  phone.framebuffer_screens = screens;
  phone.framebuffer_line_padding = line_padding;
  return phone;
}

int DrawTwoFrames() {
  if (DrawRedThenBlueSquare() != 0) return 1;
  RecordFact("draw bytes", gr_draw_get()->pixel_bytes);
  return 0;
}

TEST_F(GraphicsFbdevTest, EachFramebufferShapeShowsWhatWasDrawn) {
  const struct {
    int bits_per_pixel, screens;
    int line_padding;  // bytes past each row's pixels
  } cases[] = {{32, 2, 0}, {32, 1, 0}, {16, 2, 0}, {16, 1, 0},
               {32, 2, 64}, {32, 1, 64}, {16, 1, 64}};
  for (const auto& c : cases) {
    StartPhone(FramebufferPhone(c.bits_per_pixel, c.screens, c.line_padding));
    std::string shape = std::to_string(c.bits_per_pixel) + " bpp, " + std::to_string(c.screens) +
                        " screens, padding " + std::to_string(c.line_padding);
    ASSERT_EQ(RunOnPhone(DrawTwoFrames), 0) << shape;
    for (int frame : {1, 2}) {
      host::RgbImage image = Frame(frame);
      EXPECT_EQ(image.width, 480) << shape;
      EXPECT_EQ(image.Pixel(4, 4), (Rgb{255, 0, 0})) << shape << " frame " << frame;
      EXPECT_EQ(image.Pixel(12, 4), (frame == 2 ? Rgb{0, 0, 255} : Rgb{0, 0, 0})) << shape;
    }
    // The program draws in the screen's own pixel format.
    EXPECT_EQ(Fact("draw bytes"), std::to_string(c.bits_per_pixel / 8)) << shape;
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

// Every kind of drawing: a cleared screen, opaque and blended fills (over the
// background and over each other), points and text, then one flip.
int DrawEveryKind() {
  if (gr_init() != 0) return 1;
  freetype_setsize(24);
  gr_color(33, 16, 28, 255);
  gr_clear();
  gr_color(200, 40, 90, 255);
  gr_fill(10, 10, 110, 60);
  gr_color(20, 220, 180, 128);
  gr_fill(60, 30, 160, 90);
  gr_color(255, 255, 0, 40);
  gr_fill(0, 100, 200, 120);
  gr_color(255, 255, 255, 255);
  gr_text(4, 150, "Sensor pg Wait");
  gr_color(0, 255, 0, 200);
  gr_text(4, 190, "Ag jy");
  for (int x = 0; x < 40; x++) gr_draw_point(100 + x, 170);
  gr_flip();
  RecordFact("draw bytes", gr_draw_get()->pixel_bytes);
  return 0;
}

TEST_F(GraphicsFbdevTest, A16BitScreenShowsWhatA32BitScreenShows) {
  // With double and single buffering, and with padded rows (bytes past each
  // row that a pixel must never reach).
  const struct {
    int screens, line_padding;
  } shapes[] = {{2, 0}, {1, 0}, {1, 2}};
  for (const auto& shape : shapes) {
    host::RgbImage images[2];
    for (int bits : {32, 16}) {
      harness::PhoneDescription phone;
      phone.width = 200;
      phone.height = 200;
      phone.bits_per_pixel = bits;
      phone.framebuffer_screens = shape.screens;
      phone.framebuffer_line_padding = shape.line_padding;
      StartPhone(phone);
      ASSERT_EQ(RunOnPhone(DrawEveryKind), 0);
      EXPECT_EQ(Fact("draw bytes"), std::to_string(bits / 8));
      images[bits == 16] = Frame(1);
    }
    // RGB 565 keeps 5 bits of red and blue and 6 of green; a blend works on the
    // kept bits, so allow two steps of each.
    harness::PixelDifference difference =
        harness::ComparePixels(images[0], images[1], 0, 0, 200, 200, {16, 8, 16});
    EXPECT_EQ(difference.count, 0) << "screens " << shape.screens << ", padding "
                                   << shape.line_padding << ": first at (" << difference.x << ", "
                                   << difference.y << ")";
    int coloured = 0;
    for (int y = 0; y < 200; y++) {
      for (int x = 0; x < 200; x++) coloured += images[0].Pixel(x, y) != Rgb{33, 16, 28};
    }
    EXPECT_GT(coloured, 10000);  // the drawing did show
  }
}

// The last row of the 854-row screens below.
constexpr int kLastRow = 853;

// Starts the drawing layer, records what it set up, and draws with every call,
// which without a screen draws nothing.
int InitAndDrawEveryKind() {
  RecordFact("init", gr_init());
  RecordFact("screen", std::to_string(gr_draw_get() != nullptr) + " " +
                           std::to_string(gr_backend_get() != nullptr) + " " +
                           std::to_string(gr_fb_width()) + "x" + std::to_string(gr_fb_height()));
  gr_color(255, 0, 0, 255);
  gr_clear();
  gr_fill(0, 0, 8, 8);
  gr_draw_point(0, kLastRow);
  gr_text(0, 40, "Text");
  gr_flip();
  return 0;
}

// Memory that does not hold one screen is never mapped: drawing and flipping into
// it would write past its end. Memory for one screen but not two is drawn
// single-buffered.
TEST_F(GraphicsFbdevTest, MemoryThatDoesNotHoldAScreenIsRefused) {
  constexpr int kWidth = 480, kHeight = 854, kLine = kWidth * 4;
  constexpr size_t kScreen = size_t{kLine} * kHeight;
  const struct {
    const char* what;
    size_t bytes;
    int line_length;  // what the device reports
    const char* refusal;  // on standard error; null: the screen comes up
  } cases[] = {
      {"no memory", 0, kLine, "fb0 memory of 0 bytes holds less than one screen (854 rows of 1920 bytes)"},
      {"half a screen", kScreen / 2, kLine,
       "fb0 memory of 819840 bytes holds less than one screen (854 rows of 1920 bytes)"},
      {"a byte short", kScreen - 1, kLine,
       "fb0 memory of 1639679 bytes holds less than one screen (854 rows of 1920 bytes)"},
      {"lines shorter than a row of pixels", kScreen, kLine - 4,
       "fb0 memory of 1639680 bytes holds less than one screen (854 rows of 1916 bytes)"},
      {"one and a half screens", kScreen * 3 / 2, kLine, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness::PhoneDescription phone;
    phone.width = kWidth;
    phone.height = kHeight;
    phone.config_lines.push_back("fb.line_length = " + std::to_string(c.line_length));
    StartPhone(phone);
    std::filesystem::resize_file(root().HostPath("/dev/graphics/fb0"), c.bytes);
    ASSERT_EQ(RunOnPhone(InitAndDrawEveryKind), 0);
    EXPECT_EQ(Fact("init"), c.refusal ? "-1" : "0");
    EXPECT_EQ(Fact("screen"), c.refusal ? "0 0 0x0" : "1 1 480x854");
    if (c.refusal != nullptr) {
      EXPECT_NE(Stderr().find(c.refusal), std::string::npos) << Stderr();
      EXPECT_EQ(Stdout().find("framebuffer: "), std::string::npos);
      EXPECT_TRUE(Journal().empty());
      EXPECT_EQ(root().ReadFile("/dev/graphics/fb0"), std::string(c.bytes, '\0'));
    } else {
      EXPECT_EQ(Frame(1).Pixel(4, 4), (Rgb{255, 0, 0}));
    }
  }
}

// The drawing code writes 4 bytes a pixel, or 2 on a 16-bit screen: a screen of
// any other depth is refused before anything is drawn, single-buffered too
// (where a pixel wider than the screen's would be drawn past the surface).
TEST_F(GraphicsFbdevTest, DepthsTheDrawingCannotWriteAreRefused) {
  const struct {
    int bits_per_pixel, screens;
    int line_padding;  // a line of some bytes at a depth of none
  } cases[] = {{8, 1, 0}, {8, 2, 0}, {24, 1, 0}, {0, 1, 1920}, {0, 2, 1920}};
  for (const auto& c : cases) {
    std::string depth = std::to_string(c.bits_per_pixel);
    SCOPED_TRACE(depth + " bpp, " + std::to_string(c.screens) + " screens");
    StartPhone(FramebufferPhone(c.bits_per_pixel, c.screens, c.line_padding));
    size_t bytes = std::filesystem::file_size(root().HostPath("/dev/graphics/fb0"));
    ASSERT_GT(bytes, 0u);
    ASSERT_EQ(RunOnPhone(InitAndDrawEveryKind), 0);
    EXPECT_EQ(Fact("init"), "-1");
    EXPECT_EQ(Fact("screen"), "0 0 0x0");
    EXPECT_NE(Stderr().find("fb0 depth of " + depth + " bits per pixel cannot be drawn (only 16 or 32)"),
              std::string::npos)
        << Stderr();
    EXPECT_EQ(Stdout().find("framebuffer: "), std::string::npos);
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(root().ReadFile("/dev/graphics/fb0"), std::string(bytes, '\0'));
  }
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
