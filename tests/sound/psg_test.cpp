// The tone and noise generator against the chip's own figures: write protocol,
// tone pitch clock / (32 N), noise rates clock / 512, 1024, 2048 or tone 2,
// the 16-bit shift register's periods, volume and stereo routing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/psg.h"

namespace {

// Plays the PSG through its write port and measures the samples and registers that result. Helpers
// turn a channel, period or volume into the latch and data bytes, and render collects both output
// sides; tests then count sign changes or shift register steps and compare them with rates worked
// out from the clock. All of it acts on the one global psg_chip, so a test calls psg_init before
// anything else. Some tests also set chip fields directly to reach a state at once.
constexpr int kClock = 3579545;

// One rendered stretch, with both sides equally long.
struct Stereo {
    std::vector<int16_t> left, right;
};

Stereo render(int count) {
    Stereo out{std::vector<int16_t>(count), std::vector<int16_t>(count)};
    int16_t* pair[2] = {out.left.data(), out.right.data()};
    psg_render(0, pair, count);
    return out;
}

void write_all(std::initializer_list<int> bytes) {
    for (int b : bytes)
        psg_write(0, b);
}

// Tone period N on channel ch: latch with the low four bits, data with the upper
// six. (A latch that makes the whole period 0 stores 1, which the data byte then
// keeps; the periods used here never pass through 0.)
void set_tone(int ch, int period) {
    // The latch byte selects the register that the data byte then completes, so the order matters.
    // Period 254 (0xFE) on channel 0 is sent as 0x8E, 0x0F.
    psg_write(0, 0x80 | (ch << 5) | (period & 0x0F));
    psg_write(0, (period >> 4) & 0x3F);
}

// A single latch byte is enough for four bits. The attenuation must be 0 to 15, as a larger value
// would spill into the channel bits; channel 3 at 15 gives 0xFF.
void set_volume(int ch, int attenuation) {
    psg_write(0, 0x90 | (ch << 5) | attenuation);
}

// Leaves channel 3's volume register latched, so a bare data byte sent next would change the noise
// volume.
void silence_all() {
    for (int ch = 0; ch < 4; ch++)
        set_volume(ch, 15);
}

// Counts sign changes of a signal, ignoring zero samples.
int sign_changes(const std::vector<int16_t>& s) {
    int changes = 0, last = 0;
    for (int16_t v : s) {
        int sign = (v > 0) - (v < 0);
        // A sample on an edge can average to zero. Skipping it makes 892, 0, -892 one change and
        // 892, 0, 892 none.
        if (sign == 0) continue;
        if (last != 0 && sign != last) changes++;
        last = sign;
    }
    return changes;
}

struct ProtocolCase {
    const char* name;
    std::vector<int> bytes;
    // Even registers hold the tone periods (6 the noise control), odd ones the volumes.
    int reg;
    int expected;
};

TEST(PsgProtocol, LatchAndDataBytesBuildTheRegisters) {
    // Bits 4 to 6 of a latch byte are the register number: 0xD4 selects 5. For a tone, a data byte
    // supplies the upper six bits, so 0x8A, 0x3F gives 0x3F << 4 | 0xA = 0x3FA, and a further 0x85
    // swaps only the last digit to give 0x3F5.
    const ProtocolCase cases[] = {
        {"tone low then high bits", {0x8A, 0x3F}, 0, 0x3FA},
        {"tone 0 is stored as 1", {0x80, 0x00}, 0, 1},
        {"latch replaces only the low four bits", {0x8A, 0x3F, 0x85}, 0, 0x3F5},
        {"data byte keeps the latched low bits", {0xA7, 0x12}, 2, 0x127},
        {"tone 2 latched to 0 becomes 1", {0xC0}, 4, 1},
        {"latch sets a volume", {0x9F}, 1, 15},
        {"data byte after a volume latch", {0x9F, 0x05}, 1, 5},
        {"volume data keeps four bits", {0xB0, 0x3A}, 3, 0x0A},
        {"noise control from a data byte", {0xE0, 0x07}, 6, 7},
        {"noise control keeps four bits", {0xE0, 0x0F}, 6, 15},
        {"noise volume", {0xF3}, 7, 3},
        {"data byte goes to the last latched register", {0x8A, 0xD4, 0x01}, 5, 1},
    };
    for (const ProtocolCase& c : cases) {
        // A fresh chip for each case, so registers and latch do not carry over.
        psg_init(0, kClock, 44100);
        for (int b : c.bytes)
            psg_write(0, b);
        EXPECT_EQ(psg_chip.regs[c.reg], c.expected) << c.name;
    }
}

TEST(PsgProtocol, NoiseWritesSetThePeriodAndRestartTheShiftRegister) {
    const struct {
        int byte;
        int period;
    } cases[] = {{0xE0, 16}, {0xE1, 32}, {0xE2, 64}, {0xE3, 128}, {0xE4, 16}, {0xE7, 128}};
    // The low two bits choose the period; 0xE0 and 0xE4 both give 16, since bit 2 selects the
    // feedback and not the rate. The value 128 marks noise that follows tone 2.
    for (const auto& c : cases) {
        psg_init(0, kClock, 44100);
        // Any value other than 0x8000 would do; it makes the restart visible.
        psg_chip.noise_shift = 0x1234;
        psg_write(0, c.byte);
        EXPECT_EQ(psg_chip.noise_period, c.period) << std::hex << c.byte;
        EXPECT_EQ(psg_chip.noise_shift, 0x8000) << std::hex << c.byte;
        EXPECT_EQ(psg_chip.latched_register, 6);
    }
    // The same value written again still restarts the register; so does a data byte.
    psg_chip.noise_shift = 0x0F0F;
    psg_write(0, 0xE7);
    EXPECT_EQ(psg_chip.noise_shift, 0x8000);
    psg_chip.noise_shift = 0x0F0F;
    psg_write(0, 0x07);
    EXPECT_EQ(psg_chip.noise_shift, 0x8000);
}

TEST(PsgProtocol, WritesLeaveCountersSignsAndStereoAlone) {
    psg_init(0, kClock, 44100);
    set_tone(0, 300);
    set_volume(0, 0);
    // Rendering first gives the counters and signs values that an unwanted reset would alter.
    render(500);
    PsgChip before = psg_chip;
    psg_set_stereo(0, 0x5A);
    before.stereo = 0x5A;
    write_all({0x8F, 0x10, 0xE5, 0x9A});
    EXPECT_EQ(0, std::memcmp(before.counters, psg_chip.counters, sizeof before.counters));
    EXPECT_EQ(0, std::memcmp(before.polarity, psg_chip.polarity, sizeof before.polarity));
    EXPECT_EQ(psg_chip.stereo, 0x5A);
}

TEST(PsgClock, StepPerSampleIsTheClockOverSixteenOverTheRate) {
    // The steps are floats: near 27.97 neighbouring floats lie about 1.9e-6 apart, so the tighter
    // tolerance allows about one such step. The wider one is for the exact quotient.
    const struct {
        int rate;
        float step;
    } cases[] = {{22050, 10.146102f}, {44100, 5.073051f}, {8000, 27.965197f}, {48000, 4.660866f}};
    for (const auto& c : cases) {
        psg_init(0, kClock, c.rate);
        EXPECT_NEAR(psg_chip.clocks_per_sample, c.step, 2e-6) << c.rate;
        EXPECT_NEAR(psg_chip.clocks_per_sample, kClock / 16.0 / c.rate, 1e-5) << c.rate;
    }
}

TEST(PsgTone, PitchIsClockOverThirtyTwoTimesThePeriod) {
    // The periods are several times the clocks per sample (113 against 27.97 at 8000 Hz). Closer
    // to it, a sample could hide edges and the count would come out low.
    const struct {
        int rate;
        int period;
    } cases[] = {
        {44100, 1023}, {44100, 254}, {44100, 65}, {44100, 29},  {48000, 41}, {48000, 500},
        {22050, 1023}, {22050, 100}, {22050, 45}, {8000, 1023}, {8000, 254}, {8000, 113},
    };
    for (const auto& c : cases) {
        psg_init(0, kClock, c.rate);
        silence_all();
        set_tone(0, c.period);
        set_volume(0, 0);
        const int seconds = 2;
        Stereo out = render(c.rate * seconds);
        double expected = kClock / (32.0 * c.period);
        // Two sign changes make one cycle. Period 254 should give 3579545 / 8128, about 440.4 Hz,
        // or some 1762 changes in the two seconds.
        double measured = sign_changes(out.left) / 2.0 / seconds;
        EXPECT_NEAR(measured, expected, expected * 0.002 + 1.0)
            << "period " << c.period << " at " << c.rate << " Hz";
        EXPECT_EQ(out.left, out.right);
    }
}

TEST(PsgTone, EdgeSamplesStayWithinTheSquareWavesLevels) {
    psg_init(0, kClock, 22050);
    silence_all();
    // At about 10.15 clocks a sample, period 37 toggles every 3.65 samples, or roughly 6000 edges
    // in this second; the bound of 2205 below leaves ample room.
    set_tone(1, 37);
    set_volume(1, 0);
    Stereo out = render(22050);
    int between = 0;
    for (int16_t v : out.left) {
        ASSERT_LE(std::abs(v), 892);
        between += std::abs(v) != 892;
    }
    // Every edge that does not fall on a sample boundary is softened.
    EXPECT_GT(between, 22050 / 10);
}

TEST(PsgTone, PeriodsUpToSixHoldAConstantPositiveLevel) {
    for (int period = 1; period <= 6; period++) {
        psg_init(0, kClock, 44100);
        silence_all();
        set_tone(2, period);
        set_volume(2, 0);
        // Starting from a negative sign shows that the expiry forces the level positive and does
        // not merely leave it so.
        psg_chip.polarity[2] = -1;
        render(2); // the counter expires in the first sample
        Stereo out = render(1000);
        for (int16_t v : out.left)
            ASSERT_EQ(v, 892) << "period " << period;
    }
}

TEST(PsgVolume, AttenuationFallsToSilence) {
    psg_init(0, kClock, 44100);
    silence_all();
    // Period 1 holds a constant level, so a sample is the volume table's entry itself with no
    // edges in the way.
    set_tone(0, 1);
    // Higher than any level, so the first comparison passes.
    int previous = 1 << 30;
    for (int attenuation = 0; attenuation < 16; attenuation++) {
        set_volume(0, attenuation);
        // The third sample is read, once the first ones have taken the channel to its steady
        // level.
        int level = render(3).left[2];
        if (attenuation == 0) {
            EXPECT_EQ(level, 892);
        }
        if (attenuation == 15) {
            EXPECT_EQ(level, 0);
        }
        // Strictly less: no two attenuation steps may share a level.
        EXPECT_LT(level, previous) << attenuation;
        previous = level;
    }
}

TEST(PsgVolume, AllChannelsAtFifteenRenderSilenceWhateverTheCounters) {
    psg_init(0, kClock, 22050);
    // Tone 0 toggles at period 0x1D, tone 1 holds a constant level at period 1, tone 2 runs at
    // 0x307 and the noise is white, so each kind of channel must come out as zero.
    write_all({0x8D, 0x01, 0xA1, 0x00, 0xC7, 0x30, 0xE4});
    silence_all();
    // With all bits set the noise output bit is high from the first sample.
    psg_chip.noise_shift = 0xFFFF;
    Stereo out = render(20000);
    for (int i = 0; i < 20000; i++) {
        ASSERT_EQ(out.left[i], 0) << i;
        ASSERT_EQ(out.right[i], 0) << i;
    }
}

TEST(PsgStereo, EachBitRoutesOneChannelToOneSide) {
    // Bit channel + 4 feeds the left side and bit channel the right: 0x20 is bit 5, channel 1 on
    // the left only. 0xEE clears both bits of channel 0.
    const struct {
        int stereo;
        int channel;
        bool left, right;
    } cases[] = {
        {0xFF, 0, true, true},  {0xF0, 0, true, false}, {0x0F, 0, false, true},
        {0x10, 0, true, false}, {0x01, 0, false, true}, {0x20, 1, true, false},
        {0x02, 1, false, true}, {0x40, 2, true, false}, {0x04, 2, false, true},
        {0x80, 3, true, false}, {0x08, 3, false, true}, {0xEE, 0, false, false},
        {0xF0, 3, true, false}, {0x0F, 2, false, true}, {0x00, 1, false, false},
    };
    for (const auto& c : cases) {
        psg_init(0, kClock, 44100);
        silence_all();
        if (c.channel < 3) set_tone(c.channel, 1);
        set_volume(c.channel, 0);
        render(2);
        // Set after the settling samples, since a step during them could shift the bit away. The
        // level of a sample is taken before the register moves, so one sample is enough.
        if (c.channel == 3) psg_chip.noise_shift = 0x0001; // output bit set
        psg_set_stereo(0, c.stereo);
        Stereo out = render(1);
        int level = c.channel == 3 ? 1784 : 892; // the noise amplitude is doubled
        EXPECT_EQ(out.left[0], c.left ? level : 0) << std::hex << c.stereo << " ch " << c.channel;
        EXPECT_EQ(out.right[0], c.right ? level : 0) << std::hex << c.stereo << " ch " << c.channel;
    }
}

TEST(PsgStereo, InitAndResetRouteEverythingToBothSides) {
    psg_init(0, kClock, 44100);
    EXPECT_EQ(psg_chip.stereo, 0xFF);
    psg_set_stereo(0, 0x31);
    psg_reset(0);
    EXPECT_EQ(psg_chip.stereo, 0xFF);
}

// Renders one sample at a time and counts how often the shift register moved.
int count_noise_steps(int samples) {
    int steps = 0;
    for (int i = 0; i < samples; i++) {
        uint16_t before = psg_chip.noise_shift;
        render(1);
        steps += psg_chip.noise_shift != before;
    }
    return steps;
}

TEST(PsgNoise, RatesAreTheClockOver512And1024And2048) {
    const struct {
        int control;
        int divider;
    } cases[] = {{0, 512}, {1, 1024}, {2, 2048}, {4, 512}, {5, 1024}, {6, 2048}};
    for (int rate : {44100, 22050}) {
        for (const auto& c : cases) {
            psg_init(0, kClock, rate);
            // Control 0 loads period 16 in units of 16 clocks, and the register moves on every
            // second expiry: 16 * 16 * 2 = 512 clocks a step, about 6991 steps a second.
            psg_write(0, 0xE0 | c.control);
            double expected = (double)kClock / c.divider; // steps per second
            // As many samples as the rate make one second, so the count is already a rate.
            double measured = count_noise_steps(rate);
            EXPECT_NEAR(measured, expected, expected * 0.002 + 1.0)
                << "control " << c.control << " at " << rate;
        }
    }
}

TEST(PsgNoise, RateThreeFollowsToneTwo) {
    for (int period : {100, 254, 1023, 31}) {
        psg_init(0, kClock, 44100);
        set_tone(2, period);
        psg_write(0, 0xE3);
        // One step for every second expiry of tone 2: clock / (32 N).
        double expected = kClock / (32.0 * period);
        double measured = count_noise_steps(44100);
        EXPECT_NEAR(measured, expected, expected * 0.002 + 1.0) << "period " << period;
        // Changing tone 2 changes the noise rate at once.
        set_tone(2, period * 2 > 1023 ? period / 2 : period * 2);
        // The period is read back from the register, so the expected rate uses what the chip
        // stored.
        double expected2 = kClock / (32.0 * psg_chip.regs[4]);
        EXPECT_NEAR(count_noise_steps(44100), expected2, expected2 * 0.002 + 1.0);
    }
}

TEST(PsgNoise, WhiteNoiseRepeatsAfter57337Steps) {
    psg_init(0, kClock, 44100);
    psg_write(0, 0xE4);
    int steps = 0;
    uint16_t previous = psg_chip.noise_shift;
    // A 16-bit register has 65536 states, so 70000 steps are more than a full cycle could need;
    // the limit ends the loop if the start value never returns.
    while (steps < 70000) {
        render(1);
        if (psg_chip.noise_shift == previous) continue;
        previous = psg_chip.noise_shift;
        steps++;
        // 0x8000 is where the noise write started the register, so its return closes the cycle.
        if (previous == 0x8000) break;
    }
    EXPECT_EQ(steps, 57337);
}

TEST(PsgNoise, PeriodicNoiseWalksOneBitAroundSixteenPlaces) {
    psg_init(0, kClock, 44100);
    psg_write(0, 0xE0);
    std::vector<uint16_t> states;
    uint16_t previous = psg_chip.noise_shift;
    // 48 states are three full trips of the bit.
    while (states.size() < 48) {
        render(1);
        if (psg_chip.noise_shift == previous) continue;
        previous = psg_chip.noise_shift;
        states.push_back(previous);
    }
    int output_ones = 0;
    for (size_t i = 0; i < states.size(); i++) {
        // The first recorded state is already one step on: i = 0 gives 0x4000, i = 14 gives 0x0001
        // and i = 15 is back at 0x8000.
        EXPECT_EQ(states[i], 0x8000 >> ((i + 1) % 16)) << i;
        output_ones += states[i] & 1;
    }
    EXPECT_EQ(output_ones, 3); // once in every 16 steps
}

TEST(PsgNoise, FeedbackTapsAreBitsZeroAndThree) {
    psg_init(0, kClock, 44100);
    psg_write(0, 0xE4);
    const struct {
        uint16_t from, to;
    } steps[] = {{0x0001, 0x8000}, {0x0008, 0x8004}, {0x0009, 0x0004}, {0x0006, 0x0003}};
    for (const auto& s : steps) {
        psg_chip.noise_shift = s.from;
        uint16_t before = psg_chip.noise_shift;
        // Most samples fall between steps, so it renders until the value moves. None of the start
        // values maps to itself, so the loop ends.
        while (psg_chip.noise_shift == before)
            render(1);
        EXPECT_EQ(psg_chip.noise_shift, s.to) << std::hex << s.from;
    }
}

// Tones, noise and a stereo setting that exercise every path of the renderer.
void busy_song() {
    // Seven is the shortest period that still toggles, and at 8000 and 22050 Hz it is shorter than
    // one sample.
    set_tone(0, 7);
    set_tone(1, 333);
    set_tone(2, 90);
    set_volume(0, 2);
    set_volume(1, 0);
    set_volume(2, 7);
    set_volume(3, 1);
    psg_write(0, 0xE7);
    // 0xB6 sends channels 0, 1 and 3 left and channels 1 and 2 right, so the two sides differ.
    psg_set_stereo(0, 0xB6);
}

TEST(PsgRender, OneCallOrManySmallOnesGiveTheSameSamples) {
    const int total = 882 * 4;
    for (int rate : {8000, 22050, 44100, 48000}) {
        psg_init(0, kClock, rate);
        busy_song();
        Stereo whole = render(total);
        PsgChip after_whole = psg_chip;

        psg_init(0, kClock, rate);
        busy_song();
        Stereo pieces{std::vector<int16_t>(total), std::vector<int16_t>(total)};
        unsigned seed = 12345;
        for (int done = 0; done < total;) {
            seed = seed * 1103515245u + 12345u;
            // Pieces of zero samples are included on purpose: they must not disturb the state. The
            // seed moves on each time, so the loop still advances.
            int n = std::min((int)((seed >> 16) % 8), total - done); // 0 to 7, as per line
            int16_t* pair[2] = {pieces.left.data() + done, pieces.right.data() + done};
            psg_render(0, pair, n);
            done += n;
        }
        EXPECT_EQ(whole.left, pieces.left) << rate;
        EXPECT_EQ(whole.right, pieces.right) << rate;
        // Equal samples are not enough; the clock fraction and counters must match too, or the
        // next call would drift.
        EXPECT_EQ(0, std::memcmp(&after_whole, &psg_chip, sizeof psg_chip)) << rate;
    }
}

TEST(PsgRender, CountsBelowOneWriteNothing) {
    psg_init(0, kClock, 44100);
    busy_song();
    PsgChip before = psg_chip;
    // Marker values that a stray write of even one sample would replace.
    int16_t left = 77, right = 88;
    int16_t* pair[2] = {&left, &right};
    psg_render(0, pair, 0);
    psg_render(0, pair, -5);
    EXPECT_EQ(left, 77);
    EXPECT_EQ(right, 88);
    EXPECT_EQ(0, std::memcmp(&before, &psg_chip, sizeof before));
}

TEST(PsgLifecycle, InitAndResetValues) {
    psg_init(0, kClock, 44100);
    busy_song();
    render(1000);
    // Settings unlike the defaults, so that the checks can tell settings kept by the reset from
    // ones put back to their start values.
    psg_configure(0, 3, 0, 0, 5);
    psg_reset(0);
    const uint16_t regs[8] = {1, 15, 1, 15, 1, 15, 1, 15};
    EXPECT_EQ(0, std::memcmp(psg_chip.regs, regs, sizeof regs));
    EXPECT_EQ(psg_chip.latched_register, 0);
    EXPECT_EQ(psg_chip.noise_shift, 0x8000);
    EXPECT_EQ(psg_chip.noise_period, 16);
    EXPECT_EQ(psg_chip.clock_frac, 0.0f);
    for (int j = 0; j < 4; j++) {
        EXPECT_EQ(psg_chip.counters[j], 0);
        EXPECT_EQ(psg_chip.polarity[j], 1);
        EXPECT_EQ(psg_chip.intermediate_pos[j], PSG_NO_EDGE);
    }
    // The settings survive a reset and are set again by init.
    EXPECT_EQ(psg_chip.channel_mask, 3);
    EXPECT_EQ(psg_chip.noise_feedback, 5);
    psg_init(0, kClock, 44100);
    EXPECT_EQ(psg_chip.channel_mask, 15);
    EXPECT_EQ(psg_chip.noise_boost, 1);
    EXPECT_EQ(psg_chip.volume_table, 1);
    EXPECT_EQ(psg_chip.noise_feedback, 9);
}

TEST(PsgLifecycle, ChannelMaskMutesChannels) {
    psg_init(0, kClock, 44100);
    silence_all();
    // Period 1 makes both channels constant, so the sum depends on the mask alone.
    set_tone(0, 1);
    set_tone(1, 1);
    set_volume(0, 0);
    set_volume(1, 0);
    render(2);
    // Mask 2 lets only channel 1 through; mask 3 adds channel 0 and doubles the sum.
    psg_configure(0, 0x2, 1, 1, 9);
    EXPECT_EQ(render(1).left[0], 892);
    psg_configure(0, 0x3, 1, 1, 9);
    EXPECT_EQ(render(1).left[0], 2 * 892);
}

} // namespace
