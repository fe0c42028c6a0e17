// The level and sine tables, computed in double precision.
#include <cmath>

#include "sound/fm_b/fm_b_tables.h"

int32_t fm_b_level_table[FM_B_LEVEL_ENTRIES];
int32_t fm_b_sine_table[FM_B_SINE_ENTRIES];

// Level table: 256 attenuation steps per octave over 11 octaves, each level
// stored as a positive and a negative entry so that the sign of a sine value
// travels in bit 0 of its index.
static void build_level_table() {
    for (int j = 0; j < 256; j++) {
        const int m = (int)std::floor(65536.0 * std::pow(2.0, (j + 1) * (-1.0 / 256.0)));
        const int g = (m & 0x10) ? (m >> 5) + 1 : (m >> 5);
        for (int k = 0; k < 11; k++) {
            fm_b_level_table[k * 512 + 2 * j] = g >> k;
            fm_b_level_table[k * 512 + 2 * j + 1] = -(g >> k);
        }
    }
}

// Sine table: each entry is the level-table index of |sin| in 1/512 octave
// steps, with the sign in bit 0. The second half is the half-sine wave, whose
// negative half points past the level table (silence).
static void build_sine_table() {
    for (int i = 0; i < 1024; i++) {
        const double s = std::sin((2 * i + 1) * M_PI / 1024.0);
        const double o = ((std::log(1.0 / std::fabs(s)) * 8.0) * (1.0 / std::log(2.0))) * 64.0;
        const int n = (int)o;
        const int half = (n & 1) ? (n >> 1) + 1 : (n >> 1);
        fm_b_sine_table[i] = (s < 0) ? 2 * half + 1 : 2 * half;
    }
    for (int i = 0; i < 1024; i++)
        fm_b_sine_table[1024 + i] = (i & 0x200) ? FM_B_LEVEL_ENTRIES : fm_b_sine_table[i];
}

void fm_b_build_tables() {
    build_level_table();
    build_sine_table();
}
