// FM core A look-up tables. Every double-to-integer conversion truncates
// towards zero; the unsigned ones turn a negative value into 0.
#include "sound/fm_a/fm_a_tables.h"

#include <cmath>

// Each entry is twice the frequency multiple, so that entry 0 can mean one half; the right shift
// by 2 in fm_a_set_rate takes the doubling out again.
const int fm_a_multiples[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Indexed by the top four bits of the F-number, in dB at the steepest key scale setting.
const int fm_a_key_scale_table[16] = {0,  18, 24, 27, 30, 32, 33, 35,
                                      36, 37, 38, 39, 39, 40, 41, 42};

// In env_phase units, where one 0.375 dB step is 1 << 15, so each entry adds 3 dB. The last one
// skips 15 and lands on 0x400000, the full 128 steps.
const uint32_t fm_a_sustain_thresholds[16] = {
    0u << 18, 1u << 18, 2u << 18,  3u << 18,  4u << 18,  5u << 18,  6u << 18,  7u << 18,
    8u << 18, 9u << 18, 10u << 18, 11u << 18, 12u << 18, 13u << 18, 14u << 18, 16u << 18};

// From here on the tables hold zeros until fm_a_build_tables has run. The phase, attack and decay
// steps and the two oscillator steps depend on clock and rate, so all chips share one rate.
int fm_a_vibrato_table[256];
int fm_a_tremolo_table[256];
// Bit 8 of the index is the sign and the low bits are an attenuation, so levels are multiplied by
// adding indices. A sum must stay below 512: the tom-tom's largest is 383 + 126 = 509.
int fm_a_db_to_linear[512];
uint32_t fm_a_attack_curve[128];
int fm_a_full_sine[512];
int fm_a_half_sine[512];
int fm_a_square_wave[512];
uint32_t fm_a_total_levels[16][8][64][4];
uint32_t fm_a_rate_keys[2][8][2];
int fm_a_noise_a_levels[64];
int fm_a_noise_b_levels[8];
FmAPatch fm_a_default_patches[2][19][2];
uint32_t fm_a_phase_steps[512][8][16];
uint32_t fm_a_attack_steps[16][16];
uint32_t fm_a_decay_steps[16][16];
uint32_t fm_a_vibrato_step;
uint32_t fm_a_tremolo_step;

// Indexed by a patch's waveform. Register writes store only 0 or 1 there; the snare drum reads the
// square wave directly.
const int* const fm_a_waves[3] = {fm_a_full_sine, fm_a_half_sine, fm_a_square_wave};

// Two built-in instrument sets; each instrument is 8 register bytes (0x00 to
// 0x07 layout) padded to 16. Instruments 16 to 18 are the rhythm voices.
const uint8_t fm_a_instrument_bytes[2][19][16] = {
    {
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x61, 0x61, 0x1E, 0x17, 0xF0, 0x7F, 0x07, 0x17},
        {0x13, 0x41, 0x0F, 0x0D, 0xCE, 0xD2, 0x43, 0x13},
        {0x03, 0x01, 0x99, 0x04, 0xFF, 0xC3, 0x03, 0x73},
        {0x21, 0x61, 0x1B, 0x07, 0xAF, 0x63, 0x40, 0x28},
        {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x76, 0x08, 0x28},
        {0x31, 0x22, 0x16, 0x05, 0x90, 0x71, 0x00, 0x18},
        {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x10, 0x17},
        {0x23, 0x21, 0x2D, 0x16, 0xC0, 0x70, 0x07, 0x07},
        {0x61, 0x21, 0x1B, 0x06, 0x64, 0x65, 0x18, 0x18},
        {0x61, 0x61, 0x0C, 0x18, 0x85, 0xA0, 0x79, 0x07},
        {0x23, 0x21, 0x87, 0x11, 0xF0, 0xA4, 0x00, 0xF7},
        {0x97, 0xE1, 0x28, 0x07, 0xFF, 0xF3, 0x02, 0xF8},
        {0x61, 0x10, 0x0C, 0x05, 0xF2, 0xC4, 0x40, 0xC8},
        {0x01, 0x01, 0x56, 0x03, 0xB4, 0xB2, 0x23, 0x58},
        {0x61, 0x41, 0x89, 0x03, 0xF1, 0xF4, 0xF0, 0x13},
        {0x04, 0x21, 0x28, 0x00, 0xDF, 0xF8, 0xFF, 0xF8},
        {0x23, 0x22, 0x00, 0x00, 0xD8, 0xF8, 0xF8, 0xF8},
        {0x25, 0x18, 0x00, 0x00, 0xF8, 0xDA, 0xF8, 0x55},
    },
    {
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x33, 0x01, 0x09, 0x0E, 0x94, 0x90, 0x40, 0x01},
        {0x13, 0x41, 0x0F, 0x0D, 0xCE, 0xD3, 0x43, 0x13},
        {0x01, 0x12, 0x1B, 0x06, 0xFF, 0xD2, 0x00, 0x32},
        {0x61, 0x61, 0x1B, 0x07, 0xAF, 0x63, 0x20, 0x28},
        {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x76, 0x08, 0x28},
        {0x66, 0x21, 0x15, 0x00, 0x93, 0x94, 0x20, 0xF8},
        {0x21, 0x61, 0x1C, 0x07, 0x82, 0x81, 0x10, 0x17},
        {0x23, 0x21, 0x20, 0x1F, 0xC0, 0x71, 0x07, 0x47},
        {0x25, 0x31, 0x26, 0x05, 0x64, 0x41, 0x18, 0xF8},
        {0x17, 0x21, 0x28, 0x07, 0xFF, 0x83, 0x02, 0xF8},
        {0x97, 0x81, 0x25, 0x07, 0xCF, 0xC8, 0x02, 0x14},
        {0x21, 0x21, 0x54, 0x0F, 0x80, 0x7F, 0x07, 0x07},
        {0x01, 0x01, 0x56, 0x03, 0xD3, 0xB2, 0x43, 0x58},
        {0x31, 0x21, 0x0C, 0x03, 0x82, 0xC0, 0x40, 0x07},
        {0x21, 0x01, 0x0C, 0x03, 0xD4, 0xD3, 0x40, 0x84},
        {0x04, 0x21, 0x28, 0x00, 0xDF, 0xF8, 0xFF, 0xF8},
        {0x23, 0x22, 0x00, 0x00, 0xA8, 0xF8, 0xF8, 0xF8},
        {0x25, 0x18, 0x00, 0x00, 0xF8, 0xA9, 0xF8, 0x55},
    },
};

// Noise pulse train A: a negative pulse at each of these positions, a
// positive one right after it, silence elsewhere. Train B: -1, +1, -1, +1,
// then four silent positions.
static const int noise_a_negative_pulses[16] = {0,  3,  7,  11, 15, 19, 23, 27,
                                                31, 36, 40, 44, 48, 52, 56, 60};
static const int noise_sign_b[8] = {-1, 1, -1, 1, 0, 0, 0, 0};

// 2 pi / 256 and 2 pi / 512, as the doubles the tables are built with.
static const double step_256 = 0.02454369260617026;
static const double step_512 = 0.01227184630308513;

// Converting a negative double to an unsigned type is undefined in C++, hence the test first.
static uint32_t to_unsigned(double value) {
    return value < 0.0 ? 0u : static_cast<uint32_t>(value);
}

static void build_oscillator_tables() {
    for (int i = 0; i < 256; i++) {
        // 13.75 cents of vibrato depth, 4.8 dB of tremolo depth
        double s = std::sin(i * step_256);
        // A pitch factor with 256 as unity; it swings between 253 and 258.
        fm_a_vibrato_table[i] = static_cast<int>(std::pow(2.0, s * 0.011458333333333334) * 256.0);
        // An attenuation in 0.375 dB steps, from 0 to 12.
        fm_a_tremolo_table[i] = static_cast<int>((s + 1.0) * 6.3999999999999995);
    }
}

static void build_db_to_linear() {
    for (int i = 0; i < 256; i++) {
        // 0.375 dB per step; past 127 steps the output is silent
        int v = static_cast<int>(std::pow(10.0, i * -0.018750000000000003) * 1023.0);
        // Without this, entry 128 and those after it would still hold small values; entry 127 is
        // 4.
        if (i > 127) v = 0;
        fm_a_db_to_linear[i] = v;
        fm_a_db_to_linear[256 + i] = -v;
    }
}

// Maps attack progress (env_phase >> 15) to the attenuation reached, which key_off uses to start a
// release without a jump. Entry 1 is 127 and entry 64 is 17; entry 127 comes out negative and is
// clamped to 0. Entry 0 is set by hand because log(0) is infinite.
static void build_attack_curve() {
    fm_a_attack_curve[0] = 128;
    double c = 1.0 / std::log(128.0);
    for (int l = 1; l < 128; l++) {
        fm_a_attack_curve[l] = to_unsigned(((std::log(static_cast<double>(l)) * -128.0) * c) + 127.0);
    }
}

static void build_total_levels() {
    for (int f = 0; f < 16; f++) {
        for (int b = 0; b < 8; b++) {
            // The table value drops by 6 dB for each octave below block 7. A result of zero or
            // less adds nothing, so low notes are never boosted.
            int d = fm_a_key_scale_table[f] - 6 * (7 - b);
            for (int t = 0; t < 64; t++) {
                for (int k = 0; k < 4; k++) {
                    uint32_t level = 2u * t;
                    // Settings 1, 2 and 3 give 1.5, 3 and 6 dB per octave. With f = 15 and b = 7,
                    // d is 42: setting 1 adds 26 steps (42 >> 2 = 10, times 2.67) and setting 3
                    // adds 112. Setting 0 needs its own test, as the shift alone would still leave
                    // a value.
                    if (k != 0 && d > 0) level += to_unsigned((d >> (3 - k)) * 2.6666666666666665);
                    fm_a_total_levels[f][b][t][k] = level;
                }
            }
        }
    }
}

// The result is the second index of the attack and decay step tables, so it must stay within 0 to
// 15: 0 to 3 without key scale rate, 0 to 15 with it.
static void build_rate_keys() {
    for (uint32_t n = 0; n < 2; n++) {
        for (uint32_t b = 0; b < 8; b++) {
            fm_a_rate_keys[n][b][0] = b >> 1;
            fm_a_rate_keys[n][b][1] = 2 * b + n;
        }
    }
}

static void build_waves() {
    for (int i = 0; i < 128; i++) {
        double s = std::sin(i * step_512);
        // The sine is 0 at i = 0, where the logarithm has no finite value, so that entry keeps
        // 127.
        int level = 127;
        if (s != 0.0) {
            // 20 / 0.375 steps per decade of amplitude
            int a = -static_cast<int>(std::log10(s) * 53.33333333333333);
            level = a > 126 ? 127 : a;
        }
        fm_a_full_sine[i] = level;
        // Only a quarter wave is computed; the second quarter is its mirror image.
        fm_a_full_sine[255 - i] = level;
    }
    // Adding 256 sets the sign bit, which makes the second half wave negative at the same levels.
    for (int i = 0; i < 256; i++) fm_a_full_sine[256 + i] = fm_a_full_sine[i] + 256;
    for (int i = 0; i < 256; i++) {
        fm_a_half_sine[i] = fm_a_full_sine[i];
        fm_a_half_sine[256 + i] = fm_a_full_sine[0];
        // the snare drum's square wave, 6 dB down
        fm_a_square_wave[i] = 16;
        fm_a_square_wave[256 + i] = 16 + 256;
    }
}

// Turns a sign into an index for fm_a_db_to_linear: 0 is full positive, 256 full negative. For
// silence, 127 plus any attenuation of 1 or more passes the last audible step.
static int noise_level(int sign) {
    return sign > 0 ? 0 : sign < 0 ? 256 : 127;
}

static void build_noise_levels() {
    int noise_sign_a[64] = {};
    for (int position : noise_a_negative_pulses) {
        noise_sign_a[position] = -1;
        // The listed positions lie at least 3 apart and end at 60, so this neither overwrites a
        // negative pulse nor leaves the array.
        noise_sign_a[position + 1] = 1;
    }
    for (int i = 0; i < 64; i++) fm_a_noise_a_levels[i] = noise_level(noise_sign_a[i]);
    for (int i = 0; i < 8; i++) fm_a_noise_b_levels[i] = noise_level(noise_sign_b[i]);
}

static void build_default_patches() {
    for (int set = 0; set < 2; set++) {
        for (int i = 0; i < 19; i++) {
            fm_a_unpack_patch(fm_a_instrument_bytes[set][i], fm_a_default_patches[set][i]);
        }
    }
}

void fm_a_build_tables(int clock, int rate) {
    build_oscillator_tables();
    build_db_to_linear();
    build_attack_curve();
    build_total_levels();
    build_rate_keys();
    build_waves();
    build_noise_levels();
    build_default_patches();
    fm_a_set_rate(clock, rate);
}

// Can be called alone when only the clock or rate changes. Slots keep copies of their steps, so
// fm_a_refresh must follow for existing chips. The rate must not be 0 and the clock must be at
// least 72, since both become divisors.
void fm_a_set_rate(int clock, int rate) {
    double clk = static_cast<uint32_t>(clock);
    double per_sample = 1.0 / static_cast<double>(static_cast<uint32_t>(rate));
    // The chip computes one sample per 72 clocks: rescale an increment per
    // chip sample to one per host sample, rounded to the nearest integer.
    auto adjust = [&](int x) {
        // At a clock of 3579545 and a rate of 44100 the ratio is about 1.127, so an increment of
        // 1000 becomes 1127.
        return to_unsigned(((clk * x) * 0.013888888888888888) * per_sample + 0.5);
    };

    for (uint32_t f = 0; f < 512; f++) {
        for (uint32_t b = 0; b < 8; b++) {
            for (int m = 0; m < 16; m++) {
                // Shifting left before right keeps the low F-number bits in high blocks. For f =
                // 256, b = 4 and multiple 2 this is 8192 >> 2 = 2048.
                uint32_t base = ((f * static_cast<uint32_t>(fm_a_multiples[m])) << b) >> 2;
                fm_a_phase_steps[f][b][m] = adjust(static_cast<int>(base));
            }
        }
    }

    for (int k = 0; k < 16; k++) {
        // Rate 0 never advances the envelope.
        fm_a_decay_steps[0][k] = 0;
        fm_a_attack_steps[0][k] = 0;
        fm_a_attack_steps[15][k] = 0x400000; // completes in one sample
    }
    for (int r = 1; r < 16; r++) {
        for (int k = 0; k < 16; k++) {
            // The key raises the rate by its upper bits, capped at 15, and its low two bits pick a
            // step in between. With r = 7 and k = 6, rm is 8 and rl is 2: decay is 6 << 7 = 768
            // and attack 18 << 9 = 9216.
            int rm = r + (k >> 2);
            if (rm > 15) rm = 15;
            int rl = k & 3;
            fm_a_decay_steps[r][k] = adjust((rl + 4) << (rm - 1));
            // Row 15 is left out to keep the one-sample attack set above.
            if (r < 15) fm_a_attack_steps[r][k] = adjust((3 * rl + 12) << (rm + 1));
        }
    }

    double chip_rate = static_cast<double>(static_cast<uint32_t>(clock) / 72u);
    double w = 1.0 / chip_rate;
    // 6.4 Hz vibrato and 3.7 Hz tremolo over 16-bit oscillator phases
    fm_a_vibrato_step = to_unsigned((((w * 419430.4) * clk) * 0.013888888888888888) * per_sample + 0.5);
    // Both steps are small integers, so rounding shifts the real speed: at 44100 Hz the vibrato's
    // 9.51 becomes 10, about 6.7 Hz.
    fm_a_tremolo_step = to_unsigned((((w * 242483.2) * clk) * 0.013888888888888888) * per_sample + 0.5);
}

// The tables have static storage, so there is nothing to free and their contents stay valid.
void fm_a_release_tables() {}
