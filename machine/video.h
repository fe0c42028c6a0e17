// Scanline renderer: turns the VDP's memory and registers into 8-bit palette
// indices, one scanline at a time, straight into the display layer's back
// buffer through the output surface `frame_bitmap`.
#pragma once

#include <cstdint>

// The visible rectangle of the emulated picture. The VDP sets it at reset and
// on height changes; `changed` tells the front end to look again.
struct FrameViewport {
    int x, y, w, h;
    int old_x, old_y, old_w, old_h;
    int changed;
};

// The output surface. The front end fills it at game start and points
// `pixels` at the new back buffer after every flip.
struct FrameBitmap {
    uint8_t* pixels;   // 8-bit back buffer, VIDEO_SURFACE_WIDTH x VIDEO_SURFACE_HEIGHT
    int width;         // pixels a blanked line fills: 256
    int height;        // 224; not read
    int pitch;         // bytes per buffer row: 320
    int depth;         // 8; not read
    int granularity;   // 1; not read
    int x_offset;      // buffer column of the first copied pixel
    int y_offset;      // added to the scanline to give the buffer row; may be negative
    int gg_window;     // 1: draw and copy only the Game Gear's 160-pixel window
    float cpu_speed;   // Z80 speed factor, read by machine_init
    FrameViewport viewport;
};

extern FrameBitmap frame_bitmap;

// The back buffer `pixels` points at: one 320 x 240 layer buffer. Nothing is
// written outside it, whatever the offsets, pitch or width say.
constexpr int VIDEO_SURFACE_WIDTH = 320;
constexpr int VIDEO_SURFACE_HEIGHT = 240;

// Palette entries the renderer and the front end's text rely on.
constexpr int VIDEO_BLANK_INDEX = 200;  // left-column blank and cleared buffers: black
constexpr int VIDEO_TEXT_BACK_INDEX = 254;  // black
constexpr int VIDEO_TEXT_FORE_INDEX = 255;  // white

constexpr int VIDEO_TILE_COUNT = 512;

// Tile dirty marks, left by the VDP's data port and by a state load: one bit per
// tile row, the tiles in the order first marked, and their number. The next
// drawn active line decodes the marked rows into the tile cache and clears them.
extern uint8_t tile_dirty_rows[VIDEO_TILE_COUNT];
extern uint16_t tile_dirty_list[VIDEO_TILE_COUNT];
extern uint16_t tile_dirty_count;

// Games drawn with more lines than the usual 192: a Game Gear game whose
// picture runs below the window, and Master System games using 224 lines.
extern const uint32_t tall_gg_crc;
constexpr int TALL_SCREEN_CRC_COUNT = 12;
extern const uint32_t tall_screen_crcs[TALL_SCREEN_CRC_COUNT];
bool video_is_tall_screen(uint32_t crc);

// Builds the decode and merge tables once per game, then video_reset.
void video_build_tables();
// Palette, buffers, tile cache and active area; run by every machine reset.
void video_reset();
// Converts CRAM entry n (0-31) and loads it into the hardware palette at
// n, n | 0x20, n | 0x40 and n | 0x60.
void video_update_palette_entry(int n);
// Draws scanline `line` into frame_bitmap when it is inside the active area.
void video_draw_line(int line);
void video_stop();

// The line routines chosen by video_reset.
void video_draw_background(int line);
void video_draw_background_window(int line);
void video_draw_sprites(int line);
