// The menus' text on a snapshot of the LCD: white is the font's text colour.
#pragma once

#include <string>

#include "tests/e2e/run_program.h"
#include "tests/frontend/menu_text.h"

inline std::function<bool(int, int)> menu_text_pixels(const Snapshot& shot) {
    return [&shot](int x, int y) {
        return x >= 0 && y >= 0 && x < shot.width && y < shot.height && shot.at(x, y) == 0xFFFFFF;
    };
}

// The text at (x, y), up to the screen's right edge, without trailing blanks.
inline std::string menu_text(const Snapshot& shot, int x, int y) {
    return menu_text_at(menu_text_pixels(shot), x, y, (320 - x) / MENU_GLYPH_SIZE);
}

// Whether row y holds exactly `text`, centred.
inline bool menu_centred(const Snapshot& shot, int y, const std::string& text) {
    return menu_centred_text(menu_text_pixels(shot), y, text.size()) == text;
}
