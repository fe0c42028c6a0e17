// Games and menus on the virtual handheld, for the harnesses of what the
// front end reads: the handheld brought up as main brings it up, then games
// started, played and ended as main plays them.
#pragma once

#include "frontend/game.h"

struct HwPlatform;

// Once per process: headless, without the host's other settings, in a start
// folder of its own, then hw_init as main calls it, on the virtual handheld
// or on a table a harness built from it to stand in for one device.
void fuzz_handheld_start(const HwPlatform* platform = nullptr);
// The run-wide state as main leaves it before its first game, for the next
// input: no "notweak" in the start folder, the volume, the slot, no message.
void fuzz_front_end_reset();
// rom_path set to the demo cartridge, as main sets it from the command line.
void fuzz_choose_demo();
// `frames` frames of the running game as one burst runs them, the last one
// drawn, not paced by the sound thread (its pacing is not what is fuzzed);
// fewer when a poll ends the game.
void fuzz_frames(int frames);
// game_start for rom_path with the settings as they stand; when it starts,
// fuzz_frames, then game_end. The result of game_start.
GameStart fuzz_play(int frames);
