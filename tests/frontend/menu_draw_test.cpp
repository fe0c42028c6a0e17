// The menus' drawing kit on the RGB back buffer.
#include <cstring>
#include <string>

#include "frontend/artwork.h"
#include "frontend/menu_draw.h"
#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"
#include "tests/frontend/frontend_fixture.h"
#include "tests/frontend/menu_text.h"

namespace {

// Calls the menu drawing routines and reads the result back pixel by pixel from the current RGB
// layer, used here as 320 x 240 bytes with one byte per pixel. SetUp blanks that buffer, so a
// nonzero byte found afterwards counts as drawn. The column searches measure where a line of text
// starts and ends, and glyph_at compares one cell with the font strip. The palette and name tests
// look at the palette shadow and at a copied string instead.
class MenuDraw : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        std::memset(hw_rgb_layer.current, 0, 320 * 240);
    }
    // There is no range check: x has to be 0 to 319 and y 0 to 239.
    uint8_t at(int x, int y) const { return hw_rgb_layer.current[y * 320 + x]; }
    // The leftmost column with anything drawn in rows y to y + 7, or -1.
    int first_drawn_column(int y) const {
        // Columns form the outer loop, so the first hit is the leftmost one whichever of the eight
        // rows it lies in.
        for (int x = 0; x < 320; x++)
            for (int row = y; row < y + 8; row++)
                if (at(x, row) != 0) return x;
        return -1;
    }
    int last_drawn_column(int y) const {
        for (int x = 319; x >= 0; x--)
            for (int row = y; row < y + 8; row++)
                if (at(x, row) != 0) return x;
        return -1;
    }
    // True when the 8x8 cell at (x, y) shows strip glyph k.
    bool glyph_at(int x, int y, int k) const {
        // Glyph k starts 8 * k bytes into each font row, so glyph 20 begins at column 160. Shadow
        // and background bytes are compared too, and a stray pixel anywhere in the cell makes this
        // false.
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++)
                if (at(x + col, y + row) != menu_font[row * MENU_FONT_PITCH + k * 8 + col]) return false;
        return true;
    }
};

TEST_F(MenuDraw, GlyphsOfTheStrip) {
    const struct {
        char c;
        int glyph;
    } cases[] = {{'(', 1}, {')', 2}, {',', 4}, {'-', 5}, {'.', 6}, {'/', 7}, {'0', 8},  {'9', 17}, {':', 18},
                 {';', 19}, {'A', 20}, {'Z', 45}, {'>', 46}, {'!', 47}, {'?', 48}, {'[', 49}, {']', 50}, {'<', 51},
                 {'a', -1}, {' ', -1}, {'*', -1}, {'\'', -1}};
    for (const auto& c : cases) EXPECT_EQ(menu_font_glyph(c.c), c.glyph) << c.c;
    menu_draw_text(menu_font.data(), 16, 40, "A?", 0);
    EXPECT_TRUE(glyph_at(16, 40, 20));
    EXPECT_TRUE(glyph_at(24, 40, 48));
}

TEST_F(MenuDraw, CentringAndTheLengthLimit) {
    // Centred text starts at 160 - 4 * length: 156 for one character, 28 for 33. From 34 on the
    // start stays at 24 and no more than 34 cells are drawn, so length 40 measures the same as 34.
    struct {
        int length, first_cell, cells;
    } cases[] = {{1, 156, 1}, {33, 28, 33}, {34, 24, 34}, {40, 24, 34}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Every case draws on the same row, so leftovers of the previous text would be measured as
        // well.
        std::memset(hw_rgb_layer.current, 0, 320 * 240);
        menu_draw_text(menu_font.data(), 0, 100, std::string(c.length, 'H').c_str(), 1);
        // 'H' fills columns 1 to 5 of its cell, its shadow column 6.
        EXPECT_EQ(first_drawn_column(100), c.first_cell + 1);
        EXPECT_EQ(last_drawn_column(100), c.first_cell + 8 * (c.cells - 1) + 6);
    }
}

TEST_F(MenuDraw, CharactersWithoutGlyphLeaveGaps) {
    menu_draw_text(menu_font.data(), 40, 60, "A b C", 0);
    // Each character takes 8 columns whether it is drawn or not: A at 40, b at 56, C at 72.
    EXPECT_TRUE(glyph_at(40, 60, 20));
    EXPECT_TRUE(glyph_at(56, 60, 0)) << "lower case draws nothing";
    EXPECT_TRUE(glyph_at(72, 60, 22));
    menu_draw_text(menu_font.data(), 40, 80, "", 1);
    EXPECT_EQ(first_drawn_column(80), -1);
}

TEST_F(MenuDraw, FillRectangleEndsAreExclusive) {
    // Only the colour's low byte reaches the buffer, so 0x1F7 is stored as 0xF7. The filled pixels
    // are x 10 to 12 and y 20 to 21.
    menu_fill_rect(10, 20, 13, 22, 0x1F7);
    EXPECT_EQ(at(10, 20), 0xF7);
    EXPECT_EQ(at(12, 21), 0xF7);
    EXPECT_EQ(at(13, 21), 0);
    EXPECT_EQ(at(12, 22), 0);
    // An empty width and a bottom edge above the top one must both draw nothing.
    menu_fill_rect(5, 5, 5, 9, 9);
    menu_fill_rect(5, 9, 9, 5, 9);
    EXPECT_EQ(at(5, 5), 0);
    menu_fill_rect(300, 230, 400, 300, 3);  // the part on the screen only
    EXPECT_EQ(at(319, 239), 3);
}

TEST_F(MenuDraw, BlitsCopyRowsAndSkipTheKey) {
    const uint8_t source[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 7, 7};  // 4 rows of 3
    // Copying starts at column 1, row 1 of the source, which is index 1 * 3 + 1 = 4 and value 5.
    // The next row begins 3 bytes later with 8.
    menu_blit(source, 1, 1, 100, 100, 2, 2, 3, 4);
    EXPECT_EQ(at(100, 100), 5);
    EXPECT_EQ(at(101, 100), 6);
    EXPECT_EQ(at(100, 101), 8);
    EXPECT_EQ(at(102, 100), 0);
    // The key is compared by its low byte, 0x107 giving 7. Row 2 of the source is 7, 8, 9, so its
    // first pixel leaves the 5 of the blit before in place.
    menu_blit_keyed(source, 0, 2, 100, 100, 3, 2, 3, 4, 0x107);
    EXPECT_EQ(at(100, 100), 5) << "7 is the key";
    EXPECT_EQ(at(101, 100), 8);
    EXPECT_EQ(at(102, 100), 9);
}

TEST_F(MenuDraw, PaletteGoesToTheShadowAsGreenBlueThenRed) {
    menu_set_palette(menu_palette.data());
    for (int i : {0, 1, 4, 255}) {
        EXPECT_EQ(hw_palette_shadow[2 * i], menu_palette[3 * i + 1] << 8 | menu_palette[3 * i + 2]);
        EXPECT_EQ(hw_palette_shadow[2 * i + 1], menu_palette[3 * i]);
    }
}

TEST_F(MenuDraw, NamesAreDrawnUpperCased) {
    char* copy = upper_copy("Demo v1.sms\xe9");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "DEMO V1.SMS\xe9") << "byte by byte; bytes beyond ASCII stay";
    delete[] copy;
    menu_draw_upper(menu_font.data(), 32, 75, "demo[2].gg", 0);
    const auto is_text = [this](int x, int y) { return x < 320 && y < 240 && at(x, y) == MENU_COLOUR_TEXT; };
    EXPECT_EQ(menu_text_at(is_text, 32, 75, 12), "DEMO[2].GG");
}

}  // namespace
