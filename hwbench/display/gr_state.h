// Global state of the drawing area, shared by the drawing code, the back-ends and
// the text renderer.
#pragma once

#include "display/graphics.h"

extern GRSurface* gr_draw;          // the surface being drawn
extern gr_backend_ops* gr_backend;  // the back-end in use
extern int s_rotate_type;           // GR_ROTATE_*, from ro.sf.hwrotation
extern int gr_tp_flag_value;        // the draw-in-place flag (gr_tp_flag)

// The current colour, one per thread: an item's worker and its button wait draw
// at the same time, and each sets the colour before it draws.
extern thread_local unsigned char gr_current_r, gr_current_g, gr_current_b, gr_current_a;

// Writes the current colour with coverage `a` (0..255) over the pixel at `px`,
// one of `pixel_bytes` bytes (GRSurface).
void gr_blend_pixel(unsigned char* px, int pixel_bytes, unsigned a);

#include <pthread.h>

// Serialises glyph rendering. Error-checking, so that a thread being stopped while
// it may hold the lock can unlock it safely (EPERM when it does not hold it).
extern pthread_mutex_t gr_glyph_lock;
