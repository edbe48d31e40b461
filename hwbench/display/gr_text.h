// Text on the draw surface: glyphs rendered by FreeType (loaded at run time from
// the system library path) from the system's CJK sans-serif font collection.
#pragma once

struct glyph {
  int top;
  int rows;
  int left;
  int width;
  unsigned char* buffer;  // rows x width coverage bytes, owned by the caller
};

// Draws `text` with its baseline at y; returns null when everything was drawn (or
// drawing stopped at an invalid character), else the part that did not fit.
const char* gr_text(int x, int y, const char* text);

int freetype_init(void);
void freetype_setsize(int px);
// The font unit in pixels: a blank advances half of it and bold text is
// emboldened by it whatever size the text is drawn at. Until it is set the
// font size stands in for it.
void freetype_setunit(int px);
// Bit 0 set: bold.
void set_render_mode(int mode);
int freetype(int charcode, struct glyph* out);
void freetype_free(struct glyph* g);
int get_string_room_size(const char* text);
// Decodes one UTF-8 character of at most `len` bytes: the bytes used, 0 for a
// truncated sequence, negative for an invalid one.
int utf8towc(unsigned* out, const char* s, int len);
