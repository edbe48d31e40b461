#include "adf_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <video/adf.h>

#include <vector>

#include "layer_fixture.h"
#include "panel.h"

namespace {

class AdfDeviceTest : public LayerTest {
 protected:
  // Builds the root once from this description instead of calling the base SetUp, which would
  // build a default phone first.
  void SetUp() override {
    harness::PhoneDescription phone;
    phone.display = harness::DisplayKind::kAdf;
    phone.width = 6;
    phone.height = 2;
    phone.config_lines = {"adf.0.formats = RG16,RX24"};
    UseRoot(phone);
  }
};

TEST_F(AdfDeviceTest, DataRequestsTellTheCountsFirstAndFillTheArraysSecond) {
  int dev = open("/dev/adf0", O_RDWR);
  ASSERT_GE(dev, 0);
  adf_device_data data{};
  // Both array pointers are null here, so only the counts come back; the caller then sizes the
  // vector and asks again.
  ASSERT_EQ(ioctl(dev, ADF_GET_DEVICE_DATA, &data), 0);
  EXPECT_EQ(data.n_attachments, 0u);
  ASSERT_EQ(data.n_allowed_attachments, 1u);
  std::vector<adf_attachment_config> allowed(data.n_allowed_attachments);
  data.allowed_attachments = allowed.data();
  ASSERT_EQ(ioctl(dev, ADF_GET_DEVICE_DATA, &data), 0);
  EXPECT_EQ(allowed[0].overlay_engine, 0u);
  EXPECT_EQ(allowed[0].interface, 0u);

  adf_attachment_config attach = {0, 0};
  EXPECT_EQ(ioctl(dev, ADF_ATTACH, &attach), 0);
  // The first attach is remembered by the device, so repeating the same pair fails.
  EXPECT_EQ(ioctl(dev, ADF_ATTACH, &attach), -1);
  EXPECT_EQ(errno, EALREADY);
  close(dev);

  int engine = open("/dev/adf-overlay-engine0.0", O_RDONLY);
  adf_overlay_engine_data engine_data{};
  ASSERT_EQ(ioctl(engine, ADF_GET_OVERLAY_ENGINE_DATA, &engine_data), 0);
  ASSERT_EQ(engine_data.n_supported_formats, 2u);
  std::vector<__u32> formats(2);
  engine_data.supported_formats = formats.data();
  ioctl(engine, ADF_GET_OVERLAY_ENGINE_DATA, &engine_data);
  EXPECT_EQ(formats, (std::vector<__u32>{DRM_FORMAT_RGB565, DRM_FORMAT_RGBX8888}));
  close(engine);

  int intf = open("/dev/adf-interface0.0", O_RDWR);
  adf_interface_data intf_data{};
  ASSERT_EQ(ioctl(intf, ADF_GET_INTERFACE_DATA, &intf_data), 0);
  EXPECT_EQ(intf_data.flags & ADF_INTF_FLAG_PRIMARY, ADF_INTF_FLAG_PRIMARY);
  EXPECT_EQ(intf_data.current_mode.hdisplay, 6);
  EXPECT_EQ(intf_data.current_mode.vdisplay, 2);
  EXPECT_EQ(sizeof(drm_mode_modeinfo), 68u);
  close(intf);
}

TEST_F(AdfDeviceTest, PostedBuffersReachThePanelAndAllocationsAreLimited) {
  int intf = open("/dev/adf-interface0.0", O_RDWR);
  ASSERT_GE(intf, 0);
  adf_simple_buffer_alloc buffers[3] = {};
  for (int i = 0; i < 2; ++i) {
    buffers[i] = {6, 2, DRM_FORMAT_RGBX8888, -1, 0, 0};
    ASSERT_EQ(ioctl(intf, ADF_SIMPLE_BUFFER_ALLOC, &buffers[i]), 0);
    // Six pixels of 4 bytes need 24 bytes; the pitch may be larger, so later offsets use the
    // returned value.
    EXPECT_GE(buffers[i].pitch, 24u);
  }
  buffers[2] = {6, 2, DRM_FORMAT_RGBX8888, -1, 0, 0};
  // The first two buffers are still open, and a third exceeds the limit.
  EXPECT_EQ(ioctl(intf, ADF_SIMPLE_BUFFER_ALLOC, &buffers[2]), -1);
  EXPECT_EQ(errno, ENOMEM);

  auto* pixels = static_cast<uint8_t*>(mmap(nullptr, buffers[1].pitch * 2, PROT_WRITE,
                                            MAP_SHARED, buffers[1].fd, 0));
  // One pitch skips row 0, 5 * 4 = 20 skips five pixels, and 2 skips red and green: byte 46 if the
  // pitch is 24.
  pixels[buffers[1].pitch + 5 * 4 + 2] = 77;  // blue of pixel (5, 1)
  adf_simple_post_config post{};
  post.buf = {0, 6, 2, DRM_FORMAT_RGBX8888, {buffers[1].fd}, {0}, {buffers[1].pitch}, 1, -1};
  ASSERT_EQ(ioctl(intf, ADF_SIMPLE_POST_CONFIG, &post), 0);
  EXPECT_GE(post.complete_fence, 0);
  // The fence is a descriptor that the caller owns and must close.
  close(post.complete_fence);
  host::RgbImage image;
  ASSERT_TRUE(host::CapturePanel(&image));
  EXPECT_EQ(image.width, 6);
  EXPECT_EQ(image.Pixel(5, 1), (std::vector<int>{0, 0, 77}));

  // The buffer still holds 77, so a black capture shows that blanking overrides the posted
  // content.
  ioctl(intf, ADF_BLANK, DRM_MODE_DPMS_OFF);
  ASSERT_TRUE(host::CapturePanel(&image));
  EXPECT_EQ(image.Pixel(5, 1), (std::vector<int>{0, 0, 0}));
  munmap(pixels, buffers[1].pitch * 2);
  for (int i = 0; i < 2; ++i) close(buffers[i].fd);
  close(intf);
}

TEST_F(AdfDeviceTest, APitchKnobGivesBuffersOfThatPitchWhichCannotBePostedShort) {
  root().AddConfigLine("adf.0.pitch = 16");  // a row of 6 pixels is 24 bytes
  int intf = open("/dev/adf-interface0.0", O_RDWR);
  ASSERT_GE(intf, 0);
  adf_simple_buffer_alloc buffer = {6, 2, DRM_FORMAT_RGBX8888, -1, 0, 0};
  ASSERT_EQ(ioctl(intf, ADF_SIMPLE_BUFFER_ALLOC, &buffer), 0);
  EXPECT_EQ(buffer.pitch, 16u);
  EXPECT_EQ(lseek(buffer.fd, 0, SEEK_END), 32);
  adf_simple_post_config post{};
  post.buf = {0, 6, 2, DRM_FORMAT_RGBX8888, {buffer.fd}, {0}, {buffer.pitch}, 1, -1};
  EXPECT_EQ(ioctl(intf, ADF_SIMPLE_POST_CONFIG, &post), -1);
  EXPECT_EQ(errno, EINVAL);
  close(buffer.fd);
  close(intf);
}

// The counts of two data answers on one descriptor of `path`.
template <typename Data>
std::vector<size_t> CountsOfTwoAnswers(const char* path, unsigned long request,
                                       size_t Data::*count) {
  std::vector<size_t> counts;
  int fd = open(path, O_RDONLY);
  Data data{};
  for (int answer = 0; answer < 2 && fd >= 0; ++answer) {
    if (ioctl(fd, request, &data) == 0) counts.push_back(data.*count);
  }
  if (fd >= 0) close(fd);
  return counts;
}

// Lists that grow between answers: each answer counts more entries than the one
// before and fills the array it is given only as far as that reaches.
TEST_F(AdfDeviceTest, AGrowthKnobLengthensEachDataAnswer) {
  root().AddConfigLine("adf.0.data_growth = 2");
  int dev = open("/dev/adf0", O_RDWR);
  ASSERT_GE(dev, 0);
  const adf_attachment_config kUntouched = {7, 7};
  std::vector<adf_attachment_config> allowed(2, kUntouched);
  adf_device_data data{};
  data.n_allowed_attachments = 1;
  data.allowed_attachments = allowed.data();
  ASSERT_EQ(ioctl(dev, ADF_GET_DEVICE_DATA, &data), 0);  // the first answer: its own list
  EXPECT_EQ(data.n_allowed_attachments, 1u);
  data.n_allowed_attachments = 1;
  ASSERT_EQ(ioctl(dev, ADF_GET_DEVICE_DATA, &data), 0);
  EXPECT_EQ(data.n_allowed_attachments, 3u);
  EXPECT_EQ(allowed[0].overlay_engine, 0u);
  EXPECT_EQ(allowed[1].overlay_engine, 7u);  // past the array it was given
  close(dev);

  EXPECT_EQ(CountsOfTwoAnswers("/dev/adf-overlay-engine0.0", ADF_GET_OVERLAY_ENGINE_DATA,
                               &adf_overlay_engine_data::n_supported_formats),
            (std::vector<size_t>{2, 4}));
  EXPECT_EQ(CountsOfTwoAnswers("/dev/adf-interface0.0", ADF_GET_INTERFACE_DATA,
                               &adf_interface_data::n_available_modes),
            (std::vector<size_t>{1, 3}));
}

}  // namespace
