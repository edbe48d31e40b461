// The camera tests on the simulated phone: the simulated camera library sends
// frames with a blue block in their top-left corner, red growing to the right and
// green growing downwards, so the preview on the panel shows how each camera's
// picture was turned and mirrored.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>
#include <vector>

#include "sim_files.h"
#include "testing/item_run.h"

namespace {

// Judges the camera items from three sides: the pixels on the panel, the camera library's own call
// log and the result recorded for the case. CameraPhone builds the phone with a library in place,
// WaitForPreview tells when the picture is up, and MarkerAt reads which way it was turned. A test
// that judges the picture starts the phone, runs the item, waits for the preview, reads the frame,
// then presses the pass key and checks the result; the wait has to come before the frame and the
// key.
constexpr int kKeypad = 0;
constexpr int kWidth = 720;
constexpr int kHeight = 1280;
constexpr int kTitleHeight = 118;  // 3.3 units of 36 pixels
constexpr int kPreviewHeight = 960;
constexpr int kFlashCase = 8;
const char kPlatform[] = "qvtc9863";
const char kLibraryPath[] = "/vendor/lib/hw/camera.qvtc9863.so";
const char kFlashFile[] = "/sys/class/misc/qvtc_flash/test";

enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

harness::PhoneDescription CameraPhone(const bench::Support& support,
                                      const char* library = CAMSIM_LIBRARY) {
  harness::PhoneDescription d = bench::Describe(support);
  d.width = kWidth;
  d.height = kHeight;
  d.inputs[1].touch_x_max = kWidth - 1;
  d.inputs[1].touch_y_max = kHeight - 1;
  d.properties["ro.board.platform"] = kPlatform;
  d.config_lines.push_back("screen.frames = all");
  // WaitForPreview looks for frame 2 in the library's log, so with fewer frames here it would wait
  // out its patience and fail.
  d.config_lines.push_back("camera.frames = 2");
  d.config_lines.push_back("camera.frame_interval_ms = 20");
  if (library != nullptr) d.files[kLibraryPath] = host::ReadHostFile(library);
  return d;
}

std::string CameraLog(const bench::Phone& phone) {
  return host::ReadHostFile(phone.root.SimPath("camera.log"));
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits until the preview has shown its frames and the operator is asked.
void WaitForPreview(bench::Phone& phone, int waits) {
  // The waits are counted from the start of the phone, not from the last call: the log keeps
  // growing, so the third preview is awaited with 3. The space after the 2 keeps a frame 20 from
  // matching.
  ASSERT_TRUE(harness::WaitUntil([&] { return Count(CameraLog(phone), "frame 2 ") >= waits; },
                                 harness::kPatience))
      << CameraLog(phone);
  // The picture alone is not enough: a key sent before the item waits for one could be lost, so
  // callers press or touch only after this.
  ASSERT_TRUE(harness::WaitUntil(
      [&] { return phone.CountLog("ui_handle_button: mmitest waite key") >= waits; },
      harness::kPatience));
}

struct Sample {
  std::vector<int> rgb;
};

// The margins leave room for a 16-bit screen, where full blue may come back as 248 instead of 255
// and still passes the limit of 240.
bool IsMarker(const std::vector<int>& rgb) { return rgb[0] < 16 && rgb[1] < 16 && rgb[2] > 240; }

// Whether the preview on the screen shows the frame's marker in `corner`.
bool MarkerAt(const host::RgbImage& screen, Corner corner) {
  const int x = corner == kTopLeft || corner == kBottomLeft ? 10 : kWidth - 10;
  const int y = corner == kTopLeft || corner == kTopRight ? kTitleHeight + 10
                                                          : kTitleHeight + kPreviewHeight - 10;
  return IsMarker(screen.Pixel(x, y));
}

// The last three fields describe one turn and must agree. Turned clockwise, the frame's top-left
// corner lands top right, its left-to-right runs down and its top-to-bottom runs to the left:
// kTopRight, true, false.
struct CameraCase {
  const char* name;
  int case_id;
  int camera_id;
  const char* title;
  Corner marker;     // where the frame's top-left corner shows
  bool red_down;     // the frame's left-to-right runs down the screen
  bool green_right;  // the frame's top-to-bottom runs to the right
};

class CameraPreviewTest : public testing::TestWithParam<CameraCase> {};

TEST_P(CameraPreviewTest, ShowsTheFrameTurnedForItsCamera) {
  const CameraCase& c = GetParam();
  bench::Phone phone(CameraPhone({{c.case_id, 1}}));
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  WaitForPreview(phone, 1);
  EXPECT_NE(CameraLog(phone).find("init " + std::to_string(c.camera_id) + " 720 960 4"),
            std::string::npos)
      << CameraLog(phone);

  host::RgbImage image;
  ASSERT_TRUE(harness::ReadFrame(phone.root, 0, &image));
  // All four corners are sampled, so the marker must show in the expected one and be absent from
  // the other three. The loop relies on the enumerators running from 0 to 3 without a gap.
  for (int corner = kTopLeft; corner <= kBottomRight; ++corner) {
    EXPECT_EQ(MarkerAt(image, static_cast<Corner>(corner)), corner == c.marker)
        << "corner " << corner;
  }
  // Away from the marker: the gradients' directions.
  int mid_x = kWidth / 2;
  int upper = kTitleHeight + 200;
  int lower = kTitleHeight + kPreviewHeight - 200;
  // Red is read in column 360 at rows 318 and 878. The corner alone cannot tell a turn from a
  // mirror, since both can put the marker top right; the two gradients together can.
  EXPECT_EQ(image.Pixel(mid_x, upper)[0] < image.Pixel(mid_x, lower)[0], c.red_down);
  int mid_y = kTitleHeight + kPreviewHeight / 2;
  EXPECT_EQ(image.Pixel(200, mid_y)[1] < image.Pixel(kWidth - 200, mid_y)[1], c.green_right);
  // Below the preview the button bar is untouched.
  EXPECT_FALSE(IsMarker(image.Pixel(10, kTitleHeight + kPreviewHeight + 10)));

  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, c.case_id), 1);
  EXPECT_TRUE(phone.WaitForLog("enter function:" + std::string(c.title)));
  EXPECT_NE(phone.root.LogText().find("I FACTORY: camera_draw_cb use "), std::string::npos);
  // The preview must be stopped before the library is closed, with no other call logged in
  // between.
  EXPECT_NE(CameraLog(phone).find("deinit\nclose"), std::string::npos) << CameraLog(phone);
  // Without flash support nothing lights and case 8 stays untested.
  EXPECT_EQ(phone.root.ReadFile(bench::kPhoneFile)[4 * kFlashCase + 3], 0);
  EXPECT_EQ(phone.root.ShellLog().find("qvtc_flash"), std::string::npos);
}

// The front camera's row comes from two steps: the counter-clockwise turn puts the marker bottom
// left with green growing to the right, then the mirror moves it bottom right and reverses green.
// Red grows upwards in both, as a left-right mirror leaves it alone.
const CameraCase kCameraCases[] = {
    {"BackTurnsClockwise", 7, 0, "> Test Back Camera", kTopRight, true, false},
    {"FrontTurnsCounterClockwiseAndMirrors", 6, 1, "> Test Front Camera", kBottomRight, false,
     false},
    {"BackAuxTurnsClockwise", 50, 2, "> Test Back Aux Camera", kTopRight, true, false},
    {"FrontAuxTurnsCounterClockwise", 49, 3, "> Test Front Aux Camera", kBottomLeft, false, true},
};

std::string CameraCaseName(const testing::TestParamInfo<CameraCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraPreviewTest, testing::ValuesIn(kCameraCases),
                         CameraCaseName);

// On a 16-bit screen the library is told 2 bytes per pixel, and its RGB 565
// frames come out on the panel as a 32-bit screen shows them.
class CameraSixteenBitTest : public testing::TestWithParam<CameraCase> {};

TEST_P(CameraSixteenBitTest, ShowsThePreviewAThirtyTwoBitScreenShows) {
  const CameraCase& c = GetParam();
  host::RgbImage screens[2];
  for (int bits : {32, 16}) {
    SCOPED_TRACE(bits);
    const std::string bytes = std::to_string(bits / 8);
    harness::PhoneDescription d = CameraPhone({{c.case_id, 1}});
    d.bits_per_pixel = bits;
    bench::Phone phone(d);
    phone.Start();
    ASSERT_TRUE(bench::RunOnlyItem(phone));
    WaitForPreview(phone, 1);
    EXPECT_NE(CameraLog(phone).find("init " + std::to_string(c.camera_id) + " 720 960 " + bytes),
              std::string::npos)
        << CameraLog(phone);
    EXPECT_NE(phone.root.LogText().find("preview size 720 x 960, " + bytes + " bytes per pixel"),
              std::string::npos);
    ASSERT_TRUE(harness::ReadFrame(phone.root, 0, &screens[bits == 16]));
    phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
    EXPECT_EQ(bench::ResultAfterLeaving(phone, c.case_id), 1);
  }
  // The library quantises its 16-bit frames to 5 bits of red and blue and 6 of
  // green: at most one step of each apart.
  harness::PixelDifference difference = harness::ComparePixels(
      screens[0], screens[1], 0, kTitleHeight, kWidth, kTitleHeight + kPreviewHeight, {8, 4, 8});
  EXPECT_EQ(difference.count, 0) << "first difference at (" << difference.x << ", "
                                 << difference.y << ")";
  // Two screens that are both turned wrongly would still match each other, so the marker's corner
  // is checked as well.
  EXPECT_TRUE(MarkerAt(screens[1], c.marker));
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraSixteenBitTest, testing::ValuesIn(kCameraCases),
                         CameraCaseName);

// Failures before the preview: the text shown and the result recorded.
struct FailureCase {
  const char* name;
  const char* library;   // copied to the library path; null: none
  const char* platform;  // ro.board.platform
  const char* knob;      // phone.conf line ("" none)
  const char* text;      // shown in red
  const char* log;       // a log line of the failure ("" none)
};

class CameraFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(CameraFailureTest, ShowsWhyAndFails) {
  const FailureCase& c = GetParam();
  harness::PhoneDescription d = CameraPhone({{7, 1}}, c.library);
  d.properties["ro.board.platform"] = c.platform;
  if (*c.knob != '\0') d.config_lines.push_back(c.knob);
  bench::Phone phone(d);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  ASSERT_TRUE(phone.program->WaitForScreenText(c.text));
  // No key is pressed: the failure settles the result by itself, as 2.
  EXPECT_EQ(bench::ResultAfterLeaving(phone, 7), 2);
  const harness::JournalFrame* screen = phone.LastScreenWith(c.text);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->FindText(c.text)->rgba, 0xFF0000FFu);
  if (*c.log != '\0') {
    EXPECT_NE(phone.root.LogText().find(c.log), std::string::npos) << c.log;
  }
}

const char kLongPlatform[] = "qvtc9863-with-a-name-far-too-long-for-it";

// The missing library and the two bad platform names show the operator the same text; the log line
// alone tells those causes apart.
INSTANTIATE_TEST_SUITE_P(
    Failures, CameraFailureTest,
    testing::Values(
        FailureCase{"MissingLibrary", nullptr, kPlatform, "", "camera lib load fail",
                    "camera lib load fail"},
        FailureCase{"MissingSymbol", CAMSIM_NOSYM_LIBRARY, kPlatform, "", "symbol not found",
                    "eng_test_camera_close"},
        FailureCase{"PreviewThatDoesNotStart", CAMSIM_LIBRARY, kPlatform, "camera.init_fail = 1",
                    "preview fail", "fail to call eng_test_camera_init"},
        FailureCase{"PlatformWithASlash", CAMSIM_LIBRARY, "../hw/camera.qvtc9863", "",
                    "camera lib load fail", "refuse platform name ../hw/camera.qvtc9863"},
        FailureCase{"PlatformTooLong", CAMSIM_LIBRARY, kLongPlatform, "", "camera lib load fail",
                    "is too long"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(CameraCaptureTest, CaptureRestartsThePreviewEachTime) {
  bench::Phone phone(CameraPhone({{7, 1}}));
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  for (int capture = 1; capture <= 2; ++capture) {
    WaitForPreview(phone, capture);
    phone.TouchNext();
  }
  WaitForPreview(phone, 3);
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, 7), 1);
  std::string log = CameraLog(phone);
  // One start and two captures make three inits, each matched by a deinit. The library stays open
  // across the restarts, hence a single close.
  EXPECT_EQ(Count(log, "init 0 720 960 4"), 3) << log;
  EXPECT_EQ(Count(log, "deinit"), 3) << log;
  EXPECT_EQ(Count(log, "close"), 1) << log;
  EXPECT_EQ(phone.WaitForLogCount("switch to capture", 2), 2);
}

TEST(CameraFrameTest, AFrameLargerThanTheScreenIsClipped) {
  harness::PhoneDescription d = CameraPhone({{7, 1}});
  // The frames come in this size although the item previews at 720 x 960, so the frame's own size
  // has to be checked against the buffer.
  d.config_lines.push_back("camera.frame_width = 2000");
  d.config_lines.push_back("camera.frame_height = 2000");
  bench::Phone phone(d);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  WaitForPreview(phone, 1);
  EXPECT_TRUE(phone.WaitForLog("camera_draw_cb: frame 2000 x 2000"));
  host::RgbImage image;
  ASSERT_TRUE(harness::ReadFrame(phone.root, 0, &image));
  // The preview buffer holds 720 x 1280 pixels: 460 rows of the frame are kept,
  // and turned clockwise their top row makes column 459 of the preview.
  constexpr int kKeptRows = kWidth * kHeight / 2000;
  EXPECT_TRUE(IsMarker(image.Pixel(kKeptRows - 10, kTitleHeight + 10)));
  EXPECT_FALSE(IsMarker(image.Pixel(kKeptRows + 10, kTitleHeight + 10)));
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, 7), 1);
  // Writing past the preview buffer could end the program, so it must still be running after the
  // item.
  EXPECT_TRUE(phone.program->Running());
}

TEST(CameraAdfTest, ThePreviewIsShownOnAnAdfPanelToo) {
  harness::PhoneDescription d = CameraPhone({{7, 1}});
  d.display = harness::DisplayKind::kAdf;
  bench::Phone phone(d);
  phone.Start();
  ASSERT_TRUE(bench::RunOnlyItem(phone));
  WaitForPreview(phone, 1);
  host::RgbImage image;
  ASSERT_TRUE(harness::ReadFrame(phone.root, 0, &image));
  // The back camera's marker belongs top right on this display too; an unturned frame would show
  // it top left, which the next check rules out.
  EXPECT_TRUE(IsMarker(image.Pixel(kWidth - 10, kTitleHeight + 10)));
  EXPECT_FALSE(IsMarker(image.Pixel(10, kTitleHeight + 10)));
  phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, 7), 1);
}

TEST(CameraFlashTest, TheBackCameraLightsTheFlashAndRecordsCase8) {
  for (int bits : {32, 16}) {
    SCOPED_TRACE(bits);
    harness::PhoneDescription d = CameraPhone({{7, 1}, {kFlashCase, 1}});
    d.bits_per_pixel = bits;
    bench::Phone phone(d);
    // This node and case 8 in the support list are what the preview tests leave out; there the
    // flash is not written and case 8 stays 0.
    phone.root.ScriptNode(kFlashFile, {});
    phone.Start();
    ASSERT_TRUE(bench::RunOnlyItem(phone));
    WaitForPreview(phone, 1);
    ASSERT_TRUE(harness::WaitUntil(
        [&] { return phone.root.WritesLog().find("0x10") != std::string::npos; },
        harness::kPatience));
    host::RgbImage image;
    ASSERT_TRUE(harness::ReadFrame(phone.root, 0, &image));
    EXPECT_TRUE(MarkerAt(image, kTopRight));
    phone.program->PressKey(kKeypad, KEY_VOLUMEDOWN);
    EXPECT_EQ(bench::ResultAfterLeaving(phone, 7), 1);
    EXPECT_EQ(phone.root.ReadFile(bench::kPhoneFile)[4 * kFlashCase + 3], 1);
    std::string writes =
        bench::LinesAfter(phone.root.WritesLog(), std::string(kFlashFile) + "\t");
    // The tail is 9 characters long: two values of 4 and the bar between them. Only the last two
    // writes and their order are fixed; earlier ones are left open.
    EXPECT_EQ(writes.substr(writes.size() - 9), "0x11|0x21") << writes;
  }
}

}  // namespace
