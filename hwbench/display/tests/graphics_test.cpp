/*
 * Checks the drawing calls as a program uses them: filling, clearing, colours per thread, flipping
 * and rotation, plus the start of the real program. Most tests run a lambda on the simulated phone
 * that calls gr_init, sets a colour, draws and flips, and then compare pixels of the captured
 * frame. A flip has to come before a frame can be read. The 180-degree rotation is checked
 * directly on two small surfaces in the test process.
 */
#include "display/graphics.h"

#include <linux/input.h>

#include <cstring>
#include <thread>

#include "display/gr_state.h"
#include "harness/phone_process.h"
#include "testing/program_fixture.h"

namespace {

using GraphicsTest = ProgramTest;

const Rgb kBlack = {0, 0, 0};

// One fill and its expected outcome. A rectangle that does not fit the surface is dropped as a
// whole, not clipped, so drawn is false and the origin stays black.
struct FillCase {
  const char* name;
  int x1, y1, x2, y2;
  unsigned char alpha;
  bool drawn;
  // With alpha 128 over black, 200 becomes 200 * 128 / 255, about 100, and likewise 100 gives 50
  // and 50 gives 25.
  Rgb at_origin;  // over a black screen, for colour (200, 100, 50)
};

TEST_F(GraphicsTest, FillsLandInsideTheirRectangleOnlyWhenItFitsTheSurface) {
  for (int width : {720, 480}) {
    int height = width == 720 ? 1440 : 854;
    const FillCase cases[] = {
        {"whole screen", 0, 0, width, height, 255, true, {200, 100, 50}},
        {"one past the right edge", 0, 0, width + 1, height, 255, false, kBlack},
        {"one past the bottom", 0, 0, width, height + 1, 255, false, kBlack},
        {"negative start", -1, 0, 10, 10, 255, false, kBlack},
        {"half transparent", 0, 0, 10, 10, 128, true, {100, 50, 25}},
        {"transparent", 0, 0, 10, 10, 0, false, kBlack},
    };
    for (const FillCase& c : cases) {
      harness::PhoneDescription phone;
      phone.width = width;
      phone.height = height;
      // A new phone for each case gives a black screen and an empty journal, which the checks for
      // black and for exactly one journal frame rely on.
      StartPhone(phone);
      ASSERT_EQ(RunOnPhone([&] {
                  if (gr_init() != 0) return 1;
                  gr_color(200, 100, 50, c.alpha);
                  gr_fill(c.x1, c.y1, c.x2, c.y2);
                  gr_flip();
                  return 0;
                }),
                0)
          << c.name;
      host::RgbImage frame = Frame();
      EXPECT_EQ(frame.Pixel(0, 0), c.at_origin) << c.name << " " << width;
      if (c.drawn) {
        EXPECT_EQ(frame.Pixel(c.x2 - 1, c.y2 - 1), c.at_origin) << c.name;
        // x2 and y2 are exclusive. For the whole-screen case this point is outside the image too,
        // so the check also relies on Pixel answering black there.
        EXPECT_EQ(frame.Pixel(c.x2, c.y2), kBlack) << c.name;  // first pixel outside
      }
      std::vector<harness::JournalFrame> journal = Journal();
      ASSERT_EQ(journal.size(), 1u);
      // A rejected fill must leave no trace in the journal either. The test for emptiness comes
      // first because back() on an empty list is undefined.
      bool journaled = !journal[0].entries.empty() && journal[0].entries.back().kind == "fill" &&
                       journal[0].entries.back().x2 == c.x2;
      EXPECT_EQ(journaled, c.drawn) << c.name;
    }
  }
}

TEST_F(GraphicsTest, ClearFillsEveryByteForGreysAndTheColourOtherwise) {
  ASSERT_EQ(RunOnPhone([] {
              gr_init();
              gr_color(7, 7, 7, 0);  // alpha does not matter to a clear
              gr_clear();
              unsigned char* px = gr_draw_get()->data;
              // The fourth byte is 7 as well, although the alpha was set to 0: a grey clear writes
              // one value into every byte.
              RecordFact("grey", (px[0] == 7 && px[1] == 7 && px[2] == 7 && px[3] == 7) ? 1 : 0);
              gr_color(33, 16, 28, 255);
              // The three channels differ here, so one repeated byte cannot produce this colour.
              // The bottom right pixel is checked below to show that the clear reached the end of
              // the surface.
              gr_clear();
              gr_flip();
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("grey"), "1");
  EXPECT_EQ(Frame().Pixel(719, 1439), (Rgb{33, 16, 28}));
}

// A worker and the button wait draw at the same time: a colour one thread sets
// between another's colour and its drawing does not change that drawing.
TEST_F(GraphicsTest, EachThreadDrawsInTheColourItSet) {
  ASSERT_EQ(RunOnPhone([] {
              gr_init();
              gr_color(255, 0, 0, 255);
              std::thread other([] { gr_color(255, 255, 255, 255); });
              // Joining before the fill fixes the order: white is certainly set after red. The
              // fill can come out red only if the colour is kept per thread.
              other.join();
              gr_fill(0, 0, 10, 10);
              gr_flip();
              return 0;
            }),
            0);
  EXPECT_EQ(Frame().Pixel(5, 5), (Rgb{255, 0, 0}));
}

TEST_F(GraphicsTest, AFlipCarriesTheShownFrameOverUnlessDrawingInPlace) {
  ASSERT_EQ(RunOnPhone([] {
              gr_init();
              gr_color(255, 0, 0, 255);
              gr_fill(0, 0, 10, 10);
              gr_flip();  // frame 1: the red square
              gr_color(0, 0, 255, 255);
              gr_fill(20, 20, 30, 30);
              gr_flip();  // frame 2: both squares, drawn on the other buffer
              // Taken after the second flip, so it is the surface that the third frame will be
              // drawn on.
              GRSurface* before = gr_draw_get();
              // While the flag is set, a flip does not switch to the other buffer, so the draw
              // surface afterwards must be the same pointer.
              gr_tp_flag(1);
              gr_color(0, 255, 0, 255);
              gr_fill(40, 40, 50, 50);
              gr_flip();  // frame 3: drawing in place keeps the draw surface
              RecordFact("same surface", gr_draw_get() == before ? 1 : 0);
              gr_tp_flag(0);
              return 0;
            }),
            0);
  host::RgbImage second = Frame(2);
  EXPECT_EQ(second.Pixel(5, 5), (Rgb{255, 0, 0}));
  EXPECT_EQ(second.Pixel(25, 25), (Rgb{0, 0, 255}));
  EXPECT_EQ(Fact("same surface"), "1");
  host::RgbImage third = Frame(3);
  EXPECT_EQ(third.Pixel(45, 45), (Rgb{0, 255, 0}));
}

TEST_F(GraphicsTest, RotationComesFromTheProperty) {
  const struct {
    const char* value;
    int rotation;
    const char* message;
  } cases[] = {
      {nullptr, GR_ROTATE_0, "rotate: rotate 0 support"},
      {"90", GR_ROTATE_90, "warning: rotate 90 not support"},
      {"180", GR_ROTATE_180, "rotate: rotate 180 support"},
      {"270", GR_ROTATE_270, "rotate: rotate 270 not support"},
      {"45", GR_ROTATE_UNKNOWN, ""},
  };
  for (const auto& c : cases) {
    harness::PhoneDescription phone;
    if (c.value) phone.properties["ro.sf.hwrotation"] = c.value;
    StartPhone(phone);
    EXPECT_EQ(RunOnPhone([] {
                // The second call has to return the remembered value without printing again.
                // Standard output is compared as a whole below, so a repeated message would fail
                // the test.
                gr_initRotate();
                return gr_initRotate() + 1;  // read once, then remembered
              }),
              c.rotation + 1);
    // A missing property is reported as 0, the same as no rotation. The unknown value 45 prints
    // the property line and no message after it.
    std::string expected = std::string("in gr_initRotate: ro.sf.hwrotation=") +
                           (c.value ? c.value : "0") + "\n" + c.message + (*c.message ? "\n" : "");
    EXPECT_EQ(Stdout(), expected);
  }
}

TEST_F(GraphicsTest, RotatingBy180MovesEachPixelToTheOppositeCorner) {
  unsigned char src_pixels[3 * 2 * 4], dst_pixels[3 * 2 * 4];
  // Each of the 24 bytes gets its own value, so a pixel that is misplaced or has its channels
  // swapped is noticed.
  for (unsigned i = 0; i < sizeof src_pixels; i++) src_pixels[i] = static_cast<unsigned char>(i);
  GRSurface src = {3, 2, 12, 4, src_pixels};
  GRSurface dst = {3, 2, 12, 4, dst_pixels};
  gr_rotate_180(&dst, &src);
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 3; x++) {
      // Pixel (x, y) must land at (2 - x, 1 - y): the first one goes to byte (1 * 3 + 2) * 4 = 20.
      // Comparing four bytes at once also shows that the order inside a pixel is kept.
      EXPECT_EQ(0, std::memcmp(&dst_pixels[((1 - y) * 3 + (2 - x)) * 4], &src_pixels[(y * 3 + x) * 4], 4));
    }
  }
}

TEST_F(GraphicsTest, TheProgramBringsItsScreenUpOnTheSimulatedPhone) {
  StartPhone(harness::PhoneDescription());
  // Runs the built program itself as a separate process, so its progress can be followed only
  // through its log and output.
  harness::PhoneProcess program(root(), HWBENCH_BINARY, 20.0);
  ASSERT_TRUE(program.WaitForLog("main: ==== factory test start ===="));
  ASSERT_TRUE(program.WaitForLog("freetype_init: total face nums = "));
  // The output is polled because the program is still running and may not have printed the line
  // yet. The size is checked once the line has appeared.
  ASSERT_TRUE(harness::WaitUntil([&] { return Stdout().find("framebuffer: ") != std::string::npos; },
                                 harness::kPatience));
  EXPECT_NE(Stdout().find("(720 x 1440)"), std::string::npos);
  EXPECT_TRUE(program.Running());  // it never leaves by itself
}

}  // namespace
