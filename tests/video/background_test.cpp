// Background lines: tile decoding and flips, attribute bits, scrolling with its
// locks and wrap, and the cache that follows only marked VRAM rows.
#include "tests/common/case_name.h"
#include "tests/video/video_test_fixture.h"

namespace {

struct FlipCase {
    uint16_t flags;
    bool flip_x, flip_y;
    uint8_t attribute;  // bits the name word adds to every pixel
};

class BackgroundFlipTest : public VideoTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(BackgroundFlipTest, DecodesEveryRowInItsOrientation) {
    const FlipCase& c = GetParam();
    set_pattern_tile(5);
    set_name(0, 0, uint16_t(5 | c.flags));
    for (int y = 0; y < 8; y++) {
        const uint8_t* pixels = draw(y);
        for (int x = 0; x < 8; x++) {
            int sx = c.flip_x ? 7 - x : x, sy = c.flip_y ? 7 - y : y;
            ASSERT_EQ(pixels[x], pattern_colour(sx, sy) | c.attribute) << "x " << x << " y " << y;
        }
        EXPECT_EQ(pixels[8], 0);  // the next name entry is tile 0
    }
}

// "word_0x0600": the name word's bits above the tile number.
std::string flip_case_name(const ::testing::TestParamInfo<FlipCase>& info) {
    return "word_" + case_hex(info.param.flags, 4);
}

INSTANTIATE_TEST_SUITE_P(NameWordBits, BackgroundFlipTest,
                         ::testing::Values(FlipCase{0x0000, false, false, 0x00},
                                           FlipCase{0x0200, true, false, 0x00},
                                           FlipCase{0x0400, false, true, 0x00},
                                           FlipCase{0x0600, true, true, 0x00},
                                           FlipCase{0x0800, false, false, 0x10},
                                           FlipCase{0x1000, false, false, 0x20},
                                           FlipCase{0x1E00, true, true, 0x30}),
                         flip_case_name);

// Each column c of name row 0 shows a solid tile of colour (c % 15) + 1.
class ScrollTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        for (int tile = 1; tile <= 15; tile++) set_solid_tile(tile, uint8_t(tile));
        for (int name_row = 0; name_row < 28; name_row++)
            for (int column = 0; column < 32; column++) set_name(name_row, column, uint16_t(column % 15 + 1));
    }
    static uint8_t entry_colour(int entry) { return uint8_t((entry & 31) % 15 + 1); }
};

TEST_F(ScrollTest, FineScrollLeavesTheLeftGapAndWrapsTheRightEdge) {
    vdp.regs[8] = 3;  // fine 5, coarse 31
    const uint8_t* pixels = draw(0);
    for (int p = 0; p < 3; p++) EXPECT_EQ(pixels[p], 0) << p;
    for (int p = 3; p < 11; p++) EXPECT_EQ(pixels[p], entry_colour(0)) << p;
    EXPECT_EQ(pixels[11], entry_colour(1));
    for (int p = 251; p < 256; p++) EXPECT_EQ(pixels[p], entry_colour(31)) << p;
}

// Each fine scroll puts the tile rows at another byte alignment of the line:
// every pixel of a patterned row keeps its place and its attribute bits.
TEST_F(ScrollTest, EveryFineScrollPlacesEachPixelOfAPatternedRow) {
    set_pattern_tile(16);
    for (int column = 0; column < 32; column++) set_name(0, column, 16 | 0x1800);  // priority, sprite palette
    for (int reg8 = 0; reg8 < 8; reg8++) {
        vdp.regs[8] = uint8_t(reg8);
        int fine = (256 - reg8) & 7;
        const uint8_t* pixels = draw(3);
        for (int p = 0; p < 256; p++) {
            int expected = fine != 0 && p < 8 - fine ? 0 : pattern_colour((p + fine) & 7, 3) | 0x30;
            ASSERT_EQ(pixels[p], expected) << "fine " << fine << " position " << p;
        }
    }
}

TEST_F(ScrollTest, CoarseScrollStartsAtTheScrolledEntry) {
    struct Case {
        int reg8;
        int first_entry;
    };
    for (Case c : {Case{0, 0}, Case{8, 31}, Case{256 - 16, 2}}) {
        vdp.regs[8] = uint8_t(c.reg8);
        const uint8_t* pixels = draw(0);
        EXPECT_EQ(pixels[0], entry_colour(c.first_entry)) << c.reg8;
        EXPECT_EQ(pixels[255], entry_colour(c.first_entry + 31)) << c.reg8;
    }
}

TEST_F(ScrollTest, TopLockKeepsLinesZeroToFifteenUnscrolled) {
    vdp.regs[0] = 0x40;
    vdp.regs[8] = 16;  // two columns
    EXPECT_EQ(draw(15)[0], entry_colour(0));
    EXPECT_EQ(draw(16)[0], entry_colour(30));
}

TEST_F(ScrollTest, RightLockKeepsColumnsFromTwentyFourOnUnscrolledVertically) {
    // Name row 1 differs from row 0, so a vertical scroll of 8 shows it.
    for (int column = 0; column < 32; column++) set_name(1, column, uint16_t(15 - column % 15));
    vdp.regs[0] = 0x80;
    vdp.regs[9] = 8;
    const uint8_t* pixels = draw(0);
    EXPECT_EQ(pixels[23 * 8], 15 - 23 % 15);   // column 23 scrolls
    EXPECT_EQ(pixels[24 * 8], entry_colour(24));  // column 24 reads row 0
    EXPECT_EQ(pixels[31 * 8 + 7], entry_colour(31));
}

TEST_F(ScrollTest, VerticalScrollWrapsAt224LinesIn192LineMode) {
    // Row 0 holds tile 16 (pattern) in column 0: line 10 with register 9 = 220
    // reads v = 230 mod 224 = 6, tile row 6 of name row 0.
    set_pattern_tile(16);
    set_name(0, 0, 16);
    vdp.regs[9] = 220;
    const uint8_t* pixels = draw(10);
    for (int x = 0; x < 8; x++) EXPECT_EQ(pixels[x], pattern_colour(x, 6)) << x;
}

TEST_F(ScrollTest, TallModesWrapAt256AndUseTheirOwnNameTable) {
    // 224-line mode: name table at (reg2 << 10 & 0x3000) | 0x700 = 0x3700.
    vdp.height_mode = 1;
    vdp.name_table_base = 0x3700;
    set_pattern_tile(16);
    set_name(0, 0, 16, 0x3700);
    vdp.regs[9] = 220;
    const uint8_t* pixels = draw(40);  // v = 260 mod 256 = 4
    for (int x = 0; x < 8; x++) EXPECT_EQ(pixels[x], pattern_colour(x, 4)) << x;
}

TEST_F(VideoTest, CacheFollowsOnlyMarkedRows) {
    set_solid_tile(1, 3);
    set_name(0, 0, 1);
    EXPECT_EQ(draw(0)[0], 3);
    // A VRAM change that no data-port write marked is not seen...
    for (int plane = 0; plane < 4; plane++) vdp.vram[32 + plane] = 0xFF;
    EXPECT_EQ(draw(0)[0], 3);
    // ...until its row is marked; an unmarked row of the tile stays as cached.
    vdp.vram[32 + 4] = 0xFF;
    tile_dirty_list[tile_dirty_count++] = 1;
    tile_dirty_rows[1] = 0x01;
    EXPECT_EQ(draw(0)[0], 15);
    EXPECT_EQ(draw(1)[0], 3);
    EXPECT_EQ(tile_dirty_count, 0);
}

TEST_F(VideoTest, LinesOutsideTheActiveAreaKeepTheMarks) {
    set_solid_tile(1, 4);
    set_name(0, 0, 1);
    fill_surface(0x77);
    draw(192);  // past the 192 active lines
    EXPECT_EQ(row(192)[0], 0x77);
    EXPECT_EQ(tile_dirty_count, 1);
    EXPECT_EQ(draw(0)[0], 4);
}

TEST_F(VideoTest, LeftColumnBlankAndDisplayOff) {
    fill_names_with_solid_tile(9);
    vdp.regs[0] = 0x20;
    const uint8_t* pixels = draw(0);
    for (int p = 0; p < 8; p++) EXPECT_EQ(pixels[p], VIDEO_BLANK_INDEX) << p;
    EXPECT_EQ(pixels[8], 9);

    vdp.regs[1] = 0x00;  // display off: backdrop from the sprite palette
    vdp.regs[7] = 0xF6;
    pixels = draw(0);
    for (int p = 0; p < 256; p++) ASSERT_EQ(pixels[p], 0x16) << p;
}

}  // namespace
