// The tone and noise generator: three square-wave tones and a noise channel,
// each with a 4-bit attenuation, written through one port, plus the Game Gear
// stereo register. Rendered per output sample with band-limited edges.
#pragma once

#include <cstdint>

constexpr int32_t PSG_NO_EDGE = INT32_MIN; // intermediate_pos: no edge in the last sample

// The chip context. Save states store it as these 92 bytes, little-endian.
struct PsgChip {
    int32_t channel_mask;        // bit j: channel j audible (0-2 tones, 3 noise)
    int32_t noise_boost;         // nonzero: noise amplitude doubled
    int32_t volume_table;        // 0 or 1
    float clock_frac;            // fraction of a PSG clock carried to the next sample
    float clocks_per_sample;     // PSG clocks (input clock / 16) per output sample
    int32_t stereo;              // bits 4-7: channels 0-3 left, bits 0-3: right
    int32_t clocks_this_sample;  // whole PSG clocks of the latest sample
    int32_t noise_feedback;      // tap mask of the white-noise feedback
    uint16_t regs[8];            // tone 0, vol 0, tone 1, vol 1, tone 2, vol 2, noise, vol 3
    int32_t latched_register;    // 0-7: where data bytes go
    uint16_t noise_shift;        // noise shift register
    uint16_t noise_period;       // 16, 32, 64, or 128 = follow tone 2
    int16_t counters[4];         // down-counters in PSG clocks
    int8_t polarity[4];          // +1 or -1
    int16_t output[4];           // amplitude of each channel in the latest sample
    int32_t intermediate_pos[4]; // 16.16 average level over an edge's sample, or PSG_NO_EDGE
};
static_assert(sizeof(PsgChip) == 92, "PsgChip is a save-state block");

extern PsgChip psg_chip;

// Every operation takes a chip number; the console has one chip, number 0.
void psg_init(int chip, int clock, int rate);
void psg_reset(int chip);
void psg_stop();
void psg_configure(int chip, int channel_mask, int noise_boost, int volume_table,
                   int noise_feedback);

void psg_write(int chip, int value);
void psg_set_stereo(int chip, int value);

// Writes count samples to pair[0] (left) and pair[1] (right).
void psg_render(int chip, int16_t* const pair[2], int count);

// The context as a save-state block.
void* psg_context(int chip);
int psg_context_size();
void psg_save(int chip, void* block);
// 1 when a 92-byte block holds only values the chip itself produces (periods,
// volumes, latch, noise period, table choice, clock fraction, counters, signs
// and edge levels in range), so rendering it stays inside its tables.
int psg_context_valid(const void* block);
// Copies a valid block over the context; the clock step of the running
// sample rate is kept. A block psg_context_valid refuses changes nothing.
void psg_restore(int chip, const void* block);
