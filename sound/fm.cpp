#include "sound/fm.h"

#include <cstring>

#include "machine/machine.h"
#include "sound/audio.h"
#include "sound/fm_core.h"

FmRegisterFile fm_regs;

const FmCore* fm_cores[3] = {
    nullptr,
#if TOLVERN_HAVE_FM_CORE_A
    &fm_core_a,
#else
    nullptr,
#endif
#if TOLVERN_HAVE_FM_CORE_B
    &fm_core_b,
#else
    nullptr,
#endif
};

// The code of the core whose chip exists, FM_OFF when none does.
static int running_core = FM_OFF;

static const FmCore* core_for(int code) {
    return (code == FM_CORE_A || code == FM_CORE_B) ? fm_cores[code] : nullptr;
}

// The core chosen by audio.fm_core, only while its chip exists.
static const FmCore* active_core() {
    return (running_core != FM_OFF && running_core == audio.fm_core) ? core_for(running_core)
                                                                     : nullptr;
}

void fm_start() {
    fm_stop();
    const FmCore* core = core_for(audio.fm_core);
    if (!core) return;
    if (core->start(audio.fm_clock, audio.sample_rate))
        running_core = audio.fm_core;
    else
        core->stop(); // releases whatever a failed start left behind
}

// Stops the core that actually runs, even when audio.fm_core has since been
// changed for the next game: its chip is never left alive.
void fm_stop() {
    const FmCore* core = core_for(running_core);
    running_core = FM_OFF;
    if (core) core->stop();
}

void fm_reset() {
    if (const FmCore* core = active_core()) core->reset();
}

void fm_render(int16_t* const pair[2], int count) {
    if (count < 1) return;
    if (const FmCore* core = active_core()) core->render(pair, count);
}

void fm_write(int is_data, int value) {
    if (is_data & 1) {
        // Only registers 0x00-0x3F are mirrored; the core still sees the rest.
        if (fm_regs.address_latch < 0x40) fm_regs.regs[fm_regs.address_latch] = (uint8_t)value;
    } else {
        fm_regs.address_latch = (uint8_t)value;
    }
    if (const FmCore* core = active_core()) core->write_port(is_data & 1, value);
}

void fm_write_register(int reg, int value) {
    fm_write(0, reg);
    fm_write(1, value);
}

void fm_regs_save(void* block) {
    std::memcpy(block, &fm_regs, sizeof fm_regs);
}

int fm_regs_size() {
    return (int)sizeof(FmRegisterFile);
}

void* fm_regs_ptr() {
    return &fm_regs;
}

// Rhythm control first, then the user instrument, the F-number low bytes,
// block, F-number high, key and sustain, and last instrument and volume.
static const uint8_t replay_runs[][2] = {
    {0x0E, 0x0E}, {0x00, 0x07}, {0x10, 0x18}, {0x20, 0x28}, {0x30, 0x38},
};

void fm_regs_restore(const void* block) {
    std::memmove(&fm_regs, block, sizeof fm_regs);
    if (!audio.enabled || !machine.fm_setting) return;
    uint8_t latch = fm_regs.address_latch;
    for (const auto& run : replay_runs)
        for (int reg = run[0]; reg <= run[1]; reg++)
            fm_write_register(reg, fm_regs.regs[reg]);
    fm_write(0, latch);
}
