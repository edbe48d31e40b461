// The drawing layer: one draw surface, the display back-ends behind it, colours,
// fills, points, flips, 180-degree rotation, and text (gr_text.h). Coordinates are
// pixels of the draw surface, origin top left.
#pragma once

#include <stdbool.h>
#include <stdint.h>

// Pixels are 4 bytes (red, green, blue and a byte no colour uses) or, on a
// 16-bit screen, 2 bytes of RGB 565 (a little-endian 16-bit value, red in the
// top 5 bits); every drawing call handles both.
struct GRSurface {
  int width;
  int height;
  int row_bytes;
  int pixel_bytes;
  unsigned char* data;
};

// A display back-end: init gives the first draw surface (or null), flip shows the
// drawn surface (a frame of the screen journal) and gives the next one.
struct gr_backend_ops {
  GRSurface* (*init)(gr_backend_ops* backend);
  GRSurface* (*flip)(gr_backend_ops* backend);
  void (*blank)(gr_backend_ops* backend, bool blank);
  void (*exit)(gr_backend_ops* backend);
};

// Rotations of the panel (ro.sf.hwrotation); only 0 and 180 are supported.
enum {
  GR_ROTATE_UNKNOWN = -1,
  GR_ROTATE_0 = 0,
  GR_ROTATE_90 = 1,
  GR_ROTATE_180 = 2,
  GR_ROTATE_270 = 3,
};

int gr_init(void);
// The screen's size, fixed once gr_init has run.
int gr_fb_width(void);
int gr_fb_height(void);
// The back-end and the surface being drawn; the caller holds the screen lock
// while it uses them, since a flip changes the surface.
gr_backend_ops* gr_backend_get(void);
GRSurface* gr_draw_get(void);

// The screen lock. Items' workers draw while the menu thread draws its button
// bar, so every drawing call and every flip takes it for the length of that one
// call, and no flip runs while another thread draws. A caller may hold it around
// a few calls that belong together (they take it again: it is recursive), but
// never while it waits for a key or a device.
void gr_screen_lock(void);
void gr_screen_unlock(void);

// Holds the screen lock for the scope that declares it.
struct gr_screen_hold {
  gr_screen_hold() { gr_screen_lock(); }
  ~gr_screen_hold() { gr_screen_unlock(); }
  gr_screen_hold(const gr_screen_hold&) = delete;
  gr_screen_hold& operator=(const gr_screen_hold&) = delete;
};

void gr_color(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
// The current colour as 0xRRGGBBAA.
uint32_t gr_current_rgba(void);
void gr_clear(void);
void gr_fill(int x1, int y1, int x2, int y2);
void gr_draw_point(int x, int y);
void gr_flip(void);
// While set, flips neither change the draw surface nor copy the frame. Changed
// under the screen lock; the back-ends read it inside their flip.
void gr_tp_flag(int on);

int gr_initRotate(void);
void gr_rotate_180(GRSurface* dst, const GRSurface* src);

// The back-ends.
gr_backend_ops* open_adf(void);
gr_backend_ops* open_fbdev(void);
