// The menus' drawing kit: palettes, byte blits, filled rectangles and text in
// the 8x8 strip font, all into the RGB layer's 8-bit back buffer (320 x 240,
// pitch 320), shown afterwards with hw_flip (0). Pixels that would fall
// outside the screen are dropped.
#pragma once

#include <cstdint>

// 256 red, green, blue triplets into the hardware palette.
void menu_set_palette(const uint8_t* palette);

// Copies w x h bytes from src at (sx, sy), rows src_pitch bytes apart, to
// (dx, dy). src_height is not used.
void menu_blit(const uint8_t* src, int sx, int sy, int dx, int dy, int w, int h, int src_pitch,
               int src_height);
// The same, skipping source bytes equal to the low 8 bits of key.
void menu_blit_keyed(const uint8_t* src, int sx, int sy, int dx, int dy, int w, int h,
                     int src_pitch, int src_height, int key);
// Columns x0 to x1 - 1 and rows y0 to y1 - 1 in the low 8 bits of colour.
void menu_fill_rect(int x0, int y0, int x1, int y1, int colour);

constexpr int MENU_TEXT_MAX_CHARS = 34;
// Text at (x, y), 8 pixels a character, font pixels of value 0 transparent;
// centred replaces x (160 - 4n for n up to 33 characters, else 24). At most
// 34 characters; those without a glyph leave a gap.
void menu_draw_text(const uint8_t* font, int x, int y, const char* text, int centred);

// The strip glyph of a character, or -1 when it has none.
int menu_font_glyph(char c);

// A new upper-case copy of text (each byte through toupper), for the font
// that has no lower case; released with delete[]. Null when out of memory.
char* upper_copy(const char* text);
// menu_draw_text of the upper-case copy; nothing is drawn when the copy
// cannot be made.
void menu_draw_upper(const uint8_t* font, int x, int y, const char* text, int centred);
