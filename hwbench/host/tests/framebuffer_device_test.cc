#include "framebuffer_device.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "layer_fixture.h"
#include "panel.h"

namespace {

class FramebufferDeviceTest : public LayerTest {
 protected:
  // Replaces the default root made by the base SetUp, so call it before opening the device.
  void UsePhone(int bits_per_pixel, int screens) {
    harness::PhoneDescription phone;
    phone.width = 8;
    phone.height = 4;
    phone.bits_per_pixel = bits_per_pixel;
    phone.framebuffer_screens = screens;
    UseRoot(phone);
  }

  // Puts a one-pixel picture on the panel, which stays unless a device shows
  // its memory.
  static void ShowPictureBefore() {
    static const uint8_t before[4] = {9, 8, 7, 0};
    host::SetPanelBlanked(false);
    host::Scanout shown;
    shown.data = before;
    shown.width = shown.height = 1;
    shown.stride = 4;
    host::ShowScanout(shown);
  }

  static void ExpectPictureBeforeShown() {
    host::RgbImage image;
    ASSERT_TRUE(host::CapturePanel(&image));
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.Pixel(0, 0), (std::vector<int>{9, 8, 7}));
  }
};

TEST_F(FramebufferDeviceTest, AnswersTheScreenQueriesFromTheConfiguration) {
  const struct {
    int bpp, screens;
    unsigned line_length, red_offset;
  } cases[] = {{32, 2, 32, 0}, {32, 1, 32, 0}, {16, 2, 16, 11}, {32, 0, 32, 0},
               // Depths the panel cannot show are reported all the same; lines of no
               // bytes make no screens.
               {8, 2, 8, 0},   {24, 1, 24, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    UsePhone(c.bpp, c.screens);
    int fd = open("/dev/graphics/fb0", O_RDWR);
    ASSERT_GE(fd, 0);
    fb_fix_screeninfo fix;
    fb_var_screeninfo var;
    ASSERT_EQ(ioctl(fd, FBIOGET_FSCREENINFO, &fix), 0);
    ASSERT_EQ(ioctl(fd, FBIOGET_VSCREENINFO, &var), 0);
    EXPECT_EQ(fix.line_length, c.line_length);
    EXPECT_EQ(fix.smem_len, c.line_length * 4 * c.screens);
    EXPECT_EQ(var.xres, 8u);
    EXPECT_EQ(var.yres, 4u);
    EXPECT_EQ(var.yres_virtual, 4u * c.screens);
    EXPECT_EQ(var.bits_per_pixel, static_cast<unsigned>(c.bpp));
    EXPECT_EQ(var.red.offset, c.red_offset);
    close(fd);
  }
}

TEST_F(FramebufferDeviceTest, PanningShowsTheOtherScreenOnThePanel) {
  UsePhone(32, 2);
  int fd = open("/dev/graphics/fb0", O_RDWR);
  fb_fix_screeninfo fix;
  fb_var_screeninfo var;
  ioctl(fd, FBIOGET_FSCREENINFO, &fix);
  ioctl(fd, FBIOGET_VSCREENINFO, &var);
  auto* memory = static_cast<uint8_t*>(
      mmap(nullptr, fix.smem_len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(memory, MAP_FAILED);
  std::memset(memory, 0, fix.smem_len);
  // Screen 0 fills 32 * 4 = 128 bytes, so byte 128 begins screen 1.
  memory[fix.line_length * 4] = 200;  // red of the first pixel of screen 1

  host::RgbImage image;
  ASSERT_TRUE(host::CapturePanel(&image));
  EXPECT_EQ(image.Pixel(0, 0), (std::vector<int>{0, 0, 0}));
  var.yoffset = 4;
  ASSERT_EQ(ioctl(fd, FBIOPUT_VSCREENINFO, &var), 0);
  ASSERT_TRUE(host::CapturePanel(&image));
  EXPECT_EQ(image.Pixel(0, 0), (std::vector<int>{200, 0, 0}));

  // Rows 5 to 8 would be shown, but the two screens only have rows 0 to 7.
  var.yoffset = 5;  // past the memory
  EXPECT_EQ(ioctl(fd, FBIOPUT_VSCREENINFO, &var), -1);
  EXPECT_EQ(errno, EINVAL);
  ioctl(fd, FBIOBLANK, FB_BLANK_POWERDOWN);
  ASSERT_TRUE(host::CapturePanel(&image));
  EXPECT_EQ(image.Pixel(0, 0), (std::vector<int>{0, 0, 0}));
  ioctl(fd, FBIOBLANK, FB_BLANK_UNBLANK);
  munmap(memory, fix.smem_len);
  close(fd);
}

TEST_F(FramebufferDeviceTest, A16BitPanelShowsRgb565Pixels) {
  UsePhone(16, 1);
  int fd = open("/dev/graphics/fb0", O_RDWR);
  // 64 bytes is the whole screen: 16 bytes per line times 4 lines.
  auto* memory = static_cast<uint16_t*>(mmap(nullptr, 64, PROT_WRITE, MAP_SHARED, fd, 0));
  memory[1] = 0xF800;  // full red
  memory[2] = 0x07E0;  // full green
  host::RgbImage image;
  ASSERT_TRUE(host::CapturePanel(&image));
  // The full 5-bit red value 31 is scaled up to 255, as is the 6-bit green value 63 below.
  EXPECT_EQ(image.Pixel(1, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(image.Pixel(2, 0), (std::vector<int>{0, 255, 0}));
  munmap(memory, 64);
  close(fd);
}

TEST_F(FramebufferDeviceTest, MemoryForLessThanAScreenIsNeverShown) {
  for (size_t bytes : {size_t{0}, size_t{2 * 32}}) {  // no memory; two of the four rows
    SCOPED_TRACE(bytes);
    UsePhone(32, 1);
    std::filesystem::resize_file(root().HostPath("/dev/graphics/fb0"), bytes);
    // What the panel showed before stays: the device never shows past its memory.
    ShowPictureBefore();
    int fd = open("/dev/graphics/fb0", O_RDWR);
    ASSERT_GE(fd, 0);
    fb_var_screeninfo var{};
    var.yres_virtual = 4;
    var.bits_per_pixel = 32;
    EXPECT_EQ(ioctl(fd, FBIOPUT_VSCREENINFO, &var), -1);
    EXPECT_EQ(errno, EINVAL);
    ExpectPictureBeforeShown();
    close(fd);
  }
}

// The panel scans out 32 and 16 bits per pixel: a device of another depth never
// shows its memory.
TEST_F(FramebufferDeviceTest, DepthsThePanelCannotScanAreNeverShown) {
  for (int bpp : {8, 24, 0}) {
    SCOPED_TRACE(bpp);
    UsePhone(bpp, 2);
    ShowPictureBefore();
    int fd = open("/dev/graphics/fb0", O_RDWR);
    ASSERT_GE(fd, 0);
    ExpectPictureBeforeShown();
    close(fd);
  }
}

}  // namespace
