// The framebuffer back-end over /dev/graphics/fb0: double buffering by panning
// when the memory holds two screens, otherwise one in-memory surface of the
// screen's shape copied to the screen at each flip. The program draws in the
// screen's own pixel format (4 bytes, or RGB 565 on a 16-bit screen); a screen
// of any other depth, and memory that does not hold one screen, are refused like
// memory that cannot be mapped.
#include <fcntl.h>
#include <linux/fb.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <screen_journal.h>

#include "display/gr_state.h"

namespace {

struct fbdev_state {
  gr_backend_ops ops;
  int fd = -1;
  fb_var_screeninfo vi;
  unsigned char* memory = nullptr;
  size_t memory_size = 0;
  GRSurface framebuffer[2];
  bool double_buffered = false;
  int displayed_buffer = 0;
  int draw_buffer = 0;  // with double buffering: the framebuffer drawn next
  GRSurface* memory_surface = nullptr;  // single buffering only
};

fbdev_state* fbdev_of(gr_backend_ops* ops) { return reinterpret_cast<fbdev_state*>(ops); }

// The depths the drawing code writes: 4 bytes a pixel, or 2 of RGB 565. Any
// other depth would be drawn past the rows' ends or with no bytes a pixel.
bool fbdev_depth_drawable(const fb_var_screeninfo& vi) {
  return vi.bits_per_pixel == 32 || vi.bits_per_pixel == 16;
}

// Whether the memory holds one screen: yres lines, each long enough for a row of
// pixels. A flip copies a whole screen into it and drawing reaches its last
// pixel, so smaller memory would be written past its end. The products are
// taken in 64 bits, which the 32-bit fields cannot overflow.
bool fbdev_holds_screen(const fb_fix_screeninfo& fi, const fb_var_screeninfo& vi) {
  uint64_t row_pixel_bytes = uint64_t{vi.xres} * (vi.bits_per_pixel / 8);
  uint64_t screen_bytes = uint64_t{vi.yres} * fi.line_length;
  return row_pixel_bytes <= fi.line_length && screen_bytes <= fi.smem_len;
}

void fbdev_blank(gr_backend_ops* ops, bool blank) {
  fbdev_state* fb = fbdev_of(ops);
  if (ioctl(fb->fd, FBIOBLANK, blank ? FB_BLANK_POWERDOWN : FB_BLANK_UNBLANK) < 0) {
    perror("ioctl(): blank");
  }
}

// Panning moves the visible window inside a virtual screen twice as tall. On a 1440-row screen n =
// 1 gives yoffset 1440, the first row of framebuffer[1]. With a single buffer there is nothing to
// pan, so the call returns at once.
void fbdev_set_displayed(fbdev_state* fb, int n) {
  if (n > 1 || !fb->double_buffered) return;
  fb->vi.yres_virtual = fb->vi.yres * 2;
  fb->vi.yoffset = n * fb->vi.yres;
  // The depth comes from the screen's own buffer and not from the shadow, so a 16-bit screen is
  // still requested as 2 * 8 = 16 bits while the program draws 4-byte pixels.
  fb->vi.bits_per_pixel = fb->framebuffer[0].pixel_bytes * 8;
  if (ioctl(fb->fd, FBIOPUT_VSCREENINFO, &fb->vi) < 0) perror("active fb swap failed");
  if (!gr_tp_flag_value) fb->displayed_buffer = n;
}

// A surface of the screen's shape, rows and pixel format, so that a flip copies
// it whole.
GRSurface* fbdev_alloc_surface(const GRSurface& shape) {
  GRSurface* surface = static_cast<GRSurface*>(malloc(sizeof(GRSurface)));
  if (surface == nullptr) return nullptr;
  *surface = shape;
  surface->data = static_cast<unsigned char*>(
      calloc(static_cast<size_t>(surface->height), static_cast<size_t>(surface->row_bytes)));
  if (surface->data == nullptr) {
    free(surface);
    return nullptr;
  }
  return surface;
}

GRSurface* fbdev_flip(gr_backend_ops* ops) {
  fbdev_state* fb = fbdev_of(ops);
  if (!fb->double_buffered) {
    GRSurface* screen = &fb->framebuffer[0];
    memcpy(screen->data, fb->memory_surface->data,
           static_cast<size_t>(screen->height) * screen->row_bytes);
    screen_journal_frame();
    return fb->memory_surface;
  }
  int drawn = fb->draw_buffer;
  fbdev_set_displayed(fb, drawn);
  // Drawing in place keeps drawing on the buffer now shown.
  if (!gr_tp_flag_value) fb->draw_buffer = 1 - drawn;
  screen_journal_frame();
  return &fb->framebuffer[fb->draw_buffer];
}

// Also serves as the clean-up for a half-finished fbdev_init: each resource is tested before
// release and its field reset afterwards, so a second call finds nothing left to free.
void fbdev_exit(gr_backend_ops* ops) {
  fbdev_state* fb = fbdev_of(ops);
  if (fb->memory != nullptr) munmap(fb->memory, fb->memory_size);
  if (fb->fd >= 0) close(fb->fd);
  if (fb->memory_surface != nullptr) {
    free(fb->memory_surface->data);
    free(fb->memory_surface);
  }
  fb->memory = nullptr;
  fb->fd = -1;
  fb->memory_surface = nullptr;
}

GRSurface* fbdev_init(gr_backend_ops* ops) {
  fbdev_state* fb = fbdev_of(ops);
  fb->fd = open("/dev/graphics/fb0", O_RDWR);
  if (fb->fd < 0) {
    perror("cannot open fb0");
    return nullptr;
  }
  fb_fix_screeninfo fi;
  if (ioctl(fb->fd, FBIOGET_FSCREENINFO, &fi) < 0 || ioctl(fb->fd, FBIOGET_VSCREENINFO, &fb->vi) < 0) {
    perror("failed to get fb0 info");
    fbdev_exit(ops);
    return nullptr;
  }
  printf("fb0 reports (possibly inaccurate):\n"
         "  vi.bits_per_pixel = %d\n"
         "  vi.red.offset   = %3d   .length = %3d\n"
         "  vi.green.offset = %3d   .length = %3d\n"
         "  vi.blue.offset  = %3d   .length = %3d\n",
         fb->vi.bits_per_pixel, fb->vi.red.offset, fb->vi.red.length, fb->vi.green.offset,
         fb->vi.green.length, fb->vi.blue.offset, fb->vi.blue.length);
  if (!fbdev_depth_drawable(fb->vi)) {
    fprintf(stderr, "fb0 depth of %u bits per pixel cannot be drawn (only 16 or 32)\n",
            fb->vi.bits_per_pixel);
    fbdev_exit(ops);
    return nullptr;
  }
  if (!fbdev_holds_screen(fi, fb->vi)) {
    fprintf(stderr, "fb0 memory of %u bytes holds less than one screen (%u rows of %u bytes)\n",
            fi.smem_len, fb->vi.yres, fi.line_length);
    fbdev_exit(ops);
    return nullptr;
  }
  void* bits = mmap(nullptr, fi.smem_len, PROT_READ | PROT_WRITE, MAP_SHARED, fb->fd, 0);
  if (bits == MAP_FAILED) {
    perror("failed to mmap framebuffer");
    fbdev_exit(ops);
    return nullptr;
  }
  fb->memory = static_cast<unsigned char*>(bits);
  fb->memory_size = fi.smem_len;
  memset(fb->memory, 0, fb->memory_size);

  GRSurface screen;
  screen.width = static_cast<int>(fb->vi.xres);
  screen.height = static_cast<int>(fb->vi.yres);
  screen.row_bytes = static_cast<int>(fi.line_length);
  screen.pixel_bytes = static_cast<int>(fb->vi.bits_per_pixel / 8);
  screen.data = fb->memory;
  fb->framebuffer[0] = screen;
  size_t screen_size = static_cast<size_t>(screen.height) * screen.row_bytes;
  fb->double_buffered = uint64_t{screen_size} * 2 <= fb->memory_size;
  if (fb->double_buffered) {
    fb->framebuffer[1] = screen;
    fb->framebuffer[1].data = fb->memory + screen_size;
    fb->draw_buffer = 1;
  }
  if (!fb->double_buffered) {
    fb->memory_surface = fbdev_alloc_surface(screen);
    if (fb->memory_surface == nullptr) {
      perror("failed to allocate in-memory surface");
      fbdev_exit(ops);
      return nullptr;
    }
  }
  GRSurface* draw =
      fb->memory_surface != nullptr ? fb->memory_surface : &fb->framebuffer[fb->draw_buffer];
  memset(draw->data, 0, static_cast<size_t>(draw->height) * draw->row_bytes);
  fbdev_set_displayed(fb, 0);
  printf("framebuffer: %d (%d x %d)\n", fb->fd, draw->width, draw->height);
  fflush(stdout);
  fbdev_blank(ops, true);
  fbdev_blank(ops, false);
  return draw;
}

}  // namespace

// The state is static, so every call hands out the same back-end. The pointer stays valid for the
// life of the program and must not be freed.
gr_backend_ops* open_fbdev(void) {
  static fbdev_state state;
  state.ops = {fbdev_init, fbdev_flip, fbdev_blank, fbdev_exit};
  return &state.ops;
}
