// The frame around the lines: palette conversion and aliases, the active area
// of each kind of game, the Game Gear window copy, clipping to the surface
// whatever the front end's placement, and a whole frame of the demo cartridge.
#include <climits>
#include <cstring>
#include <string>

#include "frontend/settings.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "tests/tools/headless_machine.h"
#include "tests/video/video_test_fixture.h"

namespace {

// Reads the uploaded table, so a colour that was converted but never uploaded fails too.
void expect_palette(int index, int r, int g, int b) {
    EXPECT_EQ(headless_palette[index][0], r) << "entry " << index;
    EXPECT_EQ(headless_palette[index][1], g) << "entry " << index;
    EXPECT_EQ(headless_palette[index][2], b) << "entry " << index;
}

TEST_F(VideoTest, ResetSetsTheFixedEntries) {
    expect_palette(VIDEO_BLANK_INDEX, 0, 0, 0);
    expect_palette(VIDEO_TEXT_BACK_INDEX, 0, 0, 0);
    expect_palette(VIDEO_TEXT_FORE_INDEX, 255, 255, 255);
}

// 0x1B is 00 01 10 11 in binary, with red in the lowest two bits. Each two-bit level is multiplied
// by 0x55, so 3, 2, 1 become 0xFF, 0xAA, 0x55. The aliases lie 0x20 apart, and 0x83 shows that the
// series stops after four.
TEST_F(VideoTest, MasterSystemColourGoesToAllFourAliases) {
    vdp.cram[3] = 0x1B;  // red 3, green 2, blue 1
    video_update_palette_entry(3);
    for (int index : {0x03, 0x23, 0x43, 0x63}) expect_palette(index, 0xFF, 0xAA, 0x55);
    expect_palette(0x83, 0, 0, 0);
}

// Each entry takes two bytes, low byte first, so entry 17 sits at bytes 34 and 35 and reads
// 0x0A5F. A four-bit level is multiplied by 0x11: 15, 5, 10 become 0xFF, 0x55, 0xAA.
TEST_F(VideoTest, GameGearColourIsATwelveBitWord) {
    machine.console = CONSOLE_GG;
    vdp.cram[2 * 17] = 0x5F;  // red 15, green 5
    vdp.cram[2 * 17 + 1] = 0x0A;  // blue 10
    video_update_palette_entry(17);
    for (int index : {0x11, 0x31, 0x51, 0x71}) expect_palette(index, 0xFF, 0x55, 0xAA);
}

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
struct AreaCase {
    const char* name;
    uint32_t crc;
    int gg_size_orig, gg_window;
    int first, last;  // lines drawn, last exclusive
    bool window;      // 160 pixels from position 48
};

class ActiveAreaTest : public VideoTest, public ::testing::WithParamInterface<AreaCase> {};

// The checksum, the size setting and the window flag are set before video_reset, and pixels is
// pointed at the test surface again after it. Tile colour 5 differs from the filler 0x77, so the
// first pixel of a row tells whether that line was drawn.
TEST_P(ActiveAreaTest, DrawsExactlyItsLines) {
    const AreaCase& c = GetParam();
    cart.crc = c.crc;
    settings.gg_size_orig = c.gg_size_orig;
    frame_bitmap.gg_window = c.gg_window;
    video_reset();
    frame_bitmap.pixels = surface_;
    fill_names_with_solid_tile(5);
    fill_surface(0x77);
    // Runs through a whole 262-line frame, so a line drawn past the expected area shows up in
    // last.
    for (int line = 0; line < 262; line++) video_draw_line(line);
    int first = -1, last = -1;
    for (int line = 0; line < VIDEO_SURFACE_HEIGHT; line++) {
        if (row(line)[0] == 5) {
            if (first < 0) first = line;
            last = line + 1;
        }
    }
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    const uint8_t* drawn = row(c.first);
    // The last pixel of the line is drawn and the one after it still holds the filler.
    EXPECT_EQ(drawn[c.window ? 159 : 255], 5);
    EXPECT_EQ(drawn[c.window ? 160 : 256], 0x77);
}

// The same checksum gives 160 lines (24 to 183) at the original size and 208 at the Master System
// size; an ordinary Game Gear window has 144 (24 to 167).
INSTANTIATE_TEST_SUITE_P(
    Games, ActiveAreaTest,
    ::testing::Values(AreaCase{"tall_gg_window", 0xdbe8895c, 1, 1, 24, 184, true},
                      AreaCase{"tall_gg_orig_full_picture", 0xdbe8895c, 1, 0, 24, 184, false},
                      AreaCase{"tall_gg_sms_size", 0xdbe8895c, 0, 0, 0, 208, false},
                      AreaCase{"gg_window", 0x12345678, 1, 1, 24, 168, true},
                      AreaCase{"tall_screen", 0xa577ce46, 1, 0, 0, 224, false},
                      AreaCase{"ordinary", 0x12345678, 1, 0, 0, 192, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoTest, GameGearWindowCopiesTheMiddleOfTheLine) {
    frame_bitmap.gg_window = 1;
    frame_bitmap.x_offset = 80;
    video_reset();
    frame_bitmap.pixels = surface_;
    for (int column = 0; column < 32; column++) {
        set_solid_tile(column < 16 ? column : 31 - column, uint8_t(column < 16 ? column : 31 - column));
        set_name(3, column, uint16_t(column < 16 ? column : 31 - column));
    }
    const uint8_t* pixels = draw(24);
    EXPECT_EQ(pixels[79], 0);
    EXPECT_EQ(pixels[80], 6);   // line position 48 is column 6
    EXPECT_EQ(pixels[80 + 159], 6);  // position 207, column 25
    EXPECT_EQ(pixels[80 + 160], 0);
}

struct PlacementCase {
    const char* name;
    int x_offset, y_offset, gg_window, width, pitch;
};

class PlacementTest : public VideoTest, public ::testing::WithParamInterface<PlacementCase> {};

// Only the guards are checked, since many of these placements have no sensible picture. Register 1
// is tried with the display on and off to cover both tile lines and backdrop lines, over the 313
// lines of a PAL frame.
TEST_P(PlacementTest, NeverWritesOutsideTheSurface) {
    const PlacementCase& c = GetParam();
    frame_bitmap.x_offset = c.x_offset;
    frame_bitmap.y_offset = c.y_offset;
    frame_bitmap.gg_window = c.gg_window;
    frame_bitmap.width = c.width;
    frame_bitmap.pitch = c.pitch;
    fill_names_with_solid_tile(5);
    for (int display : {0x40, 0x00}) {
        vdp.regs[1] = uint8_t(display);
        for (int line = 0; line < 313; line++) video_draw_line(line);
    }
    EXPECT_TRUE(guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, PlacementTest,
    ::testing::Values(PlacementCase{"window_flag_2_at_80", 80, 24, 2, 256, 320},
                      PlacementCase{"negative_offsets", -40, -100, 0, 256, 320},
                      PlacementCase{"far_right_bottom", 300, 230, 0, 256, 320},
                      PlacementCase{"extreme_offsets", INT_MAX, INT_MIN, 0, 256, 320},
                      PlacementCase{"extreme_offsets_other_way", INT_MIN, INT_MAX, 1, 256, 320},
                      PlacementCase{"huge_width", 32, 24, 0, 100000, 320},
                      PlacementCase{"negative_width", 32, 24, 0, -5, 320},
                      PlacementCase{"huge_pitch", 0, 0, 0, 256, 100000},
                      PlacementCase{"zero_pitch", 0, 0, 0, 256, 0},
                      PlacementCase{"negative_pitch", 0, 10, 0, 256, -320}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoTest, ClippedLineKeepsItsVisiblePart) {
    frame_bitmap.x_offset = -20;
    frame_bitmap.y_offset = -10;
    set_pattern_tile(1);
    set_name(1, 2, 1);
    video_draw_line(10);  // name row 1, tile row 2
    EXPECT_EQ(row(0)[0], pattern_colour(4, 2));  // line position 20 is column 2, pixel 4
    // Now the right side is cut: the line would end at 100 + 256 = 356, so its last 36 pixels are
    // dropped.
    frame_bitmap.x_offset = 100;
    video_draw_line(10);
    EXPECT_EQ(row(0)[319], 0);  // position 219 of the line
    EXPECT_TRUE(guards_intact());
}

// Puts values in the state that register and data-port writes would not produce: table bases
// outside VRAM, an unknown height mode, and a dirty count and tile numbers far beyond the tile
// cache.
TEST_F(VideoTest, RestoredStateWithBasesNoWriteMakesStaysInVram) {
    vdp.name_table_base = 0x7FFFFFC0;
    vdp.sprite_table_base = -1;
    vdp.height_mode = 7;
    tile_dirty_count = 60000;
    for (int i = 0; i < VIDEO_TILE_COUNT; i++) tile_dirty_list[i] = uint16_t(0xFFFF - i);
    std::memset(tile_dirty_rows, 0xFF, sizeof tile_dirty_rows);
    // Turns on both scroll locks, the sprite shift, and tall and zoomed sprites, so the bad bases
    // meet as many address calculations as possible.
    vdp.regs[0] = 0xC8;
    vdp.regs[1] = 0x43;
    vdp.regs[9] = 0xFF;
    for (int line = 0; line < 192; line++) video_draw_line(line);
    // Drawing has to use up the mark list even when its count was out of range.
    EXPECT_EQ(tile_dirty_count, 0);
    EXPECT_TRUE(guards_intact());
}

// The demo cartridge after 200 frames, as the screen shows it. A change of
// this hash means the demo's picture changed: look at the PNG that the
// headless tool writes before updating it.
TEST(DemoFrame, WholeFrameHash) {
    ASSERT_EQ(headless_start(TOLVERN_TESTROM_DIR "/demo.sms"), 1);
    headless_run_frames(200);
    // The hash covers all 320 x 240 pixels after palette lookup, so a change in the border or in a
    // colour alters it as well.
    EXPECT_EQ(headless_frame_hash(), 0xd8a154e5ea2bc698ull);
}

}  // namespace
