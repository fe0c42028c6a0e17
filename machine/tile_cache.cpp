/*
 * Expands the four-plane tile patterns of VRAM into one byte per pixel, stored in four
 * orientations. Refreshing walks the dirty list, decodes the marked rows through the lookup table
 * and then drops the marks. The table has to be built first, since with a zeroed table each pixel
 * decodes to 0.
 */
#include "machine/tile_cache.h"

#include <cstring>

uint8_t tile_dirty_rows[VIDEO_TILE_COUNT];
uint16_t tile_dirty_list[VIDEO_TILE_COUNT];
uint16_t tile_dirty_count;

alignas(8) uint8_t tile_cache[4 * TILE_QUARTER_BYTES];
uint32_t planar_lut[65536];

void tile_cache_build_tables() {
    for (int index = 0; index < 65536; index++) {
        uint32_t lo = index & 0xFF, hi = index >> 8, slots = 0;
        for (int x = 0; x < 8; x++) {
            uint32_t bit = 7 - x;
            // Index 0x0180 has lo 0x80 and hi 0x01: pixel 0 gets 4, pixel 7 gets 8, giving
            // 0x80000004.
            slots |= ((hi >> bit & 1) << 3 | (lo >> bit & 1) << 2) << (4 * x);
        }
        planar_lut[index] = slots;
    }
}

void tile_cache_clear() {
    std::memset(tile_dirty_rows, 0, sizeof tile_dirty_rows);
    std::memset(tile_dirty_list, 0, sizeof tile_dirty_list);
    tile_dirty_count = 0;
    std::memset(tile_cache, 0, sizeof tile_cache);
}

static void tile_decode_row(const uint8_t* vram, int tile, int row) {
    const uint8_t* planes = vram + tile * 32 + row * 4;
    // Table slots use only bits 2 and 3, so shifting planes 0 and 1 down by two fills bits 0 and 1
    // without spilling into a neighbouring pixel.
    uint32_t slots = planar_lut[planes[2] | planes[3] << 8] | (planar_lut[planes[0] | planes[1] << 8] >> 2);
    uint8_t* normal = tile_cache + tile * TILE_BYTES + row * 8;
    uint8_t* flipped_v = tile_cache + 2 * TILE_QUARTER_BYTES + tile * TILE_BYTES + (7 - row) * 8;
    for (int x = 0; x < 8; x++) {
        uint8_t colour = (slots >> (4 * x)) & 0x0F;
        normal[x] = colour;
        normal[TILE_QUARTER_BYTES + 7 - x] = colour;
        flipped_v[x] = colour;
        flipped_v[TILE_QUARTER_BYTES + 7 - x] = colour;
    }
}

void tile_cache_refresh(const uint8_t* vram) {
    // The count and the list come from the VDP or from a state load; neither
    // may lead outside the 512 tiles.
    int count = tile_dirty_count < VIDEO_TILE_COUNT ? tile_dirty_count : VIDEO_TILE_COUNT;
    for (int i = 0; i < count; i++) {
        int tile = tile_dirty_list[i] & (VIDEO_TILE_COUNT - 1);
        tile_dirty_list[i] = 0;
        uint8_t rows = tile_dirty_rows[tile];
        // Stops after the highest marked row: 0x05 decodes rows 0 and 2.
        for (int row = 0; rows; row++, rows >>= 1) {
            if (rows & 1) tile_decode_row(vram, tile, row);
        }
        // A tile listed twice finds no rows left the second time.
        tile_dirty_rows[tile] = 0;
    }
    tile_dirty_count = 0;
}
