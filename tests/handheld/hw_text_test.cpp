// Text printing and the built-in font.
#include <cstring>
#include <set>
#include <string>

#include "tests/handheld/handheld_fixture.h"

namespace {

// Prints through hw_printf and compares the frame buffer pixel by pixel with the font table. SetUp
// starts 8-bit video and fills the current 320x240 buffer with 7. Set glyph pixels become 255 and
// painted clear ones 254, so a 7 marks a pixel that printing left alone. The text tests read the
// buffer through shows or directly, and several also check the position left in the text context.
// HwFont needs no video and checks the font bytes alone.
class HwTextTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        init(8);
        screen = hw_rgb_layer.current;
        std::memset(screen, 7, 76800);
    }
    // Whether the 6x10 cell at (x, y) shows glyph c, solid or not.
    bool shows(int x, int y, unsigned char c, bool solid = true) const {
        for (int row = 0; row < 10; row++)
            for (int col = 0; col < 6; col++) {
                // Each glyph takes ten bytes, one per row, with bit 5 as the leftmost pixel:
                // column 2 tests 0x08.
                bool set = hw_font_6x10[10 * c + row] & (0x20 >> col);
                uint8_t expected = set ? 255 : solid ? 254 : 7;
                if (screen[(y + row) * 320 + x + col] != expected) return false;
            }
        return true;
    }
    uint8_t* screen = nullptr;
};

TEST_F(HwTextTest, NewlineGoesBackToTheStartColumn) {
    hw_printf(nullptr, 10, 20, "AB\nC");
    EXPECT_TRUE(shows(10, 20, 'A'));
    EXPECT_TRUE(shows(16, 20, 'B'));
    EXPECT_TRUE(shows(10, 30, 'C'));
    // The C starts again at 10 and moves on by one 6-pixel cell, which gives 16.
    EXPECT_EQ(hw_text_default.x, 16);
    EXPECT_EQ(hw_text_default.y, 30);
}

TEST_F(HwTextTest, NegativeCoordinatesGoOnWhereTheLastTextEnded) {
    hw_printf(nullptr, 100, 50, "%d", 42);
    hw_printf(nullptr, -1, -1, "x");
    // Two 6-pixel digits from 100 end at 112.
    EXPECT_TRUE(shows(112, 50, 'x'));
    hw_printf(nullptr, 0, -1, "y");
    EXPECT_TRUE(shows(0, 50, 'y'));
}

TEST_F(HwTextTest, CarriageReturnAndBackspaceReturnToTheStart) {
    hw_printf(nullptr, 30, 40, "ab\rc\nd\be");
    // The e lands on c, which had itself replaced a; solid printing clears what the earlier
    // letters left in the cell.
    EXPECT_TRUE(shows(30, 40, 'e')) << "\\b back to the start of the call";
    EXPECT_TRUE(shows(36, 40, 'b'));
    EXPECT_TRUE(shows(30, 50, 'd'));
    EXPECT_EQ(hw_text_default.x, 36);
    EXPECT_EQ(hw_text_default.y, 40);
}

TEST_F(HwTextTest, ClearPixelsArePaintedOnlyWhenSolid) {
    hw_text_default.solid = 0;
    hw_printf(nullptr, 0, 0, "W");
    EXPECT_TRUE(shows(0, 0, 'W', false));
    hw_text_default.solid = 1;
    hw_printf(nullptr, 0, 0, "W");
    EXPECT_TRUE(shows(0, 0, 'W', true));
}

TEST_F(HwTextTest, OwnContextKeepsItsPosition) {
    HwTextContext ctx;
    hw_font_setup(&ctx, 6, 10, hw_font_6x10, 0xFFFF, 0, 1);
    EXPECT_EQ(ctx.first_mask, 0x20);
    hw_printf(&ctx, 200, 100, "Z");
    EXPECT_TRUE(shows(200, 100, 'Z'));
    EXPECT_EQ(ctx.x, 206);
    EXPECT_EQ(hw_text_default.x, 0) << "the default context is untouched";
}

TEST_F(HwTextTest, GlyphsOffTheScreenAreClipped) {
    // The last ring entry ends where its frame-buffer mapping ends.
    hw_flip(0), hw_flip(0);
    ASSERT_EQ(hw_rgb_layer.current, hw_rgb_layer.virt[3]);
    screen = hw_rgb_layer.current;
    // The flips changed the current buffer, so the background is laid down again before printing.
    std::memset(screen, 7, 76800);
    hw_printf(nullptr, 316, 235, "MM");
    EXPECT_EQ(screen[236 * 320 + 316], 255);
    EXPECT_EQ(screen[236 * 320 + 319], (hw_font_6x10[10 * 'M' + 1] & (0x20 >> 3)) ? 255 : 254);
    // Column 4 of this glyph row would fall at 236 * 320 + 320, which is exactly this pixel.
    EXPECT_EQ(screen[237 * 320 + 0], 7) << "nothing wraps onto the next line";
    hw_printf(nullptr, -1, 239, "%s", std::string(80, 'M').c_str());
    // The position moves on even for glyphs that are wholly clipped: 2 + 80 letters of 6 pixels
    // from 316.
    EXPECT_EQ(hw_text_default.x, 316 + 6 * 82);
}

TEST_F(HwTextTest, SixteenBitGlyphsUseTheContextColours) {
    init(16);
    uint16_t* pixels = hw_rgb_layer.ptr_a;
    hw_text_default.fg = 0xF800;
    hw_text_default.bg = 0x001F;
    hw_printf(nullptr, 3, 4, "%c", 0x02);  // the checkerboard
    for (int row = 0; row < 10; row++)
        for (int col = 0; col < 6; col++) {
            bool set = hw_font_6x10[20 + row] & (0x20 >> col);
            ASSERT_EQ(pixels[(4 + row) * 320 + 3 + col], set ? 0xF800 : 0x001F) << row << "," << col;
        }
}

TEST(HwFont, CodeLayout) {
    auto blank = [](int c) {
        for (int r = 0; r < 10; r++)
            if (hw_font_6x10[10 * c + r]) return false;
        return true;
    };
    // A cell is 6 pixels wide, so the top two bits of each of the 256 * 10 row bytes stay clear.
    for (int i = 0; i < 2560; i++) ASSERT_EQ(hw_font_6x10[i] & 0xC0, 0) << i / 10;
    EXPECT_TRUE(blank(0));
    EXPECT_TRUE(blank(' '));
    for (int c = 127; c <= 160; c++) EXPECT_TRUE(blank(c)) << c;
    // Every visible character has its own shape.
    std::set<std::string> shapes;
    for (int c = 1; c < 256; c++) {
        if (c == ' ' || (c >= 127 && c <= 160)) continue;
        EXPECT_FALSE(blank(c)) << c;
        if (c < 32) continue;  // the symbols repeat a few Latin-1 signs
        // The explicit length keeps all ten rows, since a blank row is a zero byte that would end
        // a C string.
        std::string shape(reinterpret_cast<const char*>(hw_font_6x10) + 10 * c, 10);
        EXPECT_TRUE(shapes.insert(shape).second) << "duplicate glyph " << c;
    }
    // Letters and digits stand on row 7 and leave rows 8 and 9 to descenders.
    for (const char* s : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789", "acemnorsuvwxz"})
        for (const char* p = s; *p; p++) {
            const uint8_t* g = hw_font_6x10 + 10 * static_cast<unsigned char>(*p);
            EXPECT_NE(g[7], 0) << *p;
            EXPECT_EQ(g[8] | g[9], 0) << *p;
        }
    for (char c : std::string("gjpqy")) EXPECT_NE(hw_font_6x10[10 * c + 8] | hw_font_6x10[10 * c + 9], 0) << c;
}

}  // namespace
