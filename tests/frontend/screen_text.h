// Finding text of the hardware layer's 6x10 font on a screen: every cell of a
// solid glyph is drawn, set pixels in the text colour and clear ones in its
// background, so a match must hold for all sixty pixels of each character.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "handheld/hw_text.h"

constexpr int TEXT_GLYPH_WIDTH = 6;
constexpr int TEXT_GLYPH_HEIGHT = 10;

// is_set(x, y) answers 1 for a text pixel, 0 for background, -1 for neither.
inline bool text_drawn_at(const std::function<int(int, int)>& is_set, int x, int y, const char* text) {
    for (size_t i = 0; i < std::strlen(text); i++) {
        const uint8_t* glyph = hw_font_6x10 + 10 * static_cast<uint8_t>(text[i]);
        for (int row = 0; row < TEXT_GLYPH_HEIGHT; row++)
            for (int col = 0; col < TEXT_GLYPH_WIDTH; col++) {
                const int want = (glyph[row] >> (TEXT_GLYPH_WIDTH - 1 - col)) & 1;
                if (is_set(x + static_cast<int>(i) * TEXT_GLYPH_WIDTH + col, y + row) != want) return false;
            }
    }
    return true;
}

// On an 8-bit layer buffer (320 pixels a row): entry 255 on entry 254.
inline bool text_in_buffer(const uint8_t* buffer, int x, int y, const char* text) {
    return text_drawn_at(
        [buffer](int px, int py) -> int {
            if (px < 0 || py < 0 || px >= 320 || py >= 240) return -1;
            const uint8_t v = buffer[py * 320 + px];
            return v == 255 ? 1 : v == 254 ? 0 : -1;
        },
        x, y, text);
}
