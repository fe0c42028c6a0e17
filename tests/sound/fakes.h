// Stand-ins for what the sound units use of the machine and the hardware
// layer, and a recording FM core for the glue's table.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/fm_core.h"

// hw_sound_pause: every value it was called with, in order.
extern std::vector<int> sound_pause_calls;

struct FakeFmCall {
    char kind;      // 's' start, 'x' stop, 'r' reset, 'n' render, 'a' address, 'd' data
    int value;      // start: rate; render: count; port writes: the value
    int16_t* first; // render: the first stream pointer
};

struct FakeFmCore {
    std::vector<FakeFmCall> calls;
    bool start_succeeds = true;
    int16_t render_value = 0; // what render writes into both streams
    int count(char kind) const;
};

// Installs the fake for an FM code in the glue's table, and takes it out again
// (restoring the core that was there) when it goes out of scope.
class FakeCoreSlot {
  public:
    FakeCoreSlot(int code, FakeFmCore& fake);
    ~FakeCoreSlot();

  private:
    int code_;
    const FmCore* saved_;
};

// Starts audio for one game: configuration as the front end sets it.
int start_game(int rate, int fps, int display, int fm_setting, int fm_core);
// Ends the running game's audio and returns the machine record and the sound
// units to the program's start state.
void end_all_audio();
