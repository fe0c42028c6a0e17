// Games on the console machine alone (tests/tools/headless_machine.h), for
// the harnesses of the files the machine reads.
#pragma once

// Frames as the game loop runs them: each frame's sound mixed into stereo,
// only the last one drawn.
void fuzz_machine_frames(int frames);
// The end of a game as the front end makes it: battery RAM written, then the
// machine stopped. The battery file goes again, so that every input starts
// without one.
void fuzz_machine_end();

// The demo cartridge started as one of these games: 0 a Master System, 1 a
// Game Gear (a copy named ".gg" in the current folder), 2 and 3 a Master
// System with FM core A or B. False when it does not load.
constexpr int FUZZ_DEMO_GAMES = 4;
bool fuzz_start_demo(int game);
// Frames after which the demo is past its start-up.
constexpr int FUZZ_DEMO_START_FRAMES = 60;
