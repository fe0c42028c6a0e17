// The screen while a game runs: the marquee picture on the YUV layer, the
// game picture's placement and scaling per screen mode, and each drawn
// frame's presentation with the frame-rate text and the message.
#pragma once

#include <cstdint>

constexpr char MARQUEE_NONE[] = "marquees/!none.png";
constexpr int FPS_TEXT_BYTES = 16;

extern int fps_display_on;
extern int fps_frame_count;
extern uint32_t fps_last_time;
extern int fps_value;
extern char fps_text[FPS_TEXT_BYTES];

// Once per game, after frame_bitmap is filled: marquee, placement, scale,
// battery icon.
void game_screen_setup();
// After every drawn frame: text, battery indicator, flip, and frame_bitmap
// on the new back buffer.
void present_frame();
// At the end of a game: RGB region 1 opaque, the YUV layer and the cursor off.
void screen_restore_layers();
