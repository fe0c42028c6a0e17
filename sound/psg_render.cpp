// The PSG's samples. Per output sample the whole PSG clocks it spans are
// taken from the counters at once; a tone counter that expires inside the
// sample gives it an averaged edge level instead of a hard step.
//
// Nothing writes the chip while a call renders, so what its registers give
// (levels, routing, periods) is taken once per call, and the state a call
// changes is worked on in locals that the stores into the streams cannot
// alias. Between events (an expiry, an edge level to use or to drop) a
// sample repeats the last one's output: only the clock and the counters move.
#include <bit>

#include "sound/psg.h"

// Amplitude per attenuation step (0 loudest, 15 silent).
static const int16_t volume_tables[2][16] = {
    {892, 892, 892, 760, 623, 497, 404, 323, 257, 198, 159, 123, 96, 75, 60, 0},
    {892, 774, 669, 575, 492, 417, 351, 292, 239, 192, 150, 113, 80, 50, 24, 0},
};

// The clock in single precision: whole PSG clocks of a sample, the fraction
// carried to the next.
struct FloatClock {
    float frac, step;
    int advance() {
        const float t = frac + step;
        const int n = (int)t;
        frac = t - (float)n;
        return n;
    }
    float fraction() const { return frac; }
};

// The same clock where single precision is exact, as it is at the usual
// rates: the step is a whole number of units (its last bit's value), so is
// the fraction, and a step plus a fraction below one clock stays below the
// step's next power of two. Then every sum is exact and so is its split into
// whole clocks and fraction: counting units in integers gives the very same
// floats without a floating-point operation per sample (the handheld has no
// FPU). Where a sum could round (a step just below a power of two, or a
// fraction from a saved state finer than a unit) the float clock runs.
struct ExactClock {
    uint32_t frac, step; // in units
    int fraction_bits;   // units per clock: 1 << fraction_bits
    int advance() {
        const uint32_t t = frac + step;
        frac = t & ((1u << fraction_bits) - 1);
        return (int)(t >> fraction_bits);
    }
    float fraction() const {
        if (frac == 0) return 0.0f;
        // Exact: frac has fewer than 24 bits; the scale only moves the exponent.
        return std::bit_cast<float>(std::bit_cast<uint32_t>((float)frac) -
                                    ((uint32_t)fraction_bits << 23));
    }
};

// The exact clock for this step and fraction, when there is one.
static bool exact_clock(float step, float frac, ExactClock& clock) {
    const uint32_t step_bits = std::bit_cast<uint32_t>(step);
    const int step_exponent = (int)(step_bits >> 23 & 255) - 127;
    // A step of 1 to 2^23 clocks, positive.
    if (step_bits >> 31 || step_exponent < 0 || step_exponent > 22) return false;
    clock.fraction_bits = 23 - step_exponent;
    clock.step = (step_bits & 0x7FFFFF) | 0x800000;
    // The largest sum, the step plus a fraction just below 1, below 2^24 units.
    if (clock.step + (1u << clock.fraction_bits) > 1u << 24) return false;
    const uint32_t frac_bits = std::bit_cast<uint32_t>(frac);
    if (frac_bits == 0) {
        clock.frac = 0;
        return true;
    }
    // A normal positive fraction below 1 is mantissa * 2^(exponent - 23),
    // that is mantissa >> drop units: the bits dropped must be 0.
    const int frac_exponent = (int)(frac_bits >> 23 & 255) - 127;
    if (frac_bits >> 31 || frac_exponent < -126 || frac_exponent >= 0) return false;
    const uint32_t mantissa = (frac_bits & 0x7FFFFF) | 0x800000;
    const int drop = 23 - frac_exponent - clock.fraction_bits; // at least 1
    if (drop >= 24 || (mantissa & ((1u << drop) - 1)) != 0) return false;
    clock.frac = mantissa >> drop;
    return true;
}

// A tone channel while a call renders.
struct ToneRun {
    int counter;
    int polarity;
    int32_t edge; // intermediate_pos
    int level;    // amplitude, 0 when the channel is muted
    int period;
    int output; // in the latest sample
};

// The noise channel while a call renders.
struct NoiseRun {
    int counter;
    int polarity;
    unsigned shift;
    unsigned feedback;
    int period; // 16, 32, 64 or 128 = follow tone 2
    bool white;
    int level;  // amplitude when the shift register's bit 0 is set
    int output; // in the latest sample
};

static ToneRun tone_run(const PsgChip& c, const int16_t* amp, int j) {
    const int level = (c.channel_mask >> j & 1) ? amp[c.regs[2 * j + 1]] : 0;
    return {c.counters[j], c.polarity[j], c.intermediate_pos[j], level, c.regs[2 * j], 0};
}

static void store_tone(PsgChip& c, const ToneRun& t, int j) {
    c.counters[j] = (int16_t)t.counter;
    c.polarity[j] = (int8_t)t.polarity;
    c.intermediate_pos[j] = t.edge;
    c.output[j] = (int16_t)t.output;
}

// The amplitude a tone channel gives in this sample.
static inline int tone_output(ToneRun& t) {
    if (t.edge == PSG_NO_EDGE)
        t.output = (int16_t)(t.polarity * t.level);
    else
        t.output = (int16_t)((t.level * t.edge) / 65536);
    return t.output;
}

// Whole periods to add to a counter that expired within the n clocks of a
// sample. n is a few clocks, so only the periods too high to toggle need the
// division, and the most common of them, 1 (a period written as 0), not even.
static inline int reload(int period, int n) {
    if (period > n) return period;
    if (period == 1) return n + 1;
    return period * (n / period + 1);
}

// a and b weigh the part of a sample before and after an edge in it; they
// are formed only for a sample that has an edge.
template <typename Clock> struct EdgeWeights {
    const Clock& clock;
    int n;
    bool formed;
    float a, reciprocal; // a, and 1 / b
    void form() {
        if (formed) return;
        const float frac = clock.fraction();
        a = (float)n - frac;
        reciprocal = 1.0f / ((float)n + frac);
        formed = true;
    }
};

// The edge in this sample, if the tone counter expired, or the end of the
// last sample's edge level. The level averaged over the sample keeps the old
// sign: (a + 2 counter) * sign / b, in 16.16. Multiplying by a sign is exact
// and rounding is symmetric, so the sign is applied to the result. True when
// the channel's output changes.
template <typename Clock> static inline bool tone_edge(ToneRun& t, EdgeWeights<Clock>& weights) {
    const bool had_edge = t.edge != PSG_NO_EDGE;
    if (t.counter > 0) {
        t.edge = PSG_NO_EDGE;
        return had_edge;
    }
    bool changed = true;
    if (t.period <= 6) {
        // Too high to toggle: the channel holds a constant positive level.
        changed = had_edge || t.polarity != 1;
        t.polarity = 1;
        t.edge = PSG_NO_EDGE;
    } else {
        weights.form();
        const int magnitude =
            (int)((weights.a + (float)(2 * t.counter)) * weights.reciprocal * 65536.0f);
        t.edge = t.polarity * magnitude;
        t.polarity = -t.polarity;
    }
    t.counter = (int16_t)(t.counter + reload(t.period, weights.n));
    return changed;
}

// The noise counter expired: the sign flips, and the shift register steps on
// every second expiry. Following tone 2, the counter is overwritten at the
// next sample instead of reloaded. True when the channel's output changes.
static inline bool noise_expiry(NoiseRun& noise, int n) {
    noise.polarity = -noise.polarity;
    if (noise.period != 128) noise.counter = (int16_t)(noise.counter + reload(noise.period, n));
    if (noise.polarity != 1) return false;
    const unsigned input =
        noise.white ? (unsigned)std::popcount(noise.shift & noise.feedback) & 1 : noise.shift & 1;
    const unsigned old_bit = noise.shift & 1;
    noise.shift = input << 15 | noise.shift >> 1;
    return (noise.shift & 1) != old_bit;
}

// Stereo routing as masks per channel (0-3): all ones where the channel is
// routed, for four bits of the stereo byte.
static const int route_masks[16][4] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},
    {0, 0, -1, 0},  {-1, 0, -1, 0},  {0, -1, -1, 0},  {-1, -1, -1, 0},
    {0, 0, 0, -1},  {-1, 0, 0, -1},  {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1},
};

struct PsgRun {
    ToneRun tone[3];
    NoiseRun noise;
    int stereo;
    int n; // whole clocks of the latest sample
};

template <typename Clock>
static void render_samples(PsgRun& r, Clock& clock, int16_t* left, int16_t* right, int count) {
    ToneRun &tone0 = r.tone[0], &tone1 = r.tone[1], &tone2 = r.tone[2];
    NoiseRun& noise = r.noise;
    const int* left_mask = route_masks[r.stereo >> 4 & 15];
    const int* right_mask = route_masks[r.stereo & 15];
    int left_sum = 0, right_sum = 0;
    bool outputs_change = true; // the outputs differ from the previous sample's
    bool edges_pending =
        tone0.edge != PSG_NO_EDGE || tone1.edge != PSG_NO_EDGE || tone2.edge != PSG_NO_EDGE;
    int n = r.n;
    for (int i = 0; i < count; i++) {
        if (outputs_change) {
            const int out0 = tone_output(tone0), out1 = tone_output(tone1),
                      out2 = tone_output(tone2);
            const int out3 = noise.output = (noise.shift & 1) ? noise.level : 0;
            left_sum = (out0 & left_mask[0]) + (out1 & left_mask[1]) + (out2 & left_mask[2]) +
                       (out3 & left_mask[3]);
            right_sum = (out0 & right_mask[0]) + (out1 & right_mask[1]) + (out2 & right_mask[2]) +
                        (out3 & right_mask[3]);
            outputs_change = false;
        }
        left[i] = (int16_t)left_sum;
        right[i] = (int16_t)right_sum;

        n = clock.advance();
        tone0.counter = (int16_t)(tone0.counter - n);
        tone1.counter = (int16_t)(tone1.counter - n);
        tone2.counter = (int16_t)(tone2.counter - n);
        // Following tone 2, the noise counter is tone 2's before its reload.
        noise.counter = noise.period == 128 ? tone2.counter : (int16_t)(noise.counter - n);

        if (edges_pending || tone0.counter <= 0 || tone1.counter <= 0 || tone2.counter <= 0) {
            EdgeWeights<Clock> weights{clock, n, false, 0.0f, 0.0f};
            // Each channel in turn, all three whatever the first ones give.
            const bool changed0 = tone_edge(tone0, weights);
            const bool changed1 = tone_edge(tone1, weights);
            const bool changed2 = tone_edge(tone2, weights);
            outputs_change = changed0 || changed1 || changed2;
            edges_pending =
                tone0.edge != PSG_NO_EDGE || tone1.edge != PSG_NO_EDGE || tone2.edge != PSG_NO_EDGE;
        }
        if (noise.counter <= 0 && noise_expiry(noise, n)) outputs_change = true;
    }
    r.n = n;
}

void psg_render(int chip, int16_t* const pair[2], int count) {
    if (chip != 0 || count < 1) return;
    PsgChip& c = psg_chip;
    const int16_t* amp = volume_tables[c.volume_table];
    PsgRun r;
    r.tone[0] = tone_run(c, amp, 0);
    r.tone[1] = tone_run(c, amp, 1);
    r.tone[2] = tone_run(c, amp, 2);
    NoiseRun& noise = r.noise;
    noise.counter = c.counters[3];
    noise.polarity = c.polarity[3];
    noise.shift = c.noise_shift;
    noise.feedback = (unsigned)c.noise_feedback;
    noise.period = c.noise_period;
    noise.white = (c.regs[6] & 4) != 0;
    noise.level = (int16_t)((c.channel_mask >> 3 & 1) ? amp[c.regs[7]] : 0);
    if (c.noise_boost) noise.level = (int16_t)(noise.level * 2);
    noise.output = 0;
    r.stereo = c.stereo;
    r.n = c.clocks_this_sample;

    ExactClock exact;
    if (exact_clock(c.clocks_per_sample, c.clock_frac, exact)) {
        render_samples(r, exact, pair[0], pair[1], count);
        c.clock_frac = exact.fraction();
    } else {
        FloatClock clock{c.clock_frac, c.clocks_per_sample};
        render_samples(r, clock, pair[0], pair[1], count);
        c.clock_frac = clock.fraction();
    }

    store_tone(c, r.tone[0], 0);
    store_tone(c, r.tone[1], 1);
    store_tone(c, r.tone[2], 2);
    c.counters[3] = (int16_t)noise.counter;
    c.polarity[3] = (int8_t)noise.polarity;
    c.output[3] = (int16_t)noise.output;
    c.noise_shift = (uint16_t)noise.shift;
    c.clocks_this_sample = r.n;
}
