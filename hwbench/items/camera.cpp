// The four camera tests: a live preview from the test entry points of the
// platform's camera HAL library, turned upright for the panel (and mirrored for
// the front camera), drawn under the title by the HAL's own thread; the operator
// passes, fails or captures (which restarts the preview).
#include <cutils/properties.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "config/parse_config.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "items/flashlight.h"
#include "results/result.h"
#include "ui/ui.h"

// The frame callback the HAL calls for every preview frame, on its own thread:
// width by height pixels in the draw surface's pixel format.
typedef int (*camera_frame_cb)(int width, int height, void* pixels);
typedef int (*camera_init_fn)(int camera_id, int width, int height, int pixel_bytes,
                              camera_frame_cb callback);
typedef void (*camera_void_fn)(void);

int camera_test_init();
int test_camera_start();
int camera_draw_cb(int width, int height, void* pixels);
// Picture functions over pixels of the draw surface's size.
void pic_rotate(unsigned char* dst, const unsigned char* src, int* width, int* height, int degrees);
void pic_mirror(unsigned char* pixels, int width, int height);
void pic_copy(GRSurface* draw, int stride, int unused, const unsigned char* src, int width,
              int height);

namespace {

const char kCameraLibDir[] = "/vendor/lib/hw/";
// The size includes the terminating NUL. The folder, "camera." and ".so" take 25 characters, so a
// platform name of up to 34 fits; camera_lib_path refuses a longer one instead of cutting it.
const int kCameraLibPathSize = 60;
const char kInitSymbol[] = "eng_tst_camera_init";
const char kDeinitSymbol[] = "eng_tst_camera_deinit";
const char kCloseSymbol[] = "eng_test_camera_close";
// Both codes only tell camera_item_run that loading failed; it saves RESULT_FAIL in either case,
// not the code itself.
const int kLibLoadFail = 255;
const int kSymbolMissing = 254;

const int kMaxPreviewWidth = 720;
const int kMaxPreviewHeight = 960;
const int kMessageRow = 3;
const unsigned kMessagePauseS = 1;
const unsigned kCaptureSwitchS = 1;
const double kMillisPerSecond = 1000.0;
const double kNanosPerMilli = 1e6;

// Quarter turns of pic_rotate: 90 turns counter-clockwise, 270 clockwise.
const int kCounterClockwise = 90;
const int kClockwise = 270;
const int kHalfTurn = 180;

struct camera_item {
  int id;
  const char* name;  // in the log line of the test's start
  const char* title;
  uint8_t case_id;
  int rotation;
  bool mirror;
};

// Rows are picked by index, and each index equals the camera id passed to the HAL, so new rows
// have to keep that order. The rotation has to be one of the angles pic_rotate knows, or the
// picture is copied unturned.
const camera_item kCameras[] = {
    {0, "back", "> Test Back Camera", 7, kClockwise, false},
    {1, "front", "> Test Front Camera", 6, kCounterClockwise, true},
    {2, "rear auxiliary", "> Test Back Aux Camera", 50, kClockwise, false},
    {3, "front auxiliary", "> Test Front Aux Camera", 49, kCounterClockwise, false},
};

// The HAL callback gets no camera id, so it reads rotation and mirroring through this pointer.
const camera_item* camera_current = &kCameras[0];
void* camera_lib = nullptr;
camera_init_fn camera_init = nullptr;
camera_void_fn camera_deinit = nullptr;
camera_void_fn camera_close = nullptr;

// The preview buffer: the callback works in it under the lock, so the item can
// free it only once no callback uses it.
pthread_mutex_t camera_preview_lock = PTHREAD_MUTEX_INITIALIZER;
unsigned char* camera_preview = nullptr;
// Counted in pixels, not bytes, and zero whenever there is no buffer.
size_t camera_preview_pixels = 0;
int camera_frames = 0;

int pixel_bytes() {
  gr_screen_hold hold;
  GRSurface* draw = gr_draw_get();
  return draw != nullptr ? draw->pixel_bytes : 4;
}

// Blocks for the length of the pause, so the message stays readable before the caller goes on and
// the screen changes.
void camera_show_error(const char* text) {
  ui_set_color(CL_RED);
  ui_show_text(kMessageRow, 0, text);
  gr_flip();
  sleep(kMessagePauseS);
}

// The library's path from the platform name; false (logged) when the name would
// not make a file name of this folder or does not fit.
bool camera_lib_path(char* path, size_t size) {
  char platform[PROPERTY_VALUE_MAX];
  property_get("ro.board.platform", platform, "");
  if (strchr(platform, '/') != nullptr) {
    FACTORY_LOGD("%s: refuse platform name %s\n", platform);
    return false;
  }
  int n = snprintf(path, size, "%scamera.%s.so", kCameraLibDir, platform);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    FACTORY_LOGD("%s: platform name %s is too long\n", platform);
    return false;
  }
  return true;
}

// Frees any earlier buffer first, so calling it twice leaks nothing. If malloc fails the count
// drops to zero and the callback skips its frames, while the test itself goes on.
void camera_preview_alloc() {
  pthread_mutex_lock(&camera_preview_lock);
  free(camera_preview);
  camera_preview_pixels = static_cast<size_t>(gr_fb_width()) * gr_fb_height();
  camera_preview = static_cast<unsigned char*>(malloc(camera_preview_pixels * pixel_bytes()));
  if (camera_preview == nullptr) camera_preview_pixels = 0;
  pthread_mutex_unlock(&camera_preview_lock);
}

// Waits on the lock until a frame being drawn is finished; a frame arriving later finds the null
// pointer and is dropped.
void camera_preview_free() {
  pthread_mutex_lock(&camera_preview_lock);
  free(camera_preview);
  camera_preview = nullptr;
  camera_preview_pixels = 0;
  pthread_mutex_unlock(&camera_preview_lock);
}

// The nanosecond difference may be negative and still adds up: from 1.9 s to 2.1 s gives 1000 ms -
// 800 ms = 200 ms.
double elapsed_ms(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * kMillisPerSecond +
         (now.tv_nsec - start.tv_nsec) / kNanosPerMilli;
}

int camera_item_run(int index) {
  // Set before the preview starts, because the callback may run as soon as camera_init has been
  // called.
  camera_current = &kCameras[index];
  const camera_item& cam = *camera_current;
  FACTORY_LOGD("%s: enter %s camera test, cameraID= %d\n", cam.name, cam.id);
  ui_fill_locked();
  ui_show_title(cam.title);
  // Stays a failure unless the preview runs and returns a verdict, so a library that does not load
  // is saved as failed.
  int ret = RESULT_FAIL;
  if (camera_test_init() == 0) {
    camera_preview_alloc();
    ret = test_camera_start();
    camera_preview_free();
  }
  // Both ways out of test_camera_start call camera_close first, so the library is unloaded only
  // after its last call. This also releases a library that loaded but lacked a symbol.
  if (camera_lib != nullptr) dlclose(camera_lib);
  camera_lib = nullptr;
  save_result(cam.case_id, static_cast<char>(ret));
  // The flash is exercised during the back camera's preview, so the operator's one verdict is
  // saved for both cases.
  if (cam.id == 0 && test_case_support(FLASH_CASE) != 0) {
    save_result(FLASH_CASE, static_cast<char>(ret));
  }
  return ret;
}

}  // namespace

int camera_test_init() {
  char path[kCameraLibPathSize];
  camera_lib = camera_lib_path(path, sizeof path) ? dlopen(path, RTLD_LAZY) : nullptr;
  if (camera_lib == nullptr) {
    // dlerror clears its message once read, so it is kept in a variable. It may be null here,
    // since dlopen is not called when the path was refused.
    const char* why = dlerror();
    FACTORY_LOGD("%s: camera lib load fail: %s\n", why != nullptr ? why : "no library path");
    camera_show_error("camera lib load fail");
    return kLibLoadFail;
  }
  camera_init = reinterpret_cast<camera_init_fn>(dlsym(camera_lib, kInitSymbol));
  camera_deinit = reinterpret_cast<camera_void_fn>(dlsym(camera_lib, kDeinitSymbol));
  camera_close = reinterpret_cast<camera_void_fn>(dlsym(camera_lib, kCloseSymbol));
  if (camera_init == nullptr || camera_deinit == nullptr || camera_close == nullptr) {
    const char* why = dlerror();
    FACTORY_LOGD("%s: symbol not found: %s\n", why != nullptr ? why : "");
    camera_show_error("symbol not found");
    return kSymbolMissing;
  }
  return 0;
}

int test_camera_start() {
  const camera_item& cam = *camera_current;
  // The preview takes the space between title and buttons, capped at 720 x 960. With a 1080 x 1920
  // screen and 200 rows of title and buttons, 1720 rows remain, so 720 x 960 is requested.
  int width = gr_fb_width() < kMaxPreviewWidth ? gr_fb_width() : kMaxPreviewWidth;
  int height = gr_fb_height() - title_height - button_height;
  if (height > kMaxPreviewHeight) height = kMaxPreviewHeight;
  int bytes = pixel_bytes();
  FACTORY_LOGD("%s: preview size %d x %d, %d bytes per pixel\n", width, height, bytes);
  bool flash = cam.id == 0 && test_case_support(FLASH_CASE) != 0;
  // Each pass is one preview. Capture goes round again through camera_deinit and camera_init,
  // while camera_close is called only when the test ends.
  for (;;) {
    if (camera_init(cam.id, width, height, bytes, camera_draw_cb) != 0) {
      FACTORY_LOGE("%s: fail to call eng_test_camera_init[%d][%s][%d]\n");
      camera_show_error("preview fail");
      camera_close();
      return RESULT_FAIL;
    }
    pthread_t flasher;
    bool flashing = false;
    if (flash) {
      // Raised before the thread exists, so the thread cannot start and find the flag still
      // cleared.
      flashthread_run = 1;
      // Joining is only valid for a thread that was created; if creation fails, the preview goes
      // on without the flash.
      flashing = pthread_create(&flasher, nullptr, flash_thread, nullptr) == 0;
    }
    int ret = ui_handle_button("PASS", "capture", "FAIL");
    if (flashing) {
      flashthread_run = 0;
      pthread_join(flasher, nullptr);
    }
    camera_deinit();
    if (ret != BUTTON_NEXT) {
      camera_close();
      // A button value other than pass or fail counts as a failure.
      return ret == RESULT_PASS || ret == RESULT_FAIL ? ret : RESULT_FAIL;
    }
    FACTORY_LOGD("%s: switch to capture\n");
    sleep(kCaptureSwitchS);
  }
}

int camera_draw_cb(int width, int height, void* pixels) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  if (width <= 0 || height <= 0 || pixels == nullptr) {
    FACTORY_LOGE("%s: bad frame %d x %d[%d][%s][%d]\n", width, height);
    return 0;
  }
  FACTORY_LOGD("%s: frame %d x %d\n", width, height);
  pthread_mutex_lock(&camera_preview_lock);
  // The frame goes into the surface and onto the screen with no other thread's
  // drawing or flip in between.
  gr_screen_lock();
  GRSurface* draw = gr_draw_get();
  gr_backend_ops* backend = gr_backend_get();
  if (camera_preview == nullptr || draw == nullptr || backend == nullptr) {
    gr_screen_unlock();
    pthread_mutex_unlock(&camera_preview_lock);
    return 0;
  }
  // A frame larger than the preview buffer keeps the rows that fit.
  int rows = height;
  if (static_cast<size_t>(width) * rows > camera_preview_pixels) {
    rows = static_cast<int>(camera_preview_pixels / width);
  }
  int w = width;
  int h = rows;
  pic_rotate(camera_preview, static_cast<const unsigned char*>(pixels), &w, &h,
             camera_current->rotation);
  if (camera_current->mirror) pic_mirror(camera_preview, w, h);
  pic_copy(draw, draw->row_bytes / draw->pixel_bytes, 0, camera_preview, w, h);
  camera_frames++;
  // Shown in place: the back-end keeps the draw buffer that holds the preview.
  gr_tp_flag(1);
  backend->flip(backend);
  gr_tp_flag(0);
  gr_screen_unlock();
  pthread_mutex_unlock(&camera_preview_lock);
  FACTORY_LOGI("%s use %3.1f ms\n", elapsed_ms(start));
  return 0;
}

// dst needs room for width * height pixels and must not overlap src. Take rows ABC and DEF, 3 x 2:
// 90 gives CF, BE, AD and 270 gives DA, EB, FC, both 2 x 3, while 180 gives FED, CBA. On a null
// pointer the sizes stay as they were.
void pic_rotate(unsigned char* dst, const unsigned char* src, int* width, int* height,
                int degrees) {
  if (dst == nullptr || src == nullptr) {
    FACTORY_LOGE("%s: pic rotate error, data is NULL[%d][%s][%d]\n");
    return;
  }
  const size_t p = pixel_bytes();
  const int w = *width;
  const int h = *height;
  if (degrees == kCounterClockwise) {
    // Output row i is source column w-1-i, read top to bottom.
    for (int i = 0; i < w; i++) {
      for (int j = 0; j < h; j++) {
        memcpy(dst + (static_cast<size_t>(i) * h + j) * p,
               src + (static_cast<size_t>(j) * w + (w - 1 - i)) * p, p);
      }
    }
  } else if (degrees == kClockwise) {
    // Source row i becomes output column h-1-i.
    for (int i = 0; i < h; i++) {
      for (int j = 0; j < w; j++) {
        memcpy(dst + (static_cast<size_t>(j) * h + (h - 1 - i)) * p,
               src + (static_cast<size_t>(i) * w + j) * p, p);
      }
    }
  } else if (degrees == kHalfTurn) {
    size_t count = static_cast<size_t>(w) * h;
    for (size_t k = 0; k < count; k++) memcpy(dst + k * p, src + (count - 1 - k) * p, p);
    // A half turn keeps the dimensions, so it returns before the swap at the end.
    return;
  } else {
    memcpy(dst, src, static_cast<size_t>(w) * h * p);
    return;
  }
  *width = h;
  *height = w;
}

void pic_mirror(unsigned char* pixels, int width, int height) {
  if (pixels == nullptr) {
    FACTORY_LOGE("%s: pic mirror error, data is NULL[%d][%s][%d]\n");
    return;
  }
  const size_t p = pixel_bytes();
  // Holds one pixel during the exchange, so pixels may be at most 8 bytes.
  unsigned char swap[8];
  for (int row = 0; row < height; row++) {
    unsigned char* line = pixels + static_cast<size_t>(row) * width * p;
    // Stops at the middle: in a row of 5, pixels 0 and 4 and then 1 and 3 change places, and pixel
    // 2 stays.
    for (int j = 0; j < width / 2; j++) {
      unsigned char* a = line + j * p;
      unsigned char* b = line + (width - 1 - j) * p;
      memcpy(swap, a, p);
      memcpy(a, b, p);
      memcpy(b, swap, p);
    }
  }
}

void pic_copy(GRSurface* draw, int stride, int, const unsigned char* src, int width, int height) {
  if (draw == nullptr || src == nullptr) return;
  const size_t p = draw->pixel_bytes;
  // Under the title band, above the button bar, and never past the screen's width.
  int rows = gr_fb_height() - title_height - button_height;
  if (height < rows) rows = height;
  int columns = width;
  if (columns > draw->width) columns = draw->width;
  // Limiting the columns to the stride as well keeps a wide picture from running into the next
  // row.
  if (columns > stride) columns = stride;
  unsigned char* out = draw->data + static_cast<size_t>(title_height) * stride * p;
  for (int row = 0; row < rows; row++) {
    // Source rows are stepped by the full picture width even when fewer columns are copied, so
    // clipping drops the right edge without skewing the picture.
    memcpy(out + static_cast<size_t>(row) * stride * p, src + static_cast<size_t>(row) * width * p,
           columns * p);
  }
}

int test_bcamera_start() { return camera_item_run(0); }
int test_fcamera_start() { return camera_item_run(1); }
int test_acamera_start() { return camera_item_run(2); }
int test_facamera_start() { return camera_item_run(3); }
