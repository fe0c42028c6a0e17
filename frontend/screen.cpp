/*
 * Decides where a running game's picture, marquee and text lie on the 320 x 240 screen, and
 * presents each drawn frame. A snapshot of console, cartridge and settings is matched against
 * ordered tables, whose first matching row gives the black rectangle, the scale or the text
 * position. game_screen_setup applies the placement once frame_bitmap.gg_window is known;
 * present_frame then draws the overlays, flips and hands the new back buffer to frame_bitmap. The
 * tables and the offsets in game_screen_setup describe the same geometry and have to change
 * together.
 */
#include "frontend/screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/battery.h"
#include "frontend/osd.h"
#include "frontend/picture.h"
#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "handheld/hw_cursor.h"
#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"
#include "handheld/hw_text.h"
#include "handheld/hw_timer.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/video.h"

int fps_display_on;
int fps_frame_count;
uint32_t fps_last_time;
int fps_value;
char fps_text[FPS_TEXT_BYTES];

// What the placement depends on, read from the game and its settings.
struct ScreenCase {
    bool gg;        // a Game Gear console
    bool tall_gg;   // the Game Gear game drawn below its window
    bool tall;      // a 224-line Master System game
    int gw;         // frame_bitmap.gg_window
    int orig;       // settings.gg_size_orig
    int expand;     // settings.gg_expand
    int full;       // settings.fullscreen
};

// Read afresh by both callers rather than kept, so the text position follows a setting changed
// during a game.
static ScreenCase screen_case() {
    return {(machine.console & CONSOLE_GG_BIT) != 0, cart.crc == tall_gg_crc, video_is_tall_screen(cart.crc),
            frame_bitmap.gg_window, settings.gg_size_orig, settings.gg_expand, settings.fullscreen};
}

struct Size {
    int w, h;
};
struct Rect {
    int x0, x1, y0, y1;  // inclusive
};
struct Point {
    int x, y;
};

// Where the marquee is blacked out so that the game's transparent black shows
// black; the first matching row wins.
struct MarqueeRow {
    bool (*match)(const ScreenCase&);
    Rect rect;
};
// Both ends count, so {80, 239, 48, 191} clears 160 x 144 pixels. With expand the window grows by
// 320/240: 160 columns become 213, here 54 to 266. The tall_gg rows stand first because the plain
// gg rows would match such a game too.
static const MarqueeRow marquee_rows[] = {
    {[](const ScreenCase& s) { return s.tall_gg && s.orig == 1 && s.expand == 1; }, {54, 266, 13, 227}},
    {[](const ScreenCase& s) { return s.tall_gg && s.orig == 1 && s.expand == 0; }, {80, 239, 39, 200}},
    {[](const ScreenCase& s) { return s.tall_gg && s.orig == 0; }, {32, 287, 15, 224}},
    {[](const ScreenCase& s) { return s.gg && s.orig == 1 && s.expand == 1; }, {54, 266, 24, 215}},
    {[](const ScreenCase& s) { return s.gg && s.orig == 1 && s.expand == 0; }, {80, 239, 48, 191}},
    {[](const ScreenCase& s) { return s.gg && s.orig == 0; }, {32, 287, 24, 215}},
    {[](const ScreenCase& s) { return s.tall; }, {32, 287, 8, 231}},
    {[](const ScreenCase&) { return true; }, {32, 287, 24, 215}},
};

// The picture's scale in "FULL" mode.
struct FullScaleRow {
    bool (*match)(const ScreenCase&);
    Size size;
};
// The tall_gg rows must precede the general ones: with the window on, the plain gw row would give
// 144 lines instead of 161.
static const FullScaleRow full_scale_rows[] = {
    {[](const ScreenCase& s) { return s.tall_gg && s.gw != 0; }, {192, 161}},
    {[](const ScreenCase& s) { return s.tall_gg && s.orig == 1; }, {256, 192}},
    {[](const ScreenCase& s) { return s.tall_gg && s.orig == 0; }, {256, 209}},
    {[](const ScreenCase& s) { return s.gw != 0; }, {192, 144}},
    {[](const ScreenCase& s) { return s.tall; }, {256, 225}},
    {[](const ScreenCase&) { return true; }, {256, 192}},
};

// Where text goes over the picture: with the Game Gear window and without.
struct TextRow {
    bool (*match)(const ScreenCase&);
    Point window, whole;
};
// Window points lie 24 lines below the y offset set in game_screen_setup: expanded, -6 + 24 gives
// 18, or -14 + 24 gives 10 for the tall game.
static const TextRow text_rows[] = {
    {[](const ScreenCase& s) { return s.full == 1 && s.gg && s.orig == 1; }, {16, 0}, {16, 0}},
    {[](const ScreenCase& s) { return s.full == 1; }, {0, 0}, {0, 0}},
    {[](const ScreenCase& s) { return s.tall_gg && s.orig == 1 && s.expand == 1; }, {40, 10}, {32, 24}},
    {[](const ScreenCase& s) { return s.tall_gg; }, {80, 40}, {32, 16}},
    {[](const ScreenCase& s) { return s.expand == 1 && s.gg; }, {40, 18}, {32, 24}},
    {[](const ScreenCase& s) { return s.tall; }, {80, 48}, {32, 8}},
    {[](const ScreenCase&) { return true; }, {80, 48}, {32, 24}},
};

template <typename Row, size_t N>
static const Row& first_match(const Row (&rows)[N], const ScreenCase& s) {
    for (const Row& row : rows)
        if (row.match(s)) return row;
    // Each table ends in a row that matches everything, so the loop always returns; a table
    // without one would silently yield its last row here.
    return rows[N - 1];
}

static bool marquee_wanted(const ScreenCase& s) {
    return s.full == 0 && std::strcmp(settings.marquee_path, MARQUEE_NONE) != 0;
}

// The marquee only when a whole 320 x 240 picture could be read; otherwise
// the layers stay as they are without one.
static void marquee_show(const ScreenCase& s) {
    ImageRect picture{};
    if (png_load_image_of_size(settings.marquee_path, &picture, 32, 1, HW_SCREEN_WIDTH, HW_SCREEN_HEIGHT) == 1) return;
    // The memcpy below takes exactly 320 x 240 words, so a smaller picture would be read past its
    // end and a wider one would come out sheared.
    if (picture.width != HW_SCREEN_WIDTH || picture.height != HW_SCREEN_HEIGHT || picture.pixels == nullptr) {
        std::printf(" Marquee %s is %d x %d, not 320 x 240; not shown\n", settings.marquee_path, picture.width,
                    picture.height);
        std::free(picture.pixels);
        return;
    }
    hw_rgb_color_key(0, 0, 0);
    hw_rgb_regions(16, -1, -1, -1, 319, 239);
    hw_yuv_regions(0, -1, -1, -1, 319, 239);
    hw_yuv_scale(0, 320, 240);
    // Picture and black area both go into the back buffer before the flip, so the marquee first
    // appears with the game's area already black.
    uint32_t* back = hw_yuv_layers[0].ptr_b;
    std::memcpy(back, picture.pixels, HW_SCREEN_WIDTH * HW_SCREEN_HEIGHT * sizeof(uint32_t));
    std::free(picture.pixels);
    const uint32_t black = rgb_to_yuv(0, 0, 0);
    const Rect r = first_match(marquee_rows, s).rect;
    for (int y = r.y0; y <= r.y1; y++)
        for (int x = r.x0; x <= r.x1; x++) back[y * HW_SCREEN_WIDTH + x] = black;
    hw_yuv_flip(0);
}

static void place_picture(int x, int y, Size scale) {
    frame_bitmap.x_offset = x;
    frame_bitmap.y_offset = y;
    hw_rgb_scale(scale.w, scale.h);
}

void game_screen_setup() {
    const ScreenCase s = screen_case();
    if (marquee_wanted(s)) marquee_show(s);
    if (s.full == 1) {
        // With the window on, 16 centres its 160 columns in the 192 of the scale, and -24 moves
        // the lines above it off the screen.
        place_picture(s.gw ? 16 : 0, s.gw ? -24 : 0, first_match(full_scale_rows, s).size);
    } else {
        // Centres the picture: (240 - 192) / 2 is 24 and (240 - 224) / 2 is 8; across, (320 - 256)
        // / 2 is 32 and (320 - 160) / 2 is 80.
        const int y = s.tall_gg ? 16 : s.tall ? (s.gw ? 24 : 8) : 24;
        place_picture(s.gw ? 80 : 32, y, {320, 240});
    }
    battery_icon_setup();
    // Replaces the placement made above for an enlarged Game Gear window, so it has to come after
    // it.
    if (s.full == 0 && s.expand == 1 && s.orig == 1 && s.gg) place_picture(40, s.tall_gg ? -14 : -6, {240, 180});
    battery_icon_setup();
}

void present_frame() {
    if (fps_display_on || osd_message.frames_left || osd_message.code) {
        const ScreenCase s = screen_case();
        const TextRow& row = first_match(text_rows, s);
        const Point at = s.gw ? row.window : row.whole;
        if (fps_display_on) {
            const uint32_t now = hw_ticks_ms();
            // The unsigned difference stays right when the millisecond counter wraps. The value
            // shown is the number of frames counted since the last update, refreshed at most once
            // a second.
            if (now - fps_last_time >= 1000) {
                fps_value = fps_frame_count;
                fps_last_time = now;
                fps_frame_count = 0;
            }
            std::snprintf(fps_text, sizeof fps_text, "%d FPS", fps_value);
            hw_printf(nullptr, at.x, at.y, "%s", fps_text);
        }
        if (osd_message.frames_left || osd_message.code) osd_message_draw(at.x, at.y);
        fps_frame_count++;
    }
    battery_indicator_frame();
    hw_flip(0);
    // The flip changes the current buffer, so the pointer is fetched again; with the old one the
    // next frame would be drawn into the buffer on display.
    frame_bitmap.pixels = hw_rgb_layer.current;
}

void screen_restore_layers() {
    hw_rgb_regions(17, -1, -1, -1, 319, 239);
    hw_yuv_regions(-1, -1, -1, -1, 319, 239);
    hw_cursor_show(0);
}
