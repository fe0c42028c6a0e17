// The level and sine tables built at start, and the rates derived from the
// clock and the output rate.
#include "tests/fm_b/fm_b_test_util.h"

namespace {

class FmBTables : public FmBChipTest {};

TEST_F(FmBTables, LevelTableCheckpoints) {
    EXPECT_EQ(fm_b_level_table[0], 2042);
    EXPECT_EQ(fm_b_level_table[2], 2037);
    EXPECT_EQ(fm_b_level_table[4], 2031);
    EXPECT_EQ(fm_b_level_table[510], 1024);
    for (int i = 0; i < FM_B_LEVEL_ENTRIES; i += 2) {
        ASSERT_EQ(fm_b_level_table[i + 1], -fm_b_level_table[i]) << i;
        // Each block of 512 entries is the previous octave halved.
        if (i >= 512) {
            ASSERT_EQ(fm_b_level_table[i], fm_b_level_table[i % 512] >> (i / 512)) << i;
        }
    }
    EXPECT_EQ(fm_b_level_table[FM_B_LEVEL_ENTRIES - 2], 1); // 2042 >> 10
}

TEST_F(FmBTables, SineThroughTheLevelTableIsASine) {
    // Peaks at a quarter and three quarters of the period, with the sign in bit 0.
    EXPECT_EQ(fm_b_sine_table[255], 0);
    EXPECT_EQ(fm_b_sine_table[256], 0);
    EXPECT_EQ(fm_b_sine_table[767], 1);
    for (int i = 0; i < 1024; i++) {
        const double s = std::sin((2 * i + 1) * M_PI / 1024);
        const int32_t index = fm_b_sine_table[i];
        const double amplitude = index < FM_B_LEVEL_ENTRIES ? fm_b_level_table[index] : 0;
        // Within 0.1 dB, or one step of the integer amplitude near the zero crossings.
        ASSERT_NEAR(amplitude / 2048.0, s, std::max(std::fabs(s) * 0.012, 1.5 / 2048)) << i;
        const int mirror = i < 512 ? 511 - i : 1535 - i; // same value within each half
        ASSERT_EQ(fm_b_sine_table[i], fm_b_sine_table[mirror]) << i;
        ASSERT_EQ(fm_b_sine_table[(i + 512) & 1023], fm_b_sine_table[i] ^ 1) << i;
    }
}

TEST_F(FmBTables, HalfSineSilencesTheNegativeHalf) {
    for (int i = 0; i < 1024; i++) {
        const int32_t expected = i < 512 ? fm_b_sine_table[i] : FM_B_LEVEL_ENTRIES;
        ASSERT_EQ(fm_b_sine_table[1024 + i], expected) << i;
    }
}

struct RateCase {
    int rate;
    double step_ratio;
};

class FmBRates : public FmBChipTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FmBRates, StepsFollowTheChipRateOverTheOutputRate) {
    start(GetParam().rate);
    const FmBChip& c = chip();
    EXPECT_NEAR(c.step_ratio, GetParam().step_ratio, 5e-5);
    // One envelope and noise tick per chip sample (clock / 72), in 16.16.
    EXPECT_NEAR(c.envelope_clock_step / 65536.0, CHIP_RATE / GetParam().rate, 1.0 / 65536);
    EXPECT_EQ(c.noise_clock_step, c.envelope_clock_step);
    EXPECT_EQ(c.envelope_clock_period, 65536u);
    EXPECT_EQ(c.noise_register, 1u);
}

INSTANTIATE_TEST_SUITE_P(Rates, FmBRates,
                         ::testing::Values(RateCase{22050, 2.2547}, RateCase{44100, 1.12734},
                                           RateCase{8000, 6.21449}, RateCase{48000, 1.03575}),
                         [](const auto& info) { return std::to_string(info.param.rate) + "hz"; });

} // namespace
