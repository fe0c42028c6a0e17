// A renderer on a blank VDP, drawing into a guarded 320 x 240 surface with
// the picture's first pixel at the surface's corner.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/vdp.h"
#include "machine/video.h"

constexpr int GUARD_BYTES = 4096;
constexpr uint8_t GUARD_VALUE = 0xEE;
constexpr int NAME_BASE = 0x3800;    // register 2 = 0xFF in 192-line mode
constexpr int SPRITE_BASE = 0x3F00;  // register 5 = 0xFF

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Tile t from 64 colours, rows top to bottom, marked dirty as the VDP would.
    void set_tile(int tile, const uint8_t colours[64]);
    // A tile of one colour.
    void set_solid_tile(int tile, uint8_t colour);
    // Tile t with pixel (x, y) = pattern_colour (x, y), never 0.
    void set_pattern_tile(int tile);
    void set_name(int row, int column, uint16_t word, int base = NAME_BASE);
    // Every entry of the 32 name rows: tile 1 of one colour.
    void fill_names_with_solid_tile(uint8_t colour);
    void set_sprite(int index, int x, int y, int tile);
    void end_sprites(int index);

    // Draws the line and returns the surface row it went to.
    const uint8_t* draw(int line);
    const uint8_t* row(int line) const { return surface_ + line * VIDEO_SURFACE_WIDTH; }
    bool guards_intact() const;
    void fill_surface(uint8_t value);

    std::vector<uint8_t> memory_;
    uint8_t* surface_ = nullptr;
};

uint8_t pattern_colour(int x, int y);
