/*
 * Stands in for what surrounds the audio code under test: it defines the machine state, logs pause
 * calls and supplies FM cores that record their calls. A FakeCoreSlot keeps a fake's function
 * table in fm_cores for its own lifetime, and calls through that table land in the fake's list.
 * start_game fills in the settings and runs audio_init; end_all_audio zeroes the state they leave
 * behind.
 */
#include "tests/sound/fakes.h"

#include <cstdlib>
#include <cstring>

#include "machine/machine.h"
#include "sound/audio.h"
#include "sound/fm.h"
#include "sound/psg.h"

MachineState machine;
std::vector<int> sound_pause_calls;

void hw_sound_pause(int paused) {
    sound_pause_calls.push_back(paused);
}

int FakeFmCore::count(char kind) const {
    int n = 0;
    for (const FakeFmCall& call : calls)
        n += call.kind == kind;
    return n;
}

// The table has room for one fake per FM code; each call goes to its own.
static FakeFmCore* fakes[3];

template <int Code> struct FakeEntry {
    static bool start(int, int rate) {
        fakes[Code]->calls.push_back({'s', rate, nullptr});
        return fakes[Code]->start_succeeds;
    }
    static void stop() { fakes[Code]->calls.push_back({'x', 0, nullptr}); }
    static void reset() { fakes[Code]->calls.push_back({'r', 0, nullptr}); }
    static void render(int16_t* const pair[2], int count) {
        // Only the first stream's pointer is logged, enough for a test to check that successive
        // renders are contiguous.
        fakes[Code]->calls.push_back({'n', count, pair[0]});
        for (int i = 0; i < count; i++)
            pair[0][i] = pair[1][i] = fakes[Code]->render_value;
    }
    static void write_port(int is_data, int value) {
        fakes[Code]->calls.push_back({is_data ? 'd' : 'a', value, nullptr});
    }
    static constexpr FmCore table = {start, stop, reset, render, write_port};
};

static const FmCore* fake_tables[3] = {nullptr, &FakeEntry<1>::table, &FakeEntry<2>::table};

FakeCoreSlot::FakeCoreSlot(int code, FakeFmCore& fake) : code_(code), saved_(fm_cores[code]) {
    fakes[code] = &fake;
    fm_cores[code] = fake_tables[code];
}

FakeCoreSlot::~FakeCoreSlot() {
    // Must come first: a stop sent during teardown goes through the fake table, which dereferences
    // fakes[code_].
    end_all_audio();
    fm_cores[code_] = saved_;
    fakes[code_] = nullptr;
}

int start_game(int rate, int fps, int display, int fm_setting, int fm_core) {
    audio.sample_rate = rate;
    audio.fps = fps;
    audio.fm_core = fm_core;
    audio.fm_clock = 3579545;
    audio.psg_clock = 3579545;
    machine.display = (uint8_t)display;
    machine.fm_setting = (uint8_t)fm_setting;
    return audio_init();
}

void end_all_audio() {
    audio_shutdown();
    fm_stop();
    for (int16_t* stream : audio.streams)
        std::free(stream); // a test may have cleared enabled
    std::free(audio.line_sample_pos);
    // Zeroing also drops the pointers just freed, so a repeated call does not free them twice.
    std::memset(&audio, 0, sizeof audio);
    std::memset(&machine, 0, sizeof machine);
    std::memset(&fm_regs, 0, sizeof fm_regs);
    std::memset(&psg_chip, 0, sizeof psg_chip);
    sound_pause_calls.clear();
}
