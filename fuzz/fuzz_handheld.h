// Games on the virtual handheld, for the harnesses of what the front end
// reads: the handheld brought up as main brings it up, then games started,
// played and ended as main plays them.
#pragma once

#include "frontend/game.h"

// Once per process: headless, without the host's other settings, in a start
// folder of its own, then hw_init as main calls it.
void fuzz_handheld_start();
// The run-wide state as main leaves it before its first game, for the next
// input: no "notweak" in the start folder, the volume, the slot, no message.
void fuzz_front_end_reset();
// rom_path set to the demo cartridge, as main sets it from the command line.
void fuzz_choose_demo();
// game_start for rom_path with the settings as they stand; when it starts,
// `frames` frames as one burst runs them (fewer when a poll ends the game),
// then game_end. The result of game_start.
GameStart fuzz_play(int frames);
