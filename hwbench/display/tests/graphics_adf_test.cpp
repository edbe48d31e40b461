/*
 * Runs the drawing layer as a program on an emulated ADF phone and judges it by the frames that
 * reached the panel and by its output. Config lines make devices lack a primary interface, a
 * format, a second buffer or a long enough row, and the tests then expect a skip, single
 * buffering, or a fall back to fb0. The text "framebuffer: " on standard output is the sign that
 * fb0 was taken.
 */
#include "display/graphics.h"
#include "testing/program_fixture.h"

namespace {

using GraphicsAdfTest = ProgramTest;

// The 480 x 854 size is what the pixel positions, widths and pitches in the tests below are worked
// out from.
harness::PhoneDescription AdfPhone(std::vector<std::string> config = {}) {
  harness::PhoneDescription phone;
  phone.display = harness::DisplayKind::kAdf;
  phone.width = 480;
  phone.height = 854;
  phone.config_lines = std::move(config);
  return phone;
}

// The two squares, and a third frame that shows the buffer of the first again.
int DrawTwoFrames() {
  // A screen that fails to start ends the program with 1, which the refusal test relies on.
  if (DrawRedThenBlueSquare() != 0) return 1;
  RecordFact("width", gr_fb_width());
  gr_flip();
  return 0;
}

TEST_F(GraphicsAdfTest, AdfComesBeforeTheFramebufferAndFlipsCarryFramesOver) {
  harness::PhoneDescription phone = AdfPhone();
  // Both kinds of display are present, so only the order in which they are tried can explain that
  // fb0 is not used.
  phone.display = harness::DisplayKind::kBoth;
  StartPhone(phone);
  ASSERT_EQ(RunOnPhone(DrawTwoFrames), 0);
  EXPECT_EQ(Fact("width"), "480");
  // Frame 2 adds the blue square to the red one, and nothing is drawn before frame 3. Both squares
  // show in both frames only if each flip brings the other buffer up to date.
  for (int frame : {2, 3}) {
    host::RgbImage image = Frame(frame);
    EXPECT_EQ(image.Pixel(4, 4), (Rgb{255, 0, 0})) << frame;
    EXPECT_EQ(image.Pixel(12, 4), (Rgb{0, 0, 255})) << frame;
  }
  EXPECT_EQ(Stdout().find("framebuffer: "), std::string::npos);  // fb0 left alone
}

TEST_F(GraphicsAdfTest, With180DegreesAPixelAtTheOriginShowsAtTheBottomRight) {
  harness::PhoneDescription phone = AdfPhone();
  phone.properties["ro.sf.hwrotation"] = "180";
  StartPhone(phone);
  ASSERT_EQ(RunOnPhone([] {
              gr_init();
              gr_color(255, 255, 0, 255);
              gr_draw_point(0, 0);
              gr_flip();
              return 0;
            }),
            0);
  host::RgbImage image = Frame(1);
  // Turned by 180 degrees, (x, y) lands at (width - 1 - x, height - 1 - y), so (0, 0) becomes
  // (479, 853).
  EXPECT_EQ(image.Pixel(479, 853), (Rgb{255, 255, 0}));
  EXPECT_EQ(image.Pixel(0, 0), (Rgb{0, 0, 0}));
}

TEST_F(GraphicsAdfTest, OneBufferIsPostedAtEveryFlipWhenTheSecondCannotBeAllocated) {
  // The device refuses the second allocation with ENOMEM. That must be reported on standard error
  // and in the log, yet not stop the program.
  StartPhone(AdfPhone({"adf.0.max_buffers = 1"}));
  ASSERT_EQ(RunOnPhone(DrawTwoFrames), 0);
  EXPECT_NE(Stderr().find("allocating surface 1 failed: "), std::string::npos);
  EXPECT_NE(root().LogText().find("adf_init: allocating surface 1 failed"), std::string::npos);
  host::RgbImage image = Frame(3);
  EXPECT_EQ(image.Pixel(4, 4), (Rgb{255, 0, 0}));
  EXPECT_EQ(image.Pixel(12, 4), (Rgb{0, 0, 255}));
}

TEST_F(GraphicsAdfTest, DevicesThatCannotServeAreSkippedAndAnAttachedEngineIsFine) {
  // Device 0 has no primary flag and gives ENODEV. Device 1 is already attached, so attaching it
  // gives EALREADY, which has to count as success.
  harness::PhoneDescription phone =
      AdfPhone({"adf.0.interface_flags = 0", "adf.1.attached = 1"});
  phone.adf_devices = 2;
  StartPhone(phone);
  ASSERT_EQ(RunOnPhone(DrawTwoFrames), 0);
  EXPECT_NE(Stderr().find("initializing adf device 0 failed: No such device"), std::string::npos);
  EXPECT_EQ(Stderr().find("initializing adf device 1 failed"), std::string::npos);
  EXPECT_EQ(Frame(2).Pixel(12, 4), (Rgb{0, 0, 255}));
}

TEST_F(GraphicsAdfTest, NoUsableAdfDeviceFallsBackToTheFramebuffer) {
  // The only engine offers just RG16, so no configuration fits the format asked for, and fb0 is
  // there to take over.
  harness::PhoneDescription phone = AdfPhone({"adf.0.formats = RG16"});
  phone.display = harness::DisplayKind::kBoth;
  StartPhone(phone);
  ASSERT_EQ(RunOnPhone(DrawTwoFrames), 0);
  EXPECT_NE(Stderr().find("initializing adf device 0 failed"), std::string::npos);
  EXPECT_NE(Stdout().find("framebuffer: "), std::string::npos);
  EXPECT_EQ(Frame(2).Pixel(12, 4), (Rgb{0, 0, 255}));
}

// A device whose buffers are shorter than the screen's rows (pitch x height
// bytes) is refused before anything is drawn past their end: the framebuffer
// takes over, or, without one, there is no screen.
TEST_F(GraphicsAdfTest, BuffersShorterThanTheScreenAreRefused) {
  // The pitch is 64 bytes short of the 480 x 4 = 1920 a row needs. Over 854 rows the buffer has
  // 1585024 bytes where the screen needs 1639680.
  const char kRefusal[] = "adf buffer of pitch 1856 cannot hold a screen of 480 x 854 pixels";
  for (auto display : {harness::DisplayKind::kBoth, harness::DisplayKind::kAdf}) {
    bool framebuffer = display == harness::DisplayKind::kBoth;
    SCOPED_TRACE(framebuffer ? "with fb0" : "ADF only");
    harness::PhoneDescription phone = AdfPhone({"adf.0.pitch = 1856"});  // a row is 1920 bytes
    phone.display = display;
    StartPhone(phone);
    EXPECT_EQ(RunOnPhone(DrawTwoFrames), framebuffer ? 0 : 1);
    EXPECT_NE(Stderr().find(kRefusal), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("allocating surface 0 failed: Invalid argument"), std::string::npos);
    if (framebuffer) {
      EXPECT_NE(Stdout().find("framebuffer: "), std::string::npos);
      EXPECT_EQ(Frame(2).Pixel(12, 4), (Rgb{0, 0, 255}));
    } else {
      // No frame may have reached the panel, not even a blank one.
      EXPECT_TRUE(Journal().empty());
    }
  }
}

TEST_F(GraphicsAdfTest, ADeviceWhoseListsGrowBetweenRequestsShowsTheScreen) {
  // From the second data request on a descriptor, its non-empty lists come back longer than the
  // first answer said, so start-up must cope with counts larger than its arrays.
  StartPhone(AdfPhone({"adf.0.data_growth = 2"}));
  ASSERT_EQ(RunOnPhone(DrawTwoFrames), 0);
  EXPECT_EQ(Fact("width"), "480");
  EXPECT_EQ(Frame(2).Pixel(12, 4), (Rgb{0, 0, 255}));
}

}  // namespace
