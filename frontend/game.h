// One game from start to end: the set-up in the order the machine needs it,
// the game loop paced by the sound thread's ring position, and the end.
#pragma once

constexpr int FRAME_BURST_LIMIT = 10;  // frames emulated in one burst at most

enum GameStart {
    GAME_STARTED = 0,
    GAME_NOT_LOADED,   // rom_load refused the image; nothing was changed
    GAME_NO_SOUND,     // the sound could not start at the rate or in the format the device plays;
                       // the game was taken down again
    GAME_NO_CPU,       // the CPU could not be set up; the output was stopped again
};

// Loads rom_path and sets everything up for it.
GameStart game_start();
// The output surface on the RGB back buffer, for the loaded game.
void game_frame_bitmap_setup();
// The loop's own start: running, no frame drawn, reading from slot 0.
void game_loop_start();
// One burst: a frame for every ring slot played since the last look (the
// newest drawn), at most FRAME_BURST_LIMIT, then the read position jumps to
// the write position if still behind. False when the ring had not moved
// (nothing to emulate).
bool game_burst();
// Bursts until a poll asks to leave.
void game_run();
// Battery RAM written, machine stopped, sound paused, layers restored.
void game_end();

// "/dev/mmuhack", loading its module when it cannot be opened: 0 when opened.
int ensure_mmuhack();
// The output part of the set-up again: frame_bitmap, screen, sound device.
// Returns the sample rate the sound device granted.
int game_output_restart();
// Sound paused and layers restored.
void game_output_stop();
