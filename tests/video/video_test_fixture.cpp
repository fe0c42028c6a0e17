/*
 * Puts the VDP, console settings and frame bitmap into a known state before each test, then lets
 * the test write tiles, name entries and sprites straight into VRAM. The helpers rely on the
 * tables being at NAME_BASE and SPRITE_BASE, which SetUp also gives the renderer. A test fills
 * VRAM, calls draw and reads the returned row, then can ask guards_intact whether a write strayed
 * past either end of the surface.
 */
#include "tests/video/video_test_fixture.h"

#include <cstring>

#include "frontend/settings.h"
#include "machine/machine.h"
#include "machine/mem.h"

// The sum wraps at 15 before the 1 is added, so results run from 1 to 15: (5, 4) gives 17 % 15 + 1
// = 3.
uint8_t pattern_colour(int x, int y) { return uint8_t((x + 3 * y) % 15 + 1); }

void VideoTest::SetUp() {
    memory_.assign(GUARD_BYTES * 2 + VIDEO_SURFACE_WIDTH * VIDEO_SURFACE_HEIGHT, GUARD_VALUE);
    surface_ = memory_.data() + GUARD_BYTES;
    fill_surface(0);
    std::memset(&vdp, 0, sizeof vdp);
    vdp.height = 192;
    vdp.regs[1] = 0x40;  // display on
    vdp.regs[2] = 0xFF;
    vdp.regs[5] = 0xFF;
    vdp.name_table_base = NAME_BASE;
    vdp.sprite_table_base = SPRITE_BASE;
    machine.console = CONSOLE_SMS;
    cart.crc = 0;
    settings.gg_size_orig = 1;
    settings.no_sprite_limit = 0;
    std::memset(&frame_bitmap, 0, sizeof frame_bitmap);
    frame_bitmap.pixels = surface_;
    frame_bitmap.width = 256;
    frame_bitmap.height = 224;
    frame_bitmap.pitch = VIDEO_SURFACE_WIDTH;
    video_build_tables();
    frame_bitmap.pixels = surface_;  // the reset's four flips come back to it
    end_sprites(0);
}

void VideoTest::set_tile(int tile, const uint8_t colours[64]) {
    for (int y = 0; y < 8; y++) {
        for (int plane = 0; plane < 4; plane++) {
            uint8_t bits = 0;
            // Bit 7 is the leftmost pixel, and each plane takes one bit of the colour: 5 at x = 0
            // sets bit 7 in planes 0 and 2.
            for (int x = 0; x < 8; x++) bits |= uint8_t(((colours[y * 8 + x] >> plane) & 1) << (7 - x));
            vdp.vram[tile * 32 + y * 4 + plane] = bits;
        }
    }
    // A tile joins the list only while its row mask is 0, so setting it twice leaves one entry.
    if (tile_dirty_rows[tile] == 0) tile_dirty_list[tile_dirty_count++] = uint16_t(tile);
    tile_dirty_rows[tile] = 0xFF;
}

void VideoTest::set_solid_tile(int tile, uint8_t colour) {
    uint8_t colours[64];
    std::memset(colours, colour, sizeof colours);
    set_tile(tile, colours);
}

void VideoTest::set_pattern_tile(int tile) {
    uint8_t colours[64];
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) colours[y * 8 + x] = pattern_colour(x, y);
    set_tile(tile, colours);
}

void VideoTest::set_name(int name_row, int column, uint16_t word, int base) {
    int address = base + name_row * 64 + column * 2;
    vdp.vram[address] = uint8_t(word);
    vdp.vram[address + 1] = uint8_t(word >> 8);
}

void VideoTest::fill_names_with_solid_tile(uint8_t colour) {
    set_solid_tile(1, colour);
    for (int name_row = 0; name_row < 32; name_row++)
        for (int column = 0; column < 32; column++) set_name(name_row, column, 1);
}

void VideoTest::set_sprite(int index, int x, int y, int tile) {
    // Y bytes sit together; X and tile alternate from offset 128, so sprite 3 uses 0x3F03, 0x3F86
    // and 0x3F87.
    vdp.vram[SPRITE_BASE + index] = uint8_t(y);
    vdp.vram[SPRITE_BASE + 128 + 2 * index] = uint8_t(x);
    vdp.vram[SPRITE_BASE + 129 + 2 * index] = uint8_t(tile);
}

void VideoTest::end_sprites(int index) { vdp.vram[SPRITE_BASE + index] = 0xD0; }

const uint8_t* VideoTest::draw(int line) {
    video_draw_line(line);
    return row(line);
}

bool VideoTest::guards_intact() const {
    for (int i = 0; i < GUARD_BYTES; i++) {
        if (memory_[i] != GUARD_VALUE || memory_[memory_.size() - 1 - i] != GUARD_VALUE) return false;
    }
    return true;
}

void VideoTest::fill_surface(uint8_t value) {
    std::memset(surface_, value, VIDEO_SURFACE_WIDTH * VIDEO_SURFACE_HEIGHT);
}
