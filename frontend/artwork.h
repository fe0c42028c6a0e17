// The program's built-in pictures: the start-up splash, the menu background,
// the 8x8 menu font strip and the frame of the progress bar, each one byte per
// pixel, with the palettes of the splash and the menus (256 red, green, blue
// triplets).
#pragma once

#include <array>
#include <cstdint>

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 240;
constexpr int PICTURE_BYTES = PICTURE_WIDTH * PICTURE_HEIGHT;
constexpr int PALETTE_BYTES = 768;

constexpr int MENU_GLYPH_SIZE = 8;
constexpr int MENU_GLYPHS = 52;
constexpr int MENU_FONT_PITCH = MENU_GLYPHS * MENU_GLYPH_SIZE;  // 416
constexpr int PROGRESS_BAR_WIDTH = 232;
constexpr int PROGRESS_BAR_HEIGHT = 8;

// Entries of menu_palette that the menu pictures and the font use.
enum : uint8_t {
    MENU_COLOUR_BLACK = 0,
    MENU_COLOUR_TEXT = 1,       // white: font glyphs and the progress bar's frame
    MENU_COLOUR_SHADOW = 2,     // the glyphs' drop shadow
    MENU_COLOUR_HIGHLIGHT = 3,  // yellow
    MENU_COLOUR_FRAME = 4,      // light blue border
    MENU_COLOUR_HEADER = 5,     // dark blue title band
    MENU_COLOUR_BAR = 6,        // blue, for a selection bar
    MENU_COLOUR_GREY = 7,
    MENU_COLOUR_PROGRESS = 251, // the fill of the rescan's progress bar
};

extern const std::array<uint8_t, PICTURE_BYTES> splash_image;
extern const std::array<uint8_t, PALETTE_BYTES> splash_palette;
extern const std::array<uint8_t, PICTURE_BYTES> menu_background;
extern const std::array<uint8_t, PALETTE_BYTES> menu_palette;
// 52 glyphs side by side, 416 x 8; value 0 is transparent.
extern const std::array<uint8_t, MENU_FONT_PITCH * MENU_GLYPH_SIZE> menu_font;
// 232 x 8; value 0 is transparent.
extern const std::array<uint8_t, PROGRESS_BAR_WIDTH * PROGRESS_BAR_HEIGHT> progress_bar_image;
