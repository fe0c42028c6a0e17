// The renderer against the one it replaced, kept here as the reference: a
// long random script of register, stereo and set-up writes, resets, restored
// states and render calls of every length, at many sample rates, must give
// the same samples and leave the same context after every call.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "sound/psg.h"

namespace {

const int16_t reference_volume_tables[2][16] = {
    {892, 892, 892, 760, 623, 497, 404, 323, 257, 198, 159, 123, 96, 75, 60, 0},
    {892, 774, 669, 575, 492, 417, 351, 292, 239, 192, 150, 113, 80, 50, 24, 0},
};

// The renderer as it was: every step of every sample, on a context of its own.
void reference_render(PsgChip& chip, int16_t* const pair[2], int count) {
    if (count < 1) return;
    PsgChip c = chip;
    const int16_t* amp = reference_volume_tables[c.volume_table];
    int16_t* left = pair[0];
    int16_t* right = pair[1];

    for (int i = 0; i < count; i++) {
        for (int j = 0; j < 3; j++) {
            int v = amp[c.regs[2 * j + 1]] * ((c.channel_mask >> j) & 1);
            if (c.intermediate_pos[j] == PSG_NO_EDGE)
                c.output[j] = (int16_t)(c.polarity[j] * v);
            else
                c.output[j] = (int16_t)((v * c.intermediate_pos[j]) / 65536);
        }
        c.output[3] = (int16_t)((c.noise_shift & 1) * amp[c.regs[7]] * ((c.channel_mask >> 3) & 1));
        if (c.noise_boost) c.output[3] = (int16_t)(c.output[3] * 2);

        int l = 0, r = 0;
        for (int j = 0; j < 4; j++) {
            l += c.output[j] * ((c.stereo >> (j + 4)) & 1);
            r += c.output[j] * ((c.stereo >> j) & 1);
        }
        left[i] = (int16_t)l;
        right[i] = (int16_t)r;

        // Whole PSG clocks of this sample; the fraction carries over.
        float t = c.clock_frac + c.clocks_per_sample;
        int n = (int)t;
        c.clocks_this_sample = n;
        c.clock_frac = t - (float)n;

        for (int j = 0; j < 3; j++)
            c.counters[j] = (int16_t)(c.counters[j] - n);
        if (c.noise_period == 128)
            c.counters[3] = c.counters[2];
        else
            c.counters[3] = (int16_t)(c.counters[3] - n);

        // a and b weigh the part of the sample before and after the edge.
        float a = (float)n - c.clock_frac;
        float b = (float)n + c.clock_frac;
        for (int j = 0; j < 3; j++) {
            if (c.counters[j] > 0) {
                c.intermediate_pos[j] = PSG_NO_EDGE;
                continue;
            }
            int period = c.regs[2 * j];
            if (period <= 6) {
                // Too high to toggle: the channel holds a constant positive level.
                c.polarity[j] = 1;
                c.intermediate_pos[j] = PSG_NO_EDGE;
            } else {
                float reciprocal = 1.0f / b;
                c.intermediate_pos[j] = (int)((a + (float)(2 * c.counters[j])) *
                                              (float)c.polarity[j] * reciprocal * 65536.0f);
                c.polarity[j] = (int8_t)-c.polarity[j];
            }
            c.counters[j] = (int16_t)(c.counters[j] + period * (n / period + 1));
        }

        if (c.counters[3] <= 0) {
            c.polarity[3] = (int8_t)-c.polarity[3];
            // Following tone 2, the counter is overwritten at the next sample.
            if (c.noise_period != 128)
                c.counters[3] =
                    (int16_t)(c.counters[3] + c.noise_period * (n / c.noise_period + 1));
            // The shift register steps on every second expiry.
            if (c.polarity[3] == 1) {
                int input = (c.regs[6] & 4)
                                ? std::popcount((unsigned)(c.noise_shift & c.noise_feedback)) & 1
                                : c.noise_shift & 1;
                c.noise_shift = (uint16_t)((input << 15) | (c.noise_shift >> 1));
            }
        }
    }
    chip = c;
}

// One step of the script, on the live chip: a write of some kind, or nothing.
void random_change(std::mt19937& random) {
    auto below = [&](unsigned n) { return static_cast<int>(random() % n); };
    const int kind = below(1000);
    if (kind < 400) {
        psg_write(0, below(256));
    } else if (kind < 480) {
        // A tone period near the top of the range: 1 to 12, some too high to toggle.
        const int channel = below(3), period = 1 + below(12);
        psg_write(0, 0x80 | channel << 5 | (period & 15));
        psg_write(0, period >> 4);
    } else if (kind < 520) {
        psg_set_stereo(0, below(256));
    } else if (kind < 530) {
        psg_configure(0, below(16), below(2), below(2), 1 + below(0xFFFF));
    } else if (kind < 535) {
        psg_reset(0);
    } else if (kind < 545) {
        // A state as a save could hold it: any fraction, counters anywhere in range.
        PsgChip block = psg_chip;
        block.clock_frac = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        for (int j = 0; j < 4; j++)
            block.counters[j] = static_cast<int16_t>(below(1100) - (j == 3 ? 100 : 0));
        if (psg_context_valid(&block)) psg_restore(0, &block);
    }
}

TEST(PsgReference, RandomScriptGivesTheSameSamplesAndContext) {
    std::mt19937 random(103);
    // 14,500 and 30,000 Hz have a clock step just below a power of two, where
    // the clock's sums round.
    std::vector<int> rates = {8000, 11025, 14500, 22050, 30000, 32000, 44100, 48000};
    for (int k = 0; k < 6; k++)
        rates.push_back(8000 + static_cast<int>(random() % 40001));
    for (int rate : rates) {
        SCOPED_TRACE(rate);
        psg_init(0, random() % 4 == 0 ? 3546893 : 3579545, rate);
        PsgChip reference = psg_chip;
        int16_t left[800], right[800], reference_left[800], reference_right[800];
        int16_t* pair[2] = {left, right};
        int16_t* reference_pair[2] = {reference_left, reference_right};
        for (int step = 0; step < 40000; step++) {
            random_change(random);
            reference = psg_chip;
            const int count = random() % 50 == 0 ? 735 : static_cast<int>(random() % 21);
            psg_render(0, pair, count);
            reference_render(reference, reference_pair, count);
            ASSERT_EQ(0, std::memcmp(left, reference_left, sizeof(int16_t) * count))
                << "step " << step;
            ASSERT_EQ(0, std::memcmp(right, reference_right, sizeof(int16_t) * count))
                << "step " << step;
            ASSERT_EQ(0, std::memcmp(&psg_chip, &reference, sizeof reference)) << "step " << step;
        }
    }
}

} // namespace
