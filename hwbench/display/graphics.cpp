// The draw surface and what draws on it: colour, clear, fill, point, flip, and the
// choice of display back-end at start.
#include <cutils/properties.h>
#include <screen_journal.h>
#include <stdio.h>
#include <string.h>

#include "common/factory_log.h"
#include "display/gr_state.h"
#include "display/gr_text.h"

// Keeps the one draw surface and paints on it in software, blending each pixel in the calling
// thread's current colour. gr_init picks a display back-end and takes its first surface; gr_clear,
// gr_fill and gr_draw_point then write into that surface, and gr_flip hands it to the back-end and
// goes on with the surface it gets back. These calls hold the recursive screen lock while they use
// the surface, and they do nothing while there is none. Fills and clears are also reported to the
// screen journal, with the colour they used.
GRSurface* gr_draw = nullptr;
gr_backend_ops* gr_backend = nullptr;
int s_rotate_type = GR_ROTATE_UNKNOWN;
int gr_tp_flag_value = 0;
// One colour per thread, so gr_color needs no lock and cannot change the colour of a fill running
// on another thread. A new thread starts with opaque white, whatever other threads have set.
thread_local unsigned char gr_current_r = 255, gr_current_g = 255, gr_current_b = 255,
    gr_current_a = 255;

namespace {

constexpr unsigned kOpaque = 255;

bool gr_rotation_known = false;

// Set by gr_init, before any other thread draws, and never changed after.
int gr_width = 0;
int gr_height = 0;

pthread_mutex_t gr_screen_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

constexpr int kRgb565PixelBytes = 2;

// The channels of an RGB 565 pixel widened to 8 bits (the top bits repeated
// below, so that full intensity stays 255), and back.
void rgb565_unpack(const unsigned char* px, unsigned char rgb[3]) {
  // Low byte first. A 5-bit 16 widens to 128 | 4 = 132 and a 6-bit 32 to 128 | 2 = 130;
  // rgb565_pack shifts them back to 16 and 32, so unpacking and packing again loses nothing.
  unsigned v = px[0] | (px[1] << 8);
  unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
  rgb[0] = static_cast<unsigned char>((r << 3) | (r >> 2));
  rgb[1] = static_cast<unsigned char>((g << 2) | (g >> 4));
  rgb[2] = static_cast<unsigned char>((b << 3) | (b >> 2));
}

void rgb565_pack(const unsigned char rgb[3], unsigned char* px) {
  unsigned v = ((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3);
  px[0] = static_cast<unsigned char>(v & 0xFF);
  px[1] = static_cast<unsigned char>(v >> 8);
}

// Blends the current colour with coverage `a` over the channels in `rgb`.
void blend_channels(unsigned char rgb[3], unsigned a) {
  const unsigned char colour[3] = {gr_current_r, gr_current_g, gr_current_b};
  for (int i = 0; i < 3; i++) {
    // Coverage 255 copies the colour. Otherwise it is a weighted mean rounded down: colour 255
    // over 0 with coverage 128 gives 255 * 128 / 255 = 128. The weights add up to 255, so the
    // result stays within a byte.
    rgb[i] = a == kOpaque ? colour[i]
                          : static_cast<unsigned char>((colour[i] * a + rgb[i] * (kOpaque - a)) /
                                                       kOpaque);
  }
}

}  // namespace

void gr_screen_lock(void) { pthread_mutex_lock(&gr_screen_mutex); }
void gr_screen_unlock(void) { pthread_mutex_unlock(&gr_screen_mutex); }

uint32_t gr_current_rgba(void) {
  return (uint32_t(gr_current_r) << 24) | (uint32_t(gr_current_g) << 16) |
         (uint32_t(gr_current_b) << 8) | gr_current_a;
}

void gr_blend_pixel(unsigned char* px, int pixel_bytes, unsigned a) {
  if (a == 0) return;
  if (pixel_bytes == kRgb565PixelBytes) {
    // An opaque write needs nothing of the pixel it replaces.
    unsigned char rgb[3] = {0, 0, 0};
    if (a != kOpaque) rgb565_unpack(px, rgb);
    blend_channels(rgb, a);
    rgb565_pack(rgb, px);
    return;
  }
  // Red, green and blue in the first three bytes; the fourth is left as it is.
  blend_channels(px, a);
}

int gr_initRotate(void) {
  if (gr_rotation_known) return s_rotate_type;
  // Set before the property is read, so later calls return the stored result. A value that matches
  // no row leaves GR_ROTATE_UNKNOWN, which is drawn unrotated like 0.
  gr_rotation_known = true;
  char value[PROPERTY_VALUE_MAX];
  property_get("ro.sf.hwrotation", value, "0");
  printf("in %s: ro.sf.hwrotation=%s\n", __func__, value);
  struct {
    const char* value;
    int rotation;
    const char* message;
  } const kRotations[] = {
      {"0", GR_ROTATE_0, "rotate: rotate 0 support"},
      {"90", GR_ROTATE_90, "warning: rotate 90 not support"},
      {"180", GR_ROTATE_180, "rotate: rotate 180 support"},
      {"270", GR_ROTATE_270, "rotate: rotate 270 not support"},
  };
  for (const auto& row : kRotations) {
    if (strcmp(value, row.value) == 0) {
      s_rotate_type = row.rotation;
      printf("%s\n", row.message);
    }
  }
  fflush(stdout);
  return s_rotate_type;
}

int gr_init(void) {
  gr_screen_hold hold;
  freetype_init();
  // Must come before the back-end's init: the ADF back-end chooses which block to hand out for
  // drawing by s_rotate_type.
  gr_initRotate();
  gr_backend = open_adf();
  if (gr_backend != nullptr) {
    gr_draw = gr_backend->init(gr_backend);
    // The ADF exit frees the back-end itself, so gr_backend is stale from here until open_fbdev
    // replaces it just below.
    if (gr_draw == nullptr) gr_backend->exit(gr_backend);
  }
  if (gr_draw == nullptr) {
    gr_backend = open_fbdev();
    gr_draw = gr_backend->init(gr_backend);
  }
  if (gr_draw == nullptr) {
    // No screen: no back-end either, so that nothing flips or blanks one.
    gr_backend = nullptr;
    return -1;
  }
  gr_width = gr_draw->width;
  gr_height = gr_draw->height;
  return 0;
}

int gr_fb_width(void) { return gr_width; }
int gr_fb_height(void) { return gr_height; }
gr_backend_ops* gr_backend_get(void) { return gr_backend; }
GRSurface* gr_draw_get(void) { return gr_draw; }

void gr_color(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  gr_current_r = r;
  gr_current_g = g;
  gr_current_b = b;
  gr_current_a = a;
}

void gr_clear(void) {
  gr_screen_hold hold;
  if (gr_draw == nullptr) return;
  // A clear ignores the current alpha, so the journal gets the colour with its alpha byte forced
  // to 255.
  screen_journal_fill(0, 0, gr_draw->width, gr_draw->height, gr_current_rgba() | 0xFF);
  // With equal channels every colour byte is the same, so one memset does the work. It also writes
  // the fourth byte of each pixel and the padding at the row ends, which the loop below leaves
  // alone. RGB 565 is excluded because its packed bytes can differ even for a grey.
  if (gr_draw->pixel_bytes != kRgb565PixelBytes && gr_current_r == gr_current_g &&
      gr_current_g == gr_current_b) {
    memset(gr_draw->data, gr_current_r, static_cast<size_t>(gr_draw->height) * gr_draw->row_bytes);
    return;
  }
  for (int y = 0; y < gr_draw->height; y++) {
    unsigned char* px = gr_draw->data + static_cast<size_t>(y) * gr_draw->row_bytes;
    for (int x = 0; x < gr_draw->width; x++, px += gr_draw->pixel_bytes) {
      gr_blend_pixel(px, gr_draw->pixel_bytes, kOpaque);
    }
  }
}

void gr_fill(int x1, int y1, int x2, int y2) {
  gr_screen_hold hold;
  if (gr_draw == nullptr || gr_current_a == 0) return;
  int w = gr_draw->width, h = gr_draw->height;
  // x2 and y2 are exclusive, so (0, 0, w, h) covers the whole surface. A rectangle that reaches
  // outside is dropped whole, not clipped.
  if (x1 < 0 || x1 >= w || y1 < 0 || y1 >= h || x2 < 1 || x2 > w || y2 < 1 || y2 > h) return;
  screen_journal_fill(x1, y1, x2, y2, gr_current_rgba());
  for (int y = y1; y < y2; y++) {
    unsigned char* px = gr_draw->data + static_cast<size_t>(y) * gr_draw->row_bytes +
                        static_cast<size_t>(x1) * gr_draw->pixel_bytes;
    for (int x = x1; x < x2; x++, px += gr_draw->pixel_bytes) {
      gr_blend_pixel(px, gr_draw->pixel_bytes, gr_current_a);
    }
  }
}

void gr_draw_point(int x, int y) {
  gr_screen_hold hold;
  if (gr_draw == nullptr || x < 0 || y < 0 || x >= gr_draw->width || y >= gr_draw->height) return;
  gr_blend_pixel(gr_draw->data + static_cast<size_t>(y) * gr_draw->row_bytes +
                     static_cast<size_t>(x) * gr_draw->pixel_bytes,
                 gr_draw->pixel_bytes, gr_current_a);
}

void gr_flip(void) {
  gr_screen_hold hold;
  if (gr_backend == nullptr || gr_draw == nullptr) return;
  // Taken before the flip, since gr_draw then points at another surface. The copy below relies on
  // both surfaces having the same height and row_bytes; with a single surface the pointers are
  // equal and nothing is copied.
  unsigned char* shown = gr_draw->data;
  size_t size = static_cast<size_t>(gr_draw->height) * gr_draw->row_bytes;
  gr_draw = gr_backend->flip(gr_backend);
  // Drawing goes on over what is now on the screen.
  if (!gr_tp_flag_value && gr_draw->data != shown) memcpy(gr_draw->data, shown, size);
}

void gr_tp_flag(int on) {
  gr_screen_hold hold;
  gr_tp_flag_value = on;
}

// Sends pixel (x, y) to (width - 1 - x, height - 1 - y): on a 4 x 2 surface (0, 0) lands on (3,
// 1). dst needs the same size and pixel format but may have its own row_bytes. The two must not
// share memory, or pixels would be overwritten before they are read.
void gr_rotate_180(GRSurface* dst, const GRSurface* src) {
  int bytes = src->pixel_bytes;
  for (int y = 0; y < src->height; y++) {
    const unsigned char* from = src->data + static_cast<size_t>(y) * src->row_bytes;
    unsigned char* to = dst->data + static_cast<size_t>(src->height - 1 - y) * dst->row_bytes;
    for (int x = 0; x < src->width; x++) {
      memcpy(to + static_cast<size_t>(src->width - 1 - x) * bytes, from + x * bytes, bytes);
    }
  }
}
