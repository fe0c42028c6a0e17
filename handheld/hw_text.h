// Text in the built-in 6x10 font, drawn straight into the RGB back buffer.
#pragma once

#include <cstdint>

struct HwTextContext {
    int x;           // top-left corner of the next glyph
    int y;
    int width;       // pixels per glyph row and the x advance
    int first_mask;  // bit of a glyph row's leftmost pixel, 1 << (width - 1)
    int height;      // rows per glyph and the line advance
    uint16_t fg;     // 16 bpp only: colour of set pixels
    uint16_t bg;     // 16 bpp only: colour of clear pixels
    int solid;       // nonzero: clear pixels are painted too
    const uint8_t* font;  // 10 bytes a glyph, whatever the height
};

// The context used when none is given; reset by every hw_init.
extern HwTextContext hw_text_default;
// The glyph routine of the depth chosen by hw_init.
extern void (*hw_glyph_callback)(HwTextContext* ctx, int c);

// 256 glyphs of 10 rows; bit 5 of a row is its leftmost pixel. 32-126 ASCII,
// 161-255 ISO 8859-1, 0-31 graphic symbols, 127-160 blank.
extern const uint8_t (&hw_font_6x10)[2560];

// Formats and draws text at (x, y); a negative coordinate keeps the
// context's. '\n' goes down a line to the start x, '\r' back to the start x,
// '\b' back to the start. Pixels outside the screen are dropped.
void hw_printf(HwTextContext* ctx, int x, int y, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// At 8 bpp set pixels are palette entry 255 and clear ones (when solid) 254;
// at 16 bpp they are fg and bg.
void hw_glyph_8bpp(HwTextContext* ctx, int c);
void hw_glyph_16bpp(HwTextContext* ctx, int c);

HwTextContext* hw_font_setup(HwTextContext* ctx, int width, int height, const uint8_t* font,
                             int fg, int bg, int solid);
