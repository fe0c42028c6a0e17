// The renderer's frame: palette conversion, reset and the active area, and the
// per-line driver that refreshes the tile cache, runs the line routines and
// copies the line into the output surface.
#include "machine/video.h"

#include <algorithm>
#include <cstring>

#include "frontend/settings.h"
#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/render.h"
#include "machine/tile_cache.h"
#include "machine/vdp.h"

FrameBitmap frame_bitmap;

alignas(16) uint8_t line_buffer[LINE_PIXELS + 2];
uint8_t* const line_buffer_ptr = line_buffer;

int first_active_line;
int last_active_line;
int first_tile_column;
int last_tile_column;
void (*bg_line_renderer)(int line) = video_draw_background;
void (*sprite_line_renderer)(int line) = video_draw_sprites;

const uint32_t tall_gg_crc = 0xdbe8895c;
const uint32_t tall_screen_crcs[TALL_SCREEN_CRC_COUNT] = {
    0x8813514b, 0xaa140c9c, 0x29822980, 0xb9664ae1, 0xc888222b, 0xa577ce46,
    0x58fa27c6, 0xd8eeed93, 0xf85446b0, 0x3648e5e4, 0x54ba742a, 0x07c5b540,
};

bool video_is_tall_screen(uint32_t crc) {
    return std::find(tall_screen_crcs, tall_screen_crcs + TALL_SCREEN_CRC_COUNT, crc) !=
           tall_screen_crcs + TALL_SCREEN_CRC_COUNT;
}

// Colour components to 8 bits: 2 bits on the Master System, 4 on the Game Gear.
static const uint8_t ms_color_expand[4] = {0x00, 0x55, 0xAA, 0xFF};
static uint8_t gg_color_expand[16];

constexpr int GG_WINDOW_FIRST_PIXEL = 48;
constexpr int GG_WINDOW_PIXELS = 160;
constexpr int SURFACE_BYTES = VIDEO_SURFACE_WIDTH * VIDEO_SURFACE_HEIGHT;
constexpr int SURFACE_RING = 4;  // the RGB layer's buffers

void video_build_tables() {
    tile_cache_build_tables();
    render_build_priority_table();
    for (int v = 0; v < 16; v++) gg_color_expand[v] = uint8_t(v | v << 4);
    video_reset();
}

void video_update_palette_entry(int n) {
    n &= 0x1F;
    int red, green, blue;
    if (machine.console & CONSOLE_GG_BIT) {
        uint8_t low = vdp.cram[2 * n], high = vdp.cram[2 * n + 1];
        red = gg_color_expand[low & 15];
        green = gg_color_expand[low >> 4];
        blue = gg_color_expand[high & 15];
    } else {
        uint8_t c = vdp.cram[n];
        red = ms_color_expand[c & 3];
        green = ms_color_expand[(c >> 2) & 3];
        blue = ms_color_expand[(c >> 4) & 3];
    }
    // The line buffer's extra bits (priority, sprite drawn) reach the screen
    // unconverted, so each colour sits at all four of its aliases.
    for (int alias = 0; alias < 0x80; alias += 0x20) hw_palette_set(red, green, blue, n | alias);
    hw_palette_upload();
}

static void video_choose_active_area() {
    bool window = frame_bitmap.gg_window == 1;
    bg_line_renderer = video_draw_background;
    sprite_line_renderer = video_draw_sprites;
    first_tile_column = 6;
    last_tile_column = 26;
    if (cart.crc == tall_gg_crc && settings.gg_size_orig != 0) {
        first_active_line = 24;
        last_active_line = 184;
        if (window) bg_line_renderer = video_draw_background_window;
    } else if (cart.crc == tall_gg_crc) {
        first_active_line = 0;
        last_active_line = 208;
    } else if (window) {
        first_active_line = 24;
        last_active_line = 168;
        bg_line_renderer = video_draw_background_window;
    } else if (video_is_tall_screen(cart.crc)) {
        first_active_line = 0;
        last_active_line = 224;
    } else {
        first_active_line = 0;
        last_active_line = 192;
    }
}

void video_reset() {
    hw_palette_set(0, 0, 0, VIDEO_BLANK_INDEX);
    hw_palette_set(0, 0, 0, VIDEO_TEXT_BACK_INDEX);
    hw_palette_set(255, 255, 255, VIDEO_TEXT_FORE_INDEX);
    hw_palette_upload();
    // Clearing and flipping each buffer of the ring once brings the ring back to
    // the buffer it started from, so frame_bitmap.pixels stays valid.
    for (int i = 0; i < SURFACE_RING; i++) {
        if (hw_rgb_layer.current) std::memset(hw_rgb_layer.current, VIDEO_BLANK_INDEX, SURFACE_BYTES);
        hw_flip(0);
    }
    for (int n = 0; n < 32; n++) video_update_palette_entry(n);
    tile_cache_clear();
    std::memset(line_buffer, 0, sizeof line_buffer);
    video_choose_active_area();
}

// Copies eight words at a time (load and store multiple) when both ends are
// word aligned and the length allows it, as every layout the front end sets
// does; any other copy is left to the library.
static void copy_pixels(uint8_t* dst, const uint8_t* src, int count) {
    if (((reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(src)) & 3) != 0 || count % 32 != 0) {
        std::memcpy(dst, src, size_t(count));
        return;
    }
    for (int i = 0; i < count; i += 32)
        std::memcpy(__builtin_assume_aligned(dst + i, 4), __builtin_assume_aligned(src + i, 4), 32);
}

// Copies the line into the surface, clipped to the row, the pitch and the
// 320 x 240 buffer whatever offsets the front end chose.
static void video_copy_line(int line) {
    uint8_t* pixels = frame_bitmap.pixels;
    int64_t pitch = frame_bitmap.pitch;
    if (!pixels || pitch <= 0) return;
    const uint8_t* src = line_buffer;
    int64_t count = LINE_PIXELS;
    if (frame_bitmap.gg_window == 1) {
        src += GG_WINDOW_FIRST_PIXEL;
        count = GG_WINDOW_PIXELS;
    }
    // The row must lie wholly inside the buffer: a product, where the number
    // of rows that fit would be a quotient, which the handheld's processor
    // computes in a library routine.
    int64_t row = int64_t(line) + frame_bitmap.y_offset;
    if (row < 0 || row >= VIDEO_SURFACE_HEIGHT || (row + 1) * pitch > SURFACE_BYTES) return;
    int64_t column = frame_bitmap.x_offset;
    int64_t row_width = std::min<int64_t>(pitch, VIDEO_SURFACE_WIDTH);
    int64_t first = std::max<int64_t>(0, -column);
    int64_t end = std::min<int64_t>(count, row_width - column);
    if (first >= end) return;
    copy_pixels(pixels + row * pitch + column + first, src + first, int(end - first));
}

void video_draw_line(int line) {
    if (line < first_active_line || line >= last_active_line) return;
    if (tile_dirty_count != 0) tile_cache_refresh(vdp.vram);
    if (vdp.regs[1] & 0x40) {
        bg_line_renderer(line);
        sprite_line_renderer(line);
        if (vdp.regs[0] & 0x20) std::memset(line_buffer, VIDEO_BLANK_INDEX, 8);
    } else {
        int width = std::clamp(frame_bitmap.width, 0, LINE_PIXELS);
        std::memset(line_buffer, (vdp.regs[7] & 0x0F) | 0x10, size_t(width));
    }
    video_copy_line(line);
}

void video_stop() {}
