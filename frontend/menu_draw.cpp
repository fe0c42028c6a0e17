/*
 * Draws 8-bit pictures, rectangles and text into the RGB layer's current buffer, which the caller
 * must flip to show. Blits and fills are clipped by screen_span, so positions partly or wholly off
 * the screen are allowed. Text goes through the same path: each character becomes a glyph number,
 * and the glyph is blitted from the font picture with colour 0 left out.
 */
#include "frontend/menu_draw.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "frontend/artwork.h"
#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"

constexpr int SCREEN_PITCH = HW_SCREEN_WIDTH;

// The palette is 256 entries of three bytes, 768 in all; the entries are set first and then
// uploaded together.
void menu_set_palette(const uint8_t* palette) {
    for (int i = 0; i < 256; i++) hw_palette_set(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], i);
    hw_palette_upload();
}

// The part of a w x h rectangle at (dx, dy) that lies on the screen, as the
// offsets into the rectangle it starts and ends at.
struct ScreenSpan {
    // The ends are exclusive. A 32 wide rectangle at dx -10 gives columns 10 to 32; at dx -40 it
    // gives 40 to 32, which empty() reports as nothing to draw.
    int first_col, end_col, first_row, end_row;
    bool empty() const { return first_col >= end_col || first_row >= end_row; }
};

static ScreenSpan screen_span(int dx, int dy, int w, int h) {
    return {std::max(0, -dx), std::min(w, HW_SCREEN_WIDTH - dx), std::max(0, -dy),
            std::min(h, HW_SCREEN_HEIGHT - dy)};
}

// Only the destination is clipped: the caller must make sure the source holds the visible part.
// The span's offsets apply to source and destination alike, so a picture cut off on the left
// starts with its matching column instead of being shifted.
static void blit_rows(const uint8_t* src, int sx, int sy, int dx, int dy, int w, int h, int src_pitch,
                      bool keyed, uint8_t key) {
    const ScreenSpan span = screen_span(dx, dy, w, h);
    if (span.empty()) return;
    for (int row = span.first_row; row < span.end_row; row++) {
        const uint8_t* from = src + static_cast<long>(sy + row) * src_pitch + sx;
        uint8_t* to = hw_rgb_layer.current + (dy + row) * SCREEN_PITCH + dx;
        if (!keyed) {
            std::memcpy(to + span.first_col, from + span.first_col, span.end_col - span.first_col);
            continue;
        }
        for (int col = span.first_col; col < span.end_col; col++)
            if (from[col] != key) to[col] = from[col];
    }
}

void menu_blit(const uint8_t* src, int sx, int sy, int dx, int dy, int w, int h, int src_pitch, int) {
    blit_rows(src, sx, sy, dx, dy, w, h, src_pitch, false, 0);
}

void menu_blit_keyed(const uint8_t* src, int sx, int sy, int dx, int dy, int w, int h, int src_pitch, int,
                     int key) {
    blit_rows(src, sx, sy, dx, dy, w, h, src_pitch, true, static_cast<uint8_t>(key));
}

// x1 and y1 are exclusive: x0 10 and x1 20 fill columns 10 to 19. An empty or reversed rectangle
// draws nothing.
void menu_fill_rect(int x0, int y0, int x1, int y1, int colour) {
    if (x0 >= x1 || y0 >= y1) return;
    const ScreenSpan span = screen_span(x0, y0, x1 - x0, y1 - y0);
    if (span.empty()) return;
    for (int row = span.first_row; row < span.end_row; row++)
        std::memset(hw_rgb_layer.current + (y0 + row) * SCREEN_PITCH + x0 + span.first_col,
                    static_cast<uint8_t>(colour), span.end_col - span.first_col);
}

// Gives the glyph's place in the font picture: '7' is 8 + 7 = 15 and 'Z' is 20 + 25 = 45.
// Lower-case letters and other characters without a glyph give -1, which is why menu_draw_upper
// exists.
int menu_font_glyph(char c) {
    if (c >= '0' && c <= '9') return 8 + (c - '0');
    if (c >= 'A' && c <= 'Z') return 20 + (c - 'A');
    static const char signs[] = "()\0,-./";  // glyphs 1 to 7; glyph 3 has no character
    // Index 2 is skipped so that a null character does not match the placeholder in the string.
    for (int i = 0; i < 7; i++)
        if (i != 2 && signs[i] == c) return i + 1;
    switch (c) {
    case ':': return 18;
    case ';': return 19;
    case '>': return 46;
    case '!': return 47;
    case '?': return 48;
    case '[': return 49;
    case ']': return 50;
    case '<': return 51;
    default: return -1;
    }
}

void menu_draw_text(const uint8_t* font, int x, int y, const char* text, int centred) {
    const int length = static_cast<int>(std::strlen(text));
    // Centring replaces x, taking 4 pixels off 160 for each character: 14 characters start at 160
    // - 56 = 104.
    if (centred) x = length <= MENU_TEXT_MAX_CHARS - 1 ? 160 - 4 * length : 24;
    const int count = std::min(length, MENU_TEXT_MAX_CHARS);
    for (int i = 0; i < count; i++) {
        // A character without a glyph still takes up its cell, so a space needs no glyph of its
        // own.
        const int glyph = menu_font_glyph(text[i]);
        if (glyph >= 0)
            menu_blit_keyed(font, glyph * MENU_GLYPH_SIZE, 0, x + MENU_GLYPH_SIZE * i, y, MENU_GLYPH_SIZE,
                            MENU_GLYPH_SIZE, MENU_FONT_PITCH, MENU_GLYPH_SIZE, 0);
    }
}

// The caller owns the copy and must release it with delete[]; null means there was no memory. The
// cast to unsigned char is needed because toupper is undefined for negative values other than EOF.
char* upper_copy(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr) return nullptr;
    for (size_t i = 0; i < length; i++)
        copy[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    copy[length] = '\0';
    return copy;
}

void menu_draw_upper(const uint8_t* font, int x, int y, const char* text, int centred) {
    char* upper = upper_copy(text);
    // Without memory for the copy the text is left out and the rest of the screen is still drawn.
    if (upper == nullptr) return;
    menu_draw_text(font, x, y, upper, centred);
    delete[] upper;
}
