// Table checkpoints for the chip clock at the three sample rates the console
// is played at, and the fixed shapes of the waveform, level and noise tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/fm_a/fm_a_tables.h"

namespace {

// Divided by 72 this is about 49716 Hz, the chip's own sample rate, from which the steps are
// scaled to the output rate.
constexpr int kClock = 3579545;

// Expected steps for one output rate. The digits in the last two names are table indices: F-number
// 256, block 4, multiple 1, and decay rate 1 with rate key 0.
struct RateCheckpoint {
    int rate;
    uint32_t vibrato_step, tremolo_step, phase_256_4_1, decay_1_0;
};

// Steps grow as the output rate falls, and are rounded to the nearest whole number. The phase
// entry is 2048 at the chip's own rate: 2048 * 49716 / 44100 = 2308.8 gives 2309, and at 8000 Hz
// it is 12727. The decay entry's base of 4 becomes 4.5 and so 5 at 44100 Hz, but 4.1 and so 4 at
// 48000 Hz.
TEST(FmATables, RateDependentCheckpoints) {
    const RateCheckpoint cases[] = {
        {44100, 10, 5, 2309, 5},
        {8000, 52, 30, 12727, 25},
        {48000, 9, 5, 2121, 4},
    };
    for (const RateCheckpoint& c : cases) {
        SCOPED_TRACE(c.rate);
        fm_a_build_tables(kClock, c.rate);
        EXPECT_EQ(fm_a_vibrato_step, c.vibrato_step);
        EXPECT_EQ(fm_a_tremolo_step, c.tremolo_step);
        EXPECT_EQ(fm_a_phase_steps[256][4][1], c.phase_256_4_1);
        EXPECT_EQ(fm_a_decay_steps[1][0], c.decay_1_0);
        for (int k = 0; k < 16; k++) {
            // 0x400000 is 128 << 15, the whole range of 128 envelope positions, so attack rate 15
            // finishes in a single step. Rate 0 has step 0 and never moves, whatever the rate key.
            EXPECT_EQ(fm_a_attack_steps[15][k], 0x400000u);
            EXPECT_EQ(fm_a_attack_steps[0][k], 0u);
            EXPECT_EQ(fm_a_decay_steps[0][k], 0u);
        }
        for (int b = 0; b < 8; b++) {
            for (int m = 0; m < 16; m++) EXPECT_EQ(fm_a_phase_steps[0][b][m], 0u);
        }
    }
}

TEST(FmATables, RatesRiseWithRateKeyAndDoublePerRate) {
    fm_a_build_tables(kClock, 44100);
    // at the chip's own rate the base steps are (RL + 4) << (RM - 1) and
    // (3 RL + 12) << (RM + 1); here they are scaled by 49716 / 44100
    for (int r = 1; r < 14; r++) {
        // The wide tolerance is for rounding of small steps: decay rates 1 and 2 give 5 and 9, a
        // ratio of 1.8. Attack steps are larger and hold to 0.05. The loop stops short of rate 15,
        // whose attack step is the fixed 0x400000 and not a doubling.
        EXPECT_NEAR(fm_a_decay_steps[r + 1][0] / double(fm_a_decay_steps[r][0]), 2.0, 0.25) << r;
        EXPECT_NEAR(fm_a_attack_steps[r + 1][0] / double(fm_a_attack_steps[r][0]), 2.0, 0.05) << r;
    }
    // rate key 4 adds one to the rate, clipped at 15
    EXPECT_EQ(fm_a_decay_steps[3][4], fm_a_decay_steps[4][0]);
    // Rate key 15 is 3 * 4 + 3: it adds 3 to the rate, clipped to 15, with 3 left over. Rate 14
    // with key 7 also reaches 15 with 3 left over, so the steps agree.
    EXPECT_EQ(fm_a_decay_steps[15][15], fm_a_decay_steps[14][7]);
}

// A table given as runs of equal entries: (last index, value).
struct Run {
    int last, value;
};

// The runs must be given with rising last indices, as each starts where the one before ended. The
// closing check makes sure that they cover all 256 entries.
static void expect_runs(const int* table, const std::vector<Run>& runs) {
    int i = 0;
    for (const Run& run : runs) {
        for (; i <= run.last; i++) EXPECT_EQ(table[i], run.value) << "entry " << i;
    }
    EXPECT_EQ(i, 256);
}

TEST(FmATables, VibratoAndTremoloRuns) {
    fm_a_build_tables(kClock, 44100);
    // The swing is 2 up but 3 down because fractions are cut off: 256 lasts through entry 128, and
    // the slightest dip after it already gives 255.
    expect_runs(fm_a_vibrato_table, {{20, 256},
                                     {55, 257},
                                     {72, 258},
                                     {107, 257},
                                     {128, 256},
                                     {148, 255},
                                     {185, 254},
                                     {198, 253},
                                     {235, 254},
                                     {255, 255}});
    expect_runs(fm_a_tremolo_table,
                {{3, 6},    {10, 7},   {17, 8},   {24, 9},   {32, 10},  {43, 11},  {84, 12},
                 {95, 11},  {103, 10}, {110, 9},  {117, 8},  {124, 7},  {130, 6},  {136, 5},
                 {143, 4},  {150, 3},  {158, 2},  {168, 1},  {215, 0},  {225, 1},  {233, 2},
                 {240, 3},  {247, 4},  {253, 5},  {255, 6}});
}

// Sixteen steps halve the amplitude: 1023, 512, 256 at 0, 16, 32. Sound stops abruptly at 128,
// where the value drops from 4 to 0. Adding 256 to an index negates the result, which is how the
// waveform tables mark their negative half.
TEST(FmATables, DecibelToLinear) {
    fm_a_build_tables(kClock, 44100);
    const int points[][2] = {{0, 1023}, {16, 512}, {32, 256}, {64, 64},
                             {96, 16},  {126, 4},  {127, 4},  {128, 0}};
    for (const auto& p : points) EXPECT_EQ(fm_a_db_to_linear[p[0]], p[1]) << p[0];
    for (int i = 128; i < 256; i++) EXPECT_EQ(fm_a_db_to_linear[i], 0) << i;
    for (int i = 0; i < 256; i++) EXPECT_EQ(fm_a_db_to_linear[256 + i], -fm_a_db_to_linear[i]);
    for (int i = 1; i < 128; i++) EXPECT_LE(fm_a_db_to_linear[i], fm_a_db_to_linear[i - 1]);
}

// Turns an attack position into an attenuation. It falls steeply at first and slowly later,
// reaching full level at position 119, before the attack is over. Position 32 maps to 35, the
// level a key-off at that point releases from.
TEST(FmATables, AttackCurve) {
    fm_a_build_tables(kClock, 44100);
    const int points[][2] = {{0, 128}, {1, 127}, {2, 108}, {3, 98},  {4, 90},
                             {8, 72},  {16, 53}, {32, 35}, {64, 17}, {96, 6}};
    for (const auto& p : points) EXPECT_EQ(fm_a_attack_curve[p[0]], uint32_t(p[1])) << p[0];
    for (int i = 119; i < 128; i++) EXPECT_EQ(fm_a_attack_curve[i], 0u) << i;
    EXPECT_GT(fm_a_attack_curve[118], 0u);
}

// The indices are the F-number's top four bits, the block, the total level and the key scale
// level. A total level step counts as 2, and key scaling adds to that: 63 gives 126, and with key
// scale level 3 at the highest pitch 126 + 112 = 238.
TEST(FmATables, TotalLevelsWithKeyScaling) {
    fm_a_build_tables(kClock, 44100);
    struct Case {
        int f, b, t;
        uint32_t by_ksl[4];
    };
    const Case cases[] = {
        {15, 7, 0, {0, 26, 56, 112}},
        {15, 7, 63, {126, 152, 182, 238}},
        {8, 4, 0, {0, 10, 24, 48}},
        {15, 1, 0, {0, 2, 8, 16}},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(fm_a_total_levels[c.f][c.b][c.t][k], c.by_ksl[k])
                << c.f << " " << c.b << " " << c.t << " " << k;
        }
    }
    // With the top F-number bits at zero, key scaling adds nothing in any block, and only the
    // total level counts.
    for (int b = 0; b < 8; b++) {
        for (int t = 0; t < 64; t++) {
            for (int k = 0; k < 4; k++) EXPECT_EQ(fm_a_total_levels[0][b][t][k], 2u * t);
        }
    }
}

// n is the F-number's bit 8, and the last index is the instrument's key scale rate flag. Block 4
// with n = 1 gives 2 without the flag and 9 with it. The largest key is 15, matching the 16
// columns of the step tables.
TEST(FmATables, RateKeys) {
    fm_a_build_tables(kClock, 44100);
    for (uint32_t n = 0; n < 2; n++) {
        for (uint32_t b = 0; b < 8; b++) {
            EXPECT_EQ(fm_a_rate_keys[n][b][0], b >> 1);
            EXPECT_EQ(fm_a_rate_keys[n][b][1], 2 * b + n);
        }
    }
}

// Entries are attenuations, not amplitudes: 127 where the sine crosses zero and 0 at its peak.
// Rounding flattens the peak, so entries 105 to 150 are all 0.
TEST(FmATables, Waveforms) {
    fm_a_build_tables(kClock, 44100);
    const int points[][2] = {{0, 127}, {1, 101}, {2, 85},  {3, 76},  {4, 69},  {8, 53},
                             {16, 37}, {32, 22}, {64, 8},  {96, 1},  {128, 0}, {384, 256}};
    for (const auto& p : points) EXPECT_EQ(fm_a_full_sine[p[0]], p[1]) << p[0];
    for (int i = 105; i <= 150; i++) EXPECT_EQ(fm_a_full_sine[i], 0) << i;
    for (int i = 0; i < 128; i++) EXPECT_EQ(fm_a_full_sine[255 - i], fm_a_full_sine[i]) << i;
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(fm_a_full_sine[256 + i], fm_a_full_sine[i] + 256) << i;
        EXPECT_EQ(fm_a_half_sine[i], fm_a_full_sine[i]) << i;
        // The idle half holds 127, the quietest level, which is still 4 and not 0 in the linear
        // table.
        EXPECT_EQ(fm_a_half_sine[256 + i], 127) << i;
        // Level 16 is half amplitude, so the square wave swings between 512 and -512; 272 is 256 +
        // 16, the same level with the sign.
        EXPECT_EQ(fm_a_square_wave[i], 16) << i;
        EXPECT_EQ(fm_a_square_wave[256 + i], 272) << i;
    }
    // These compare addresses: an instrument's waveform number picks one of the tables themselves,
    // not a copy.
    EXPECT_EQ(fm_a_waves[0], fm_a_full_sine);
    EXPECT_EQ(fm_a_waves[1], fm_a_half_sine);
    EXPECT_EQ(fm_a_waves[2], fm_a_square_wave);
}

TEST(FmATables, NoiseLevels) {
    fm_a_build_tables(kClock, 44100);
    // Where the pulses start. The spacing is mostly 4, but 3 at the start and 5 from 31 to 36, so
    // a fixed stride would not reproduce them. Each pulse is a full negative entry followed by a
    // full positive one, 256 then 0, and the rest stay at 127.
    const int negative[] = {0, 3, 7, 11, 15, 19, 23, 27, 31, 36, 40, 44, 48, 52, 56, 60};
    int expected[64];
    for (int& level : expected) level = 127;
    for (int p : negative) {
        expected[p] = 256;
        expected[p + 1] = 0;
    }
    for (int i = 0; i < 64; i++) EXPECT_EQ(fm_a_noise_a_levels[i], expected[i]) << i;
    const int train_b[8] = {256, 0, 256, 0, 127, 127, 127, 127};
    for (int i = 0; i < 8; i++) EXPECT_EQ(fm_a_noise_b_levels[i], train_b[i]) << i;
}

// Levels 0 to 14 lie 8 envelope positions apart. Level 15 does not follow at 120 but is 128 << 15,
// the end of the range, so the decay runs all the way down.
TEST(FmATables, SustainThresholds) {
    for (int s = 0; s < 15; s++) EXPECT_EQ(fm_a_sustain_thresholds[s] >> 15, 8u * s);
    EXPECT_EQ(fm_a_sustain_thresholds[15], 0x400000u);
}

TEST(FmATables, BuiltInInstrumentsUnpacked) {
    fm_a_build_tables(kClock, 44100);
    // set 0, instrument 1: 61 61 1E 17 F0 7F 07 17
    const FmAPatch& mod = fm_a_default_patches[0][1][0];
    const FmAPatch& car = fm_a_default_patches[0][1][1];
    EXPECT_EQ(mod.tremolo, 0);
    EXPECT_EQ(mod.vibrato, 1);
    EXPECT_EQ(mod.sustained, 1);
    EXPECT_EQ(mod.key_scale_rate, 0);
    EXPECT_EQ(mod.multiple, 1);
    EXPECT_EQ(mod.key_scale_level, 0);
    EXPECT_EQ(mod.total_level, 0x1E);
    EXPECT_EQ(mod.waveform, 0);
    EXPECT_EQ(mod.feedback, 7);
    EXPECT_EQ(mod.attack_rate, 15);
    EXPECT_EQ(mod.decay_rate, 0);
    EXPECT_EQ(mod.sustain_level, 0);
    EXPECT_EQ(mod.release_rate, 7);
    // Byte 0x17 serves both slots: bit 4 is the carrier's waveform and the low three bits are the
    // modulator's feedback. The carrier's own total level and feedback stay 0, as its loudness
    // comes from the channel volume.
    EXPECT_EQ(car.waveform, 1);
    EXPECT_EQ(car.key_scale_level, 0);
    EXPECT_EQ(car.attack_rate, 7);
    EXPECT_EQ(car.decay_rate, 15);
    EXPECT_EQ(car.sustain_level, 1);
    EXPECT_EQ(car.release_rate, 7);
    EXPECT_EQ(car.total_level, 0);
    EXPECT_EQ(car.feedback, 0);
    // set 0, instrument 11: 23 21 87 11 F0 A4 00 F7 (key scale levels 2 and 0)
    EXPECT_EQ(fm_a_default_patches[0][11][0].key_scale_level, 2);
    EXPECT_EQ(fm_a_default_patches[0][11][0].total_level, 7);
    EXPECT_EQ(fm_a_default_patches[0][11][1].waveform, 1);
    EXPECT_EQ(fm_a_default_patches[0][11][1].sustain_level, 15);
    // set 1 differs from set 0 in instrument 1's first byte (0x33)
    EXPECT_EQ(fm_a_default_patches[1][1][0].multiple, 3);
    EXPECT_EQ(fm_a_default_patches[1][1][0].key_scale_rate, 1);
}

TEST(FmATables, RebuildingYieldsIdenticalTables) {
    fm_a_build_tables(kClock, 44100);
    std::vector<int> waves(fm_a_full_sine, fm_a_full_sine + 512);
    std::vector<int> noise(fm_a_noise_a_levels, fm_a_noise_a_levels + 64);
    // 65536 is 512 F-numbers * 8 blocks * 16 multiples; the 32768 levels are 16 * 8 * 64 * 4.
    // These are copies, because a rebuild overwrites the tables in place.
    std::vector<uint32_t> phase(&fm_a_phase_steps[0][0][0], &fm_a_phase_steps[0][0][0] + 65536);
    std::vector<uint32_t> levels(&fm_a_total_levels[0][0][0][0],
                                 &fm_a_total_levels[0][0][0][0] + 32768);
    // Building for another rate in between changes the rate-dependent entries, so anything left
    // over from it, or added onto old values, would show in the comparison.
    fm_a_build_tables(kClock, 8000);
    fm_a_build_tables(kClock, 44100);
    EXPECT_EQ(std::vector<int>(fm_a_full_sine, fm_a_full_sine + 512), waves);
    EXPECT_EQ(std::vector<int>(fm_a_noise_a_levels, fm_a_noise_a_levels + 64), noise);
    EXPECT_EQ(std::vector<uint32_t>(&fm_a_phase_steps[0][0][0], &fm_a_phase_steps[0][0][0] + 65536),
              phase);
    EXPECT_EQ(std::vector<uint32_t>(&fm_a_total_levels[0][0][0][0],
                                    &fm_a_total_levels[0][0][0][0] + 32768),
              levels);
}

} // namespace
