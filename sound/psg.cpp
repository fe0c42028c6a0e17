#include "sound/psg.h"

#include <cstring>

PsgChip psg_chip;

// What init and reset share: registers, latch, noise, counters and edges.
static void reset_channels(PsgChip& c) {
    c.clock_frac = 0.0f;
    c.stereo = 0xFF;
    for (int r = 0; r < 8; r++)
        c.regs[r] = (r & 1) ? 15 : 1;
    c.latched_register = 0;
    c.noise_shift = 0x8000;
    c.noise_period = 16;
    for (int j = 0; j < 4; j++) {
        c.counters[j] = 0;
        c.polarity[j] = 1;
        c.intermediate_pos[j] = PSG_NO_EDGE;
    }
}

void psg_init(int chip, int clock, int rate) {
    if (chip != 0) return;
    psg_chip.channel_mask = 15;
    psg_chip.noise_boost = 1;
    psg_chip.volume_table = 1;
    psg_chip.noise_feedback = 9;
    // The chip divides its input clock by 16; the reciprocal is formed first.
    psg_chip.clocks_per_sample = ((float)clock * 0.0625f) * (1.0f / (float)rate);
    reset_channels(psg_chip);
}

void psg_reset(int chip) {
    if (chip != 0) return;
    reset_channels(psg_chip);
}

void psg_stop() {}

void psg_configure(int chip, int channel_mask, int noise_boost, int volume_table,
                   int noise_feedback) {
    if (chip != 0) return;
    psg_chip.channel_mask = channel_mask;
    psg_chip.noise_boost = noise_boost;
    psg_chip.volume_table = volume_table;
    psg_chip.noise_feedback = noise_feedback;
}

void psg_write(int chip, int value) {
    if (chip != 0) return;
    PsgChip& c = psg_chip;
    int r;
    if (value & 0x80) {
        // Latch byte: register number and the low four bits of its value.
        r = (value >> 4) & 7;
        c.regs[r] = (uint16_t)((c.regs[r] & 0x3F0) | (value & 0x0F));
        c.latched_register = r;
    } else {
        // Data byte: a whole volume or noise value, or a tone's upper six bits.
        r = c.latched_register;
        if ((r & 1) || r > 4)
            c.regs[r] = (uint16_t)(value & 0x0F);
        else
            c.regs[r] = (uint16_t)((c.regs[r] & 0x0F) | ((value & 0x3F) << 4));
    }
    if ((r == 0 || r == 2 || r == 4) && c.regs[r] == 0) c.regs[r] = 1;
    if (r == 6) {
        // Any write to the noise register restarts the shift register.
        c.noise_period = (uint16_t)(16 << (c.regs[6] & 3));
        c.noise_shift = 0x8000;
    }
}

void psg_set_stereo(int chip, int value) {
    if (chip != 0) return;
    psg_chip.stereo = value;
}

void* psg_context(int chip) {
    return chip == 0 ? &psg_chip : nullptr;
}

int psg_context_size() {
    return (int)sizeof(PsgChip);
}

void psg_save(int chip, void* block) {
    if (chip != 0) return;
    std::memcpy(block, &psg_chip, sizeof(PsgChip));
}

int psg_context_valid(const void* block) {
    PsgChip c;
    std::memcpy(&c, block, sizeof c);
    if (c.volume_table != 0 && c.volume_table != 1) return 0;
    if (c.latched_register < 0 || c.latched_register > 7) return 0;
    if (!(c.clock_frac >= 0.0f && c.clock_frac < 1.0f)) return 0; // also refuses NaN
    for (int j = 0; j < 3; j++) {
        int period = c.regs[2 * j];
        if (period < 1 || period > 1023) return 0;
        // A tone counter never rests below 0; from 0 an edge level stays within full scale.
        if (c.counters[j] < 0) return 0;
        int32_t pos = c.intermediate_pos[j];
        if (pos != PSG_NO_EDGE && (pos < -65536 || pos > 65536)) return 0;
    }
    for (int r = 1; r < 8; r += 2)
        if (c.regs[r] > 15) return 0;
    if (c.regs[6] > 15) return 0;
    if (c.noise_period != 16 && c.noise_period != 32 && c.noise_period != 64 &&
        c.noise_period != 128)
        return 0;
    for (int j = 0; j < 4; j++)
        if (c.polarity[j] != 1 && c.polarity[j] != -1) return 0;
    return 1;
}

void psg_restore(int chip, const void* block) {
    if (chip != 0 || !psg_context_valid(block)) return;
    float clocks_per_sample = psg_chip.clocks_per_sample;
    std::memcpy(&psg_chip, block, sizeof(PsgChip));
    psg_chip.clocks_per_sample = clocks_per_sample;
}
