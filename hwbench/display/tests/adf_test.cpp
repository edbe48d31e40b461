/*
 * Checks the ADF client calls straight against emulated device nodes, with no program run on the
 * phone. A test first calls UsePhone, whose config lines decide what the nodes answer, then opens
 * device, interface or engine descriptors and compares results with that config. Failures come
 * back as negative errno values. Lists and records that the library fills are released by the
 * test, as are the descriptors and fences it returns.
 */
#include "display/adf.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "harness/phone_root.h"
#include "testing/program_fixture.h"

namespace {

// The library keeps no state, so it runs in the test process on the phone's root.
class AdfTest : public ::testing::Test {
 protected:
  // May be called again within one test, as the case loop does. The new root is built before the
  // old one is destroyed, and SetRoot then points the emulation at the new path, so nodes must be
  // opened after this call.
  void UsePhone(std::vector<std::string> config, int devices = 1) {
    harness::PhoneDescription phone;
    phone.display = harness::DisplayKind::kAdf;
    phone.adf_devices = devices;
    phone.config_lines = std::move(config);
    root_ = std::make_unique<harness::PhoneRoot>(phone);
    host::SetRoot(root_->path());
  }
  // Runs before the fixture's members are destroyed, so the emulation stops using the path while
  // root_ still exists.
  void TearDown() override { host::SetRoot(""); }

  std::unique_ptr<harness::PhoneRoot> root_;
};

TEST_F(AdfTest, ListsTheDevicesUnderDev) {
  UsePhone({}, 2);
  adf_id_t* ids = nullptr;
  ASSERT_EQ(adf_devices(&ids), 2);
  EXPECT_EQ(ids[0] + ids[1], 1u);  // 0 and 1, in directory order
  free(ids);

  adf_device dev;
  ASSERT_EQ(adf_device_open(1, O_RDWR, &dev), 0);
  adf_id_t* interfaces = nullptr;
  ASSERT_EQ(adf_interfaces(&dev, &interfaces), 1);
  EXPECT_EQ(interfaces[0], 0u);
  free(interfaces);
  adf_device_close(&dev);
  EXPECT_EQ(adf_device_open(5, O_RDWR, &dev), -ENOENT);
}

TEST_F(AdfTest, FindsAPrimaryInterfaceWithAnEngineForTheFormat) {
  const struct {
    const char* config;
    bool any_format;  // null format list: the library's own list
    int result;
  } cases[] = {
      {"adf.0.formats = RX24", false, 0},
      {"adf.0.formats = RG16", false, -ENODEV},  // engine without the asked format
      {"adf.0.formats = RG16", true, 0},
      {"adf.0.interface_flags = 2", false, -ENODEV},  // no primary interface
  };
  for (const auto& c : cases) {
    UsePhone({c.config});
    adf_device dev;
    ASSERT_EQ(adf_device_open(0, O_RDWR, &dev), 0);
    __u32 format = DRM_FORMAT_RGBX8888;
    // 99 is no index on this phone, so reading 0 after a success proves that the call wrote both
    // outputs.
    adf_id_t intf = 99, engine = 99;
    EXPECT_EQ(adf_find_simple_post_configuration(&dev, c.any_format ? nullptr : &format,
                                                 c.any_format ? 0 : 1, &intf, &engine),
              c.result)
        << c.config;
    if (c.result == 0) {
      EXPECT_EQ(intf, 0u);
      EXPECT_EQ(engine, 0u);
    }
    adf_device_close(&dev);
  }
}

TEST_F(AdfTest, DataRecordsOwnTheirArrays) {
  // The device starts out attached, so data lists one attachment, and the first attach below must
  // fail with -EALREADY until a detach clears it.
  UsePhone({"adf.0.attached = 1"});
  adf_device dev;
  ASSERT_EQ(adf_device_open(0, O_RDWR, &dev), 0);
  adf_device_data data;
  ASSERT_EQ(adf_get_device_data(&dev, &data), 0);
  ASSERT_EQ(data.n_attachments, 1u);
  EXPECT_EQ(data.attachments[0].interface, 0u);
  ASSERT_EQ(data.n_allowed_attachments, 1u);
  adf_free_device_data(&data);
  // The free call also resets the pointer, so a released record no longer refers to its old array.
  EXPECT_EQ(data.attachments, nullptr);
  EXPECT_EQ(adf_device_attach(&dev, 0, 0), -EALREADY);
  EXPECT_EQ(adf_device_detach(&dev, 0, 0), 0);
  EXPECT_EQ(adf_device_attach(&dev, 0, 0), 0);

  int intf = adf_interface_open(&dev, 0, O_RDWR);
  ASSERT_GE(intf, 0);
  adf_interface_data intf_data;
  ASSERT_EQ(adf_get_interface_data(intf, &intf_data), 0);
  ASSERT_EQ(intf_data.n_available_modes, 1u);
  EXPECT_EQ(intf_data.available_modes[0].hdisplay, 720);
  adf_free_interface_data(&intf_data);
  // Both start at values the checks below would reject, so passing shows the call filled them in.
  // A row takes 720 x 4 = 2880 bytes, already a multiple of the device's 64-byte alignment.
  __u32 offset = 1, pitch = 0;
  int buffer = adf_interface_simple_buffer_alloc(intf, 720, 1440, DRM_FORMAT_RGBX8888, &offset,
                                                 &pitch);
  ASSERT_GE(buffer, 0);
  EXPECT_EQ(offset, 0u);
  EXPECT_GE(pitch, 720u * 4);
  // The final -1 stands for no acquire fence. The result is a descriptor that the caller owns and
  // must close.
  int fence = adf_interface_simple_post(intf, 0, 720, 1440, DRM_FORMAT_RGBX8888, buffer, 0, pitch,
                                        -1);
  EXPECT_GE(fence, 0);
  close(fence);
  // The emulated device knows no pixel size for this format, so it answers EINVAL. One buffer of
  // the default two is taken, so the limit is not what fails here.
  EXPECT_EQ(adf_interface_simple_buffer_alloc(intf, 720, 1440, ADF_FOURCC('Y', 'U', 'V', '9'),
                                              &offset, &pitch),
            -EINVAL);
  close(buffer);
  close(intf);
  adf_device_close(&dev);
}

// A device whose lists grow between the two passes of a data request fills the
// arrays as far as they reach: each record holds as many entries as were
// allocated, all of them the device's, and the look-ups read no further.
TEST_F(AdfTest, ListsThatGrowBetweenThePassesAreCutToWhatWasAllocated) {
  // With a growth of 3, the first data request on a descriptor reports the plain list and the
  // second reports three entries more. The attachment list thus goes from 1 to 4, and the record
  // must still say 1.
  UsePhone({"adf.0.attached = 1", "adf.0.data_growth = 3", "adf.0.formats = RG16,RX24"});
  adf_device dev;
  ASSERT_EQ(adf_device_open(0, O_RDWR, &dev), 0);
  adf_device_data data;
  ASSERT_EQ(adf_get_device_data(&dev, &data), 0);
  ASSERT_EQ(data.n_attachments, 1u);
  ASSERT_EQ(data.n_allowed_attachments, 1u);
  EXPECT_EQ(data.allowed_attachments[0].overlay_engine, 0u);
  EXPECT_EQ(data.allowed_attachments[0].interface, 0u);
  adf_free_device_data(&data);

  // Growth is counted per descriptor, so this new one starts again with an ungrown first answer.
  int intf = adf_interface_open(&dev, 0, O_RDONLY);
  ASSERT_GE(intf, 0);
  adf_interface_data intf_data;
  ASSERT_EQ(adf_get_interface_data(intf, &intf_data), 0);
  ASSERT_EQ(intf_data.n_available_modes, 1u);
  EXPECT_EQ(intf_data.available_modes[0].vdisplay, 1440);
  adf_free_interface_data(&intf_data);
  close(intf);

  int engine = adf_overlay_engine_open(&dev, 0, O_RDONLY);
  ASSERT_GE(engine, 0);
  adf_overlay_engine_data engine_data;
  ASSERT_EQ(adf_get_overlay_engine_data(engine, &engine_data), 0);
  ASSERT_EQ(engine_data.n_supported_formats, 2u);
  // The second configured format, RX24, is the code of DRM_FORMAT_RGBX8888, so the order of the
  // config list must survive the copy.
  EXPECT_EQ(engine_data.supported_formats[1], DRM_FORMAT_RGBX8888);
  adf_free_overlay_engine_data(&engine_data);
  close(engine);

  // The look-ups over those lists, which the display set-up makes.
  __u32 format = DRM_FORMAT_RGBX8888;
  adf_id_t found_intf = 99, found_engine = 99;
  EXPECT_EQ(adf_find_simple_post_configuration(&dev, &format, 1, &found_intf, &found_engine), 0);
  EXPECT_EQ(found_intf, 0u);
  EXPECT_EQ(found_engine, 0u);
  adf_device_close(&dev);
}

}  // namespace
