// Runs the console machine without the handheld: a stand-in for the display
// layer's ring of buffers, the palette and the on-screen message, and a game
// start in the order the front end uses. Tests, the PNG tool and the frame
// benchmark share it.
#pragma once

#include <cstdint>

struct HeadlessGame {
    int gg_size_orig = 1;     // the Game Gear window for a Game Gear image
    int no_sprite_limit = 0;  // 0: the hardware's eight sprites per line
    int pal = 0;              // 1: 313-line display
    int export_region = 1;
    float z80_speed = 1.0f;
    int sample_rate = 44100;
    int fm_chip = 0;          // FM_OFF, FM_CORE_A or FM_CORE_B
    int mapper = -1;          // MAPPER_* forced after loading (as the Codemasters option does); -1 the loader's
};

// The palette as last uploaded, red, green, blue per entry.
extern uint8_t headless_palette[256][3];
// The last on-screen message code set, or 0.
extern int headless_osd_message;

// Loads the image and starts it: 1, or 0 when the loader refuses the image.
int headless_start(const char* path, const HeadlessGame& game = HeadlessGame());
// Runs frames; only the last one is drawn when draw_last_only is set.
void headless_run_frames(int frames, bool draw_last_only = false);
// The surface the renderer draws into (320 x 240, pitch 320).
const uint8_t* headless_surface();
// The surface through the uploaded palette, 320 x 240 x 3 bytes.
void headless_surface_rgb(uint8_t* rgb);
// FNV-1a over the RGB picture.
uint64_t headless_frame_hash();
// Writes the RGB picture as a PNG: true when written.
bool headless_write_png(const char* path);
