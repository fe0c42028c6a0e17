// Sprite lines: the per-line limit and its overflow flag, the end mark,
// collisions, priority against the background, sizes, zoom, shifts and clipping.
#include <cstring>

#include "frontend/settings.h"
#include "tests/video/video_test_fixture.h"

namespace {

class SpriteTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        for (int tile = 1; tile <= 15; tile++) set_solid_tile(tile, uint8_t(tile));
        set_pattern_tile(20);
        set_pattern_tile(21);
        set_pattern_tile(256 + 20);
    }
    static uint8_t sprite_pixel(int colour) { return uint8_t(colour | 0x50); }
};

TEST_F(SpriteTest, NinthSpriteOnALineFollowsTheLimitSetting) {
    struct Case {
        int no_sprite_limit;
        int drawn;
        bool overflow;
    };
    for (Case c : {Case{0, 8, true}, Case{1, 9, false}, Case{2, 8, true}}) {
        settings.no_sprite_limit = c.no_sprite_limit;
        vdp.status = 0;
        for (int i = 0; i < 9; i++) set_sprite(i, i * 16, 9, i + 1);  // lines 10-17
        end_sprites(9);
        const uint8_t* pixels = draw(10);
        int drawn = 0;
        for (int i = 0; i < 9; i++) drawn += pixels[i * 16] == sprite_pixel(i + 1);
        EXPECT_EQ(drawn, c.drawn) << "option " << c.no_sprite_limit;
        EXPECT_EQ((vdp.status & 0x40) != 0, c.overflow) << "option " << c.no_sprite_limit;
        EXPECT_EQ(draw(9)[0], 0);  // the line above the sprites
    }
}

TEST_F(SpriteTest, EndMarkOnlyIn192LineMode) {
    // y 0xD0 ends the list in 192-line mode...
    set_sprite(0, 0, 100, 3);
    set_sprite(1, 16, 0xD0, 4);
    set_sprite(2, 32, 100, 5);
    end_sprites(3);
    const uint8_t* pixels = draw(101);
    EXPECT_EQ(pixels[0], sprite_pixel(3));
    EXPECT_EQ(pixels[32], 0);
    // ...and is an ordinary position in 224-line mode.
    vdp.height_mode = 1;
    vdp.name_table_base = 0x3700;
    vdp.vram[SPRITE_BASE + 3] = 0xE0;  // off this line
    pixels = draw(101);
    EXPECT_EQ(pixels[32], sprite_pixel(5));
}

TEST_F(SpriteTest, OverlapSetsCollisionAndTheLowerNumberWins) {
    set_sprite(0, 100, 49, 3);
    set_sprite(1, 104, 49, 4);
    end_sprites(2);
    const uint8_t* pixels = draw(50);
    EXPECT_EQ(pixels[100], sprite_pixel(3));
    EXPECT_EQ(pixels[104], sprite_pixel(3));
    EXPECT_EQ(pixels[108], sprite_pixel(4));
    EXPECT_NE(vdp.status & 0x20, 0);

    vdp.status = 0;
    vdp.vram[SPRITE_BASE + 128 + 2] = 108;  // now side by side
    draw(50);
    EXPECT_EQ(vdp.status & 0x20, 0);
}

TEST_F(SpriteTest, BackgroundPriorityHidesOnlyOpaquePixels) {
    // Column 0: tile 6 with priority; column 1: the transparent tile 0 with priority.
    set_name(6, 0, 0x1000 | 6);
    set_name(6, 1, 0x1000 | 0);
    set_sprite(0, 0, 49, 7);
    set_sprite(1, 8, 49, 7);
    set_sprite(2, 0, 49, 8);  // under sprite 0: collides even where hidden
    end_sprites(3);
    const uint8_t* pixels = draw(50);
    EXPECT_EQ(pixels[0], 6 | 0x20 | 0x40);  // background stays, marked as drawn
    EXPECT_EQ(pixels[8], sprite_pixel(7));
    EXPECT_NE(vdp.status & 0x20, 0);
}

TEST_F(SpriteTest, SizesZoomShiftAndTileBank) {
    set_solid_tile(256 + 20, 9);
    struct Case {
        const char* name;
        uint8_t reg0, reg1_extra, reg6;
        int tile, line_offset, expect_x;
        uint8_t colour;
    };
    // Sprite at x 40, y 19: top line 20.
    const Case cases[] = {
        {"8x8", 0x00, 0x00, 0x00, 20, 5, 43, pattern_colour(3, 5)},
        // 21 & ~1 = 20; row 12 runs on into tile 21, row 4.
        {"8x16 lower half", 0x00, 0x02, 0x00, 21, 12, 42, pattern_colour(2, 4)},
        {"zoomed", 0x00, 0x01, 0x00, 20, 9, 53, pattern_colour(6, 4)},
        {"shifted left", 0x08, 0x00, 0x00, 20, 0, 32, pattern_colour(0, 0)},
        {"second tile bank", 0x00, 0x00, 0x04, 20, 1, 41, 9},
    };
    for (const Case& c : cases) {
        vdp.regs[0] = c.reg0;
        vdp.regs[1] = uint8_t(0x40 | c.reg1_extra);
        vdp.regs[6] = c.reg6;
        set_sprite(0, 40, 19, c.tile);
        end_sprites(1);
        EXPECT_EQ(draw(20 + c.line_offset)[c.expect_x], sprite_pixel(c.colour)) << c.name;
    }
}

TEST_F(SpriteTest, ZoomedSpriteCoversSixteenPixelsAndLines) {
    vdp.regs[1] = 0x41;
    set_sprite(0, 40, 19, 3);
    end_sprites(1);
    EXPECT_EQ(draw(35)[55], sprite_pixel(3));
    EXPECT_EQ(draw(35)[56], 0);
    EXPECT_EQ(draw(36)[40], 0);
}

TEST_F(SpriteTest, ClippedAtBothEdgesAndWrappedFromTheBottom) {
    vdp.regs[0] = 0x08;  // x - 8: a sprite at x 4 starts at -4
    set_sprite(0, 4, 9, 3);
    set_sprite(1, 252, 9, 4);  // 244 after the shift; zoomed to 16 wide it would pass 255
    set_sprite(2, 100, 250, 5);  // y + 1 > 240: top line -5, lines 0 to 2
    end_sprites(3);
    vdp.regs[1] = 0x41;
    const uint8_t* pixels = draw(10);
    EXPECT_EQ(pixels[0], sprite_pixel(3));
    EXPECT_EQ(pixels[11], sprite_pixel(3));
    EXPECT_EQ(pixels[12], 0);
    EXPECT_EQ(pixels[255], sprite_pixel(4));
    vdp.regs[1] = 0x40;
    EXPECT_EQ(draw(2)[92], sprite_pixel(5));
    EXPECT_EQ(draw(3)[92], 0);
    EXPECT_TRUE(guards_intact());
}

// The Game Gear window routine draws only the middle columns; a sprite beside
// them, drawn over several lines, must not collide with what it left on the
// line before.
TEST_F(SpriteTest, GameGearWindowCollisionsComeOnlyFromOverlaps) {
    struct Case {
        const char* name;
        int x0, x1;  // sprite 1 at x1, or none when negative
        bool collision;
    };
    const Case cases[] = {
        {"left of the window", 0, -1, false},
        {"across the left edge", 44, -1, false},
        {"inside", 100, -1, false},
        {"across the right edge", 212, -1, false},
        {"right of the window", 240, -1, false},
        {"two overlapping left of the window", 0, 4, true},
        {"two overlapping right of the window", 232, 236, true},
        {"two side by side left of the window", 0, 8, false},
    };
    frame_bitmap.gg_window = 1;
    video_reset();
    frame_bitmap.pixels = surface_;
    for (int tile = 1; tile <= 15; tile++) set_solid_tile(tile, uint8_t(tile));
    for (const Case& c : cases) {
        set_sprite(0, c.x0, 23, 3);  // lines 24-31
        if (c.x1 >= 0) set_sprite(1, c.x1, 23, 4);
        end_sprites(c.x1 >= 0 ? 2 : 1);
        vdp.status = 0;
        for (int line = 24; line < 32; line++) draw(line);
        EXPECT_EQ((vdp.status & 0x20) != 0, c.collision) << c.name;
    }
}

}  // namespace
