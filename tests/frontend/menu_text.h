// Reading the menus' 8x8 text back off a screen: a cell holds a character when
// the pixels in the font's text colour are exactly those of its glyph (the
// drop shadow and the background are not looked at), and a blank when it
// has none of them.
#pragma once

#include <functional>
#include <string>

#include "frontend/artwork.h"
#include "frontend/menu_draw.h"

// Every character the strip has a glyph for.
constexpr char MENU_TEXT_CHARACTERS[] = "(),-./0123456789:;ABCDEFGHIJKLMNOPQRSTUVWXYZ>!?[]<";

// The cell at (x, y): its character, ' ' when blank, '~' when it matches none.
inline char menu_cell_at(const std::function<bool(int, int)>& is_text, int x, int y) {
    auto matches = [&](int glyph) {
        for (int row = 0; row < MENU_GLYPH_SIZE; row++)
            for (int col = 0; col < MENU_GLYPH_SIZE; col++) {
                const bool text = glyph >= 0 && menu_font[row * MENU_FONT_PITCH + glyph * MENU_GLYPH_SIZE + col] ==
                                                    MENU_COLOUR_TEXT;
                if (is_text(x + col, y + row) != text) return false;
            }
        return true;
    };
    if (matches(-1)) return ' ';
    for (const char* c = MENU_TEXT_CHARACTERS; *c != '\0'; c++)
        if (matches(menu_font_glyph(*c))) return *c;
    return '~';
}

// `cells` cells from (x, y) on, without the blanks at the end.
inline std::string menu_text_at(const std::function<bool(int, int)>& is_text, int x, int y, int cells) {
    std::string text;
    for (int i = 0; i < cells; i++) text += menu_cell_at(is_text, x + MENU_GLYPH_SIZE * i, y);
    return text.erase(text.find_last_not_of(' ') + 1);
}

// Text drawn centred at row y, as menu_draw_text places it, and nothing else
// on the row's cells.
inline std::string menu_centred_text(const std::function<bool(int, int)>& is_text, int y, size_t length) {
    const int x = length <= MENU_TEXT_MAX_CHARS - 1 ? 160 - 4 * static_cast<int>(length) : 24;
    return menu_text_at(is_text, x, y, (320 - x) / MENU_GLYPH_SIZE);
}
