// What the renderer's line routines share: the line buffer, the active area
// that video_reset chooses and the sprite merge table.
#pragma once

#include <cstdint>

// One byte per pixel: bits 0-3 colour, bit 4 sprite palette, bit 5 background
// priority, bit 6 a sprite was drawn here; VIDEO_BLANK_INDEX for the blanked
// left column. Two spare bytes after the 256 pixels.
constexpr int LINE_PIXELS = 256;
alignas(16) extern uint8_t line_buffer[LINE_PIXELS + 2];
extern uint8_t* const line_buffer_ptr;

extern int first_active_line;  // first drawn scanline
extern int last_active_line;   // one past the last
extern int first_tile_column;  // the window routine's columns, inclusive
extern int last_tile_column;
extern void (*bg_line_renderer)(int line);
extern void (*sprite_line_renderer)(int line);

// Merged pixel for [line-buffer byte << 8 | sprite colour].
extern uint8_t priority_lut[65536];
void render_build_priority_table();

// Name-word bits 11-12 (palette, priority) spread over four pixels.
extern const uint32_t tile_attr_masks[4];
