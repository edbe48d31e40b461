// Text: FreeType bound by dlopen at start, one face of the system's CJK font
// collection, glyphs blended into the draw surface one character at a time.
#include "display/gr_text.h"

#include <dlfcn.h>
#include <ft2build.h>
#include <screen_journal.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include "common/factory_log.h"
#include "display/gr_state.h"

pthread_mutex_t gr_glyph_lock = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;

namespace {

constexpr const char kFreeTypeLibrary[] = "/system/lib/libft2.so";
constexpr const char kFontCollection[] = "/system/fonts/NotoSansCJK-Regular.ttc";
constexpr int kFontFaceIndex = 2;  // the collection's simplified Chinese face
constexpr int kMaxGlyphSide = 1000;
constexpr int kBoldStrength = 4;   // 1/64 pixels per pixel of the font unit
constexpr int kRenderBold = 1;

// The FreeType calls the program uses, bound at run time.
struct freetype_api {
  decltype(&FT_Init_FreeType) Init_FreeType;
  decltype(&FT_New_Face) New_Face;
  decltype(&FT_Set_Char_Size) Set_Char_Size;
  decltype(&FT_Set_Pixel_Sizes) Set_Pixel_Sizes;
  decltype(&FT_Load_Glyph) Load_Glyph;
  decltype(&FT_Outline_Embolden) Outline_Embolden;
  decltype(&FT_Get_Char_Index) Get_Char_Index;
  decltype(&FT_Get_Glyph) Get_Glyph;
  decltype(&FT_Done_Glyph) Done_Glyph;
  decltype(&FT_Done_Face) Done_Face;
  decltype(&FT_Glyph_To_Bitmap) Glyph_To_Bitmap;
};

freetype_api ft;
bool ft_bound = false;
FT_Library ft_library = nullptr;
FT_Face ft_face = nullptr;
int font_size = 0;
int font_unit = 0;  // 0 until set: the font size stands in
// One render mode per thread, like the colour: a thread that draws bold text
// does not embolden another thread's text.
thread_local int render_mode = 0;

template <typename Fn>
bool bind_symbol(void* lib, const char* name, Fn* fn) {
  *fn = reinterpret_cast<Fn>(dlsym(lib, name));
  return *fn != nullptr;
}

// The && chain stops at the first missing symbol and leaves the later fields null, so the table is
// usable only when this returns true.
bool bind_freetype(void* lib) {
  return bind_symbol(lib, "FT_Init_FreeType", &ft.Init_FreeType) &&
         bind_symbol(lib, "FT_New_Face", &ft.New_Face) &&
         bind_symbol(lib, "FT_Set_Char_Size", &ft.Set_Char_Size) &&
         bind_symbol(lib, "FT_Set_Pixel_Sizes", &ft.Set_Pixel_Sizes) &&
         bind_symbol(lib, "FT_Load_Glyph", &ft.Load_Glyph) &&
         bind_symbol(lib, "FT_Outline_Embolden", &ft.Outline_Embolden) &&
         bind_symbol(lib, "FT_Get_Char_Index", &ft.Get_Char_Index) &&
         bind_symbol(lib, "FT_Get_Glyph", &ft.Get_Glyph) &&
         bind_symbol(lib, "FT_Done_Glyph", &ft.Done_Glyph) &&
         bind_symbol(lib, "FT_Done_Face", &ft.Done_Face) &&
         bind_symbol(lib, "FT_Glyph_To_Bitmap", &ft.Glyph_To_Bitmap);
}

// Blends a glyph's coverage at (x, y) (its top left), pixel by pixel inside the
// surface only: a glyph reaching past an edge is cut there.
void text_blend(const glyph* g, int x, int y) {
  for (int row = 0; row < g->rows; row++) {
    int py = y + row;
    if (py < 0 || py >= gr_draw->height) continue;
    unsigned char* line = gr_draw->data + static_cast<size_t>(py) * gr_draw->row_bytes;
    for (int col = 0; col < g->width; col++) {
      int px = x + col;
      if (px < 0 || px >= gr_draw->width) continue;
      unsigned coverage = g->buffer[row * g->width + col];
      if (gr_current_a != 255) coverage = coverage * gr_current_a / 255;
      gr_blend_pixel(line + static_cast<size_t>(px) * gr_draw->pixel_bytes, gr_draw->pixel_bytes,
                     coverage);
    }
  }
}

// The font unit, which blanks and emboldening follow whatever size is drawn.
int current_unit(void) { return font_unit > 0 ? font_unit : font_size; }

// Half the font unit: the width of a blank.
int blank_advance(void) { return current_unit() / 2; }

void journal_drawn(int x, int y, const char* text, const char* stop) {
  if (stop > text) screen_journal_text(x, y, gr_current_rgba(), std::string(text, stop).c_str());
}

}  // namespace

int freetype_init(void) {
  void* lib = dlopen(kFreeTypeLibrary, RTLD_NOW);
  if (lib == nullptr) {
    FACTORY_LOGE("%s: fail dlopen %s[%d][%s][%d]\n", kFreeTypeLibrary);
    return -1;
  }
  if (!bind_freetype(lib)) return -1;
  FACTORY_LOGD("%s: do FT_Init_FreeType\n");
  if (ft.Init_FreeType(&ft_library) != 0) {
    FACTORY_LOGE("%s: Init Library error[%d][%s][%d]\n");
    return -1;
  }
  FACTORY_LOGD("%s: do FT_New_Face\n");
  FT_Error err = ft.New_Face(ft_library, kFontCollection, kFontFaceIndex, &ft_face);
  if (err == FT_Err_Unknown_File_Format) {
    FACTORY_LOGE("%s: unsupport format[%d][%s][%d]\n");
  } else if (err != 0) {
    FACTORY_LOGE("%s: New_Face error[%d][%s][%d]\n");
  }
  if (err != 0) {
    ft_face = nullptr;
    return -1;
  }
  ft_bound = true;
  FACTORY_LOGD("%s: total face nums = %d\n", static_cast<int>(ft_face->num_faces));
  return 0;
}

void freetype_setunit(int px) { font_unit = px; }

void freetype_setsize(int px) {
  FACTORY_LOGD("%s: set font size = %d\n", px);
  // Text being drawn or measured on another thread keeps the size it began with
  // (screen lock), and glyph rendering shares the face (glyph lock).
  gr_screen_hold hold;
  pthread_mutex_lock(&gr_glyph_lock);
  font_size = px;
  if (ft_face != nullptr) ft.Set_Pixel_Sizes(ft_face, 0, static_cast<FT_UInt>(px));
  pthread_mutex_unlock(&gr_glyph_lock);
  if (ft_face == nullptr) {
    FACTORY_LOGE("%s: do FT_Set_Char_Size error, pFTFace is NULL[%d][%s][%d]\n");
  }
}

void set_render_mode(int mode) { render_mode = mode; }

// Renders one character into a tightly packed coverage buffer that the caller releases with
// freetype_free. The lock covers the whole use of ft_face here, because loading a glyph overwrites
// the slot the face holds. Returns 0 only when the buffer was filled, otherwise -1.
int freetype(int charcode, struct glyph* out) {
  // Zeroed first, so that a failed call leaves a null buffer and sizes that gr_text can log.
  memset(out, 0, sizeof *out);
  if (!ft_bound) return -1;
  pthread_mutex_lock(&gr_glyph_lock);
  int result = -1;
  // An unmapped character yields index 0, the font's missing-glyph shape, so it is not rejected at
  // this point.
  FT_UInt index = ft.Get_Char_Index(ft_face, static_cast<FT_ULong>(charcode));
  FT_Error err = ft.Load_Glyph(ft_face, index, FT_LOAD_DEFAULT);
  FT_Glyph g = nullptr;
  if (err != 0) {
    FACTORY_LOGE("%s: Load_Glyph error, err = %d[%d][%s][%d]\n", err);
  } else {
    if (render_mode & kRenderBold) {
      // The strength is in 1/64 pixel: a font unit of 32 gives 4 * 32 = 128, or 2 pixels.
      ft.Outline_Embolden(&ft_face->glyph->outline, kBoldStrength * current_unit());
    }
    // Get_Glyph copies the slot into g. The final 1 makes Glyph_To_Bitmap free that copy and put
    // the bitmap glyph in g, so the single Done_Glyph below is right whether or not the conversion
    // worked.
    if (ft.Get_Glyph(ft_face->glyph, &g) == 0 &&
        ft.Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
      FT_BitmapGlyph bitmap_glyph = reinterpret_cast<FT_BitmapGlyph>(g);
      const FT_Bitmap& bitmap = bitmap_glyph->bitmap;
      int rows = static_cast<int>(bitmap.rows), width = static_cast<int>(bitmap.width);
      // An empty bitmap fails as well; the upper bound keeps rows * width at no more than
      // 1,000,000 bytes.
      if (rows < 1 || rows > kMaxGlyphSide || width < 1 || width > kMaxGlyphSide) {
        FACTORY_LOGE("%s: charcode=%d,map size=(%d,%d) error[%d][%s][%d]\n", charcode, rows,
                     width);
      } else if ((out->buffer = static_cast<unsigned char*>(malloc(rows * width))) != nullptr) {
        // FreeType's rows are pitch bytes apart, which may exceed width, so each row is copied
        // alone to close the gaps.
        for (int r = 0; r < rows; r++) {
          memcpy(out->buffer + r * width, bitmap.buffer + r * bitmap.pitch, width);
        }
        out->top = bitmap_glyph->top;
        out->rows = rows;
        out->left = bitmap_glyph->left;
        out->width = width;
        result = 0;
      }
    }
  }
  if (g != nullptr) ft.Done_Glyph(g);
  pthread_mutex_unlock(&gr_glyph_lock);
  return result;
}

void freetype_free(struct glyph* g) {
  free(g->buffer);
  g->buffer = nullptr;
}

int utf8towc(unsigned* out, const char* s, int len) {
  if (len <= 0) return 0;
  unsigned char lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  // Sequence length, payload bits of the lead byte, smallest value it may encode.
  struct {
    // Exclusive upper bound of the lead byte; the rows ascend, so the first match decides.
    unsigned char below;
    int length;
    unsigned char mask;
    unsigned minimum;
  } const kLeads[] = {
      {0xC0, 0, 0, 0},  // a continuation byte cannot start a character
      {0xE0, 2, 0x1F, 0x80},      {0xF0, 3, 0x0F, 0x800},     {0xF8, 4, 0x07, 0x10000},
      {0xFC, 5, 0x03, 0x200000},  {0xFE, 6, 0x01, 0x4000000},
  };
  // For E4 B8 AD, E4 falls in the 0xF0 row, length 3, and leaves 4; B8 makes it 0x138 and AD makes
  // it 0x4E2D, above the 0x800 minimum.
  for (const auto& kind : kLeads) {
    if (lead >= kind.below) continue;
    if (kind.length == 0) return -1;
    unsigned wc = lead & kind.mask;
    for (int i = 1; i < kind.length; i++) {
      if (i >= len) return 0;
      unsigned char next = static_cast<unsigned char>(s[i]);
      if ((next & 0xC0) != 0x80) return -1;
      wc = (wc << 6) | (next & 0x3F);
    }
    // C0 80, for one, decodes to 0, which is under the two-byte minimum of 0x80.
    if (wc < kind.minimum) return -1;  // overlong form
    *out = wc;
    return kind.length;
  }
  return -1;
}

const char* gr_text(int x, int y, const char* text) {
  gr_screen_hold hold;
  if (text == nullptr || gr_draw == nullptr) return nullptr;
  const int start_x = x;
  const char* s = text;
  while (*s != '\0') {
    if (static_cast<unsigned char>(*s) < '!') {
      x += blank_advance();
      s++;
      continue;
    }
    unsigned wc = 0;
    int used = utf8towc(&wc, s, static_cast<int>(strlen(s)));
    // A truncated sequence (0) is as invalid as a malformed one.
    if (used <= 0) {
      FACTORY_LOGE("%s: utf8towc error, bytes=%d[%d][%s][%d]\n", used);
      journal_drawn(start_x, y, text, s);
      return nullptr;
    }
    struct glyph g;
    if (freetype(static_cast<int>(wc), &g) != 0) {
      FACTORY_LOGE("%s: s=%s, (%d, %d, %d, %d)[%d][%s][%d]\n", s, g.top, g.rows, g.left, g.width);
      s += used;
      continue;
    }
    int gx = x + g.left, gy = y - g.top;
    if (gx + g.width >= gr_draw->width) {
      FACTORY_LOGD("%s: more than 1 lines, return remain text\n");
      freetype_free(&g);
      journal_drawn(start_x, y, text, s);
      return s;
    }
    if (gx < 0 || gy < 0 || gy + g.rows > gr_draw->height) {
      FACTORY_LOGD("%s: char position: x = %d, y = %d, width = %d, height = %d\n", gx, gy,
                   g.width, g.rows);
    }
    text_blend(&g, gx, gy);
    freetype_free(&g);
    x = gx + g.width;
    s += used;
  }
  journal_drawn(start_x, y, text, s);
  return nullptr;
}

int get_string_room_size(const char* text) {
  // Measured at the font size the drawing calls use, which ui_show_page changes
  // for its mark under the screen lock.
  gr_screen_hold hold;
  int width = 0;
  for (const char* s = text; s != nullptr && *s != '\0';) {
    if (static_cast<unsigned char>(*s) < '!') {
      width += blank_advance();
      s++;
      continue;
    }
    unsigned wc = 0;
    int used = utf8towc(&wc, s, static_cast<int>(strlen(s)));
    if (used <= 0) break;
    struct glyph g;
    if (freetype(static_cast<int>(wc), &g) == 0) {
      width += g.width;
      freetype_free(&g);
    }
    s += used;
  }
  return width;
}
