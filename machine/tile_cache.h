// Decoded tiles in all four flip orientations, refreshed from VRAM only for
// the rows the VDP marked dirty.
#pragma once

#include <cstdint>

#include "machine/video.h"

constexpr int TILE_BYTES = 64;  // 8 x 8 pixels, one 4-bit colour per byte
constexpr int TILE_QUARTER_BYTES = VIDEO_TILE_COUNT * TILE_BYTES;

// Quarter 0 as stored, 1 flipped horizontally, 2 vertically, 3 both ways; a
// name-table word w selects its block at (w & 0x7FF) * TILE_BYTES.
alignas(8) extern uint8_t tile_cache[4 * TILE_QUARTER_BYTES];

// For lo | hi << 8: the 4-bit slot of pixel x (x = 0 leftmost) holds bit 7 - x
// of hi as bit 3 and of lo as bit 2.
extern uint32_t planar_lut[65536];

void tile_cache_build_tables();
// Empties the cache and forgets every dirty mark.
void tile_cache_clear();
// Decodes every marked row from `vram` and clears the marks.
void tile_cache_refresh(const uint8_t* vram);
