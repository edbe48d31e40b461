// A journal of what the program draws, for people and tests looking at a run:
// texts and fills with their position and colour, and the moment a drawn frame
// reaches the screen. A phone build has no reader for it and keeps nothing.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// `rgba` is red in the high byte: 0xRRGGBBAA. Coordinates are the draw surface's.
void screen_journal_text(int x, int y, uint32_t rgba, const char* text);
void screen_journal_fill(int x1, int y1, int x2, int y2, uint32_t rgba);
// The frame drawn since the last call is now visible.
void screen_journal_frame(void);

#ifdef __cplusplus
}
#endif
