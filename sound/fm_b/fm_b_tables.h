// The chip's constant tables, and the level and sine tables built from the
// math library when the first chip is created.
#pragma once

#include <array>
#include <cstdint>

#include "sound/fm_b/fm_b.h"

// Frequency multiples, doubled so that MUL 0 (one half) is an integer.
inline constexpr std::array<uint8_t, 16> fm_b_multipliers = {1,  2,  4,  6,  8,  10, 12, 14,
                                                             16, 18, 20, 20, 24, 24, 30, 30};

// 3 dB (8 envelope units) per sustain-level step.
inline constexpr std::array<uint32_t, 16> fm_b_sustain_levels = {
    0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120};

// Key-scale attenuation by block (rows) and the top four F-number bits.
inline constexpr std::array<int, 128> fm_b_scale_table = {
    0, 0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   //
    0, 0,  0,  0,  0,  0,  0,  0,  0,  4,   6,   8,   10,  12,  14,  16,  //
    0, 0,  0,  0,  0,  6,  10, 14, 16, 20,  22,  24,  26,  28,  30,  32,  //
    0, 0,  0,  10, 16, 22, 26, 30, 32, 36,  38,  40,  42,  44,  46,  48,  //
    0, 0,  16, 26, 32, 38, 42, 46, 48, 52,  54,  56,  58,  60,  62,  64,  //
    0, 16, 32, 42, 48, 54, 58, 62, 64, 68,  70,  72,  74,  76,  78,  80,  //
    0, 32, 48, 58, 64, 70, 74, 78, 80, 84,  86,  88,  90,  92,  94,  96,  //
    0, 48, 64, 74, 80, 86, 90, 94, 96, 100, 102, 104, 106, 108, 110, 112, //
};

// The offset of the increment table's row of zeros (rate 0).
inline constexpr uint8_t FM_B_ZERO_ROW = 112;

// Envelope rate index (rate field + rate offset) to the offset of a row of the
// increment table. Rate 0 (0-15) selects the row of zeros; 16-67 cycle through
// rows 0-3 and 68 and up climb through rows 4-12.
inline constexpr std::array<uint8_t, 96> fm_b_rate_rows = [] {
    std::array<uint8_t, 96> rows{};
    for (int i = 0; i < 96; i++) {
        if (i < 16) rows[i] = FM_B_ZERO_ROW;
        else if (i < 68) rows[i] = (uint8_t)(8 * (i & 3));
        else if (i < 76) rows[i] = (uint8_t)(32 + 8 * (i - 68));
        else rows[i] = 96;
    }
    return rows;
}();

// The same index to the tick shift: a step every 2^shift envelope ticks.
inline constexpr std::array<uint8_t, 96> fm_b_rate_shifts = [] {
    std::array<uint8_t, 96> shifts{};
    for (int i = 16; i < 68; i++) shifts[i] = (uint8_t)(13 - (i - 16) / 4);
    return shifts;
}();

// Envelope increments: 15 rows of 8, row r at offset 8r, column chosen by the
// tick count.
inline constexpr std::array<uint8_t, 15 * 8> fm_b_envelope_steps = {
    0, 1, 0, 1, 0, 1, 0, 1, //
    0, 1, 0, 1, 1, 1, 0, 1, //
    0, 1, 1, 1, 0, 1, 1, 1, //
    0, 1, 1, 1, 1, 1, 1, 1, //
    1, 1, 1, 1, 1, 1, 1, 1, //
    1, 1, 1, 2, 1, 1, 1, 2, //
    1, 2, 1, 2, 1, 2, 1, 2, //
    1, 2, 2, 2, 1, 2, 2, 2, //
    2, 2, 2, 2, 2, 2, 2, 2, //
    2, 2, 2, 4, 2, 2, 2, 4, //
    2, 4, 2, 4, 2, 4, 2, 4, //
    2, 4, 4, 4, 2, 4, 4, 4, //
    4, 4, 4, 4, 4, 4, 4, 4, //
    8, 8, 8, 8, 8, 8, 8, 8, // row 13: instant attack
    0, 0, 0, 0, 0, 0, 0, 0, // row 14: rate 0
};
inline constexpr uint8_t FM_B_INSTANT_ATTACK_ROW = 104;

// Amplitude LFO: a triangle from 0 up to 26 and back over 210 positions.
inline constexpr std::array<uint8_t, 210> fm_b_tremolo_table = [] {
    std::array<uint8_t, 210> t{};
    int n = 7;
    for (int v = 1; v <= 25; v++)
        for (int k = 0; k < 4; k++) t[n++] = (uint8_t)v;
    for (int k = 0; k < 3; k++) t[n++] = 26;
    for (int v = 25; v >= 1; v--)
        for (int k = 0; k < 4; k++) t[n++] = (uint8_t)v;
    return t;
}();

// Vibrato offset of the doubled F-number: row = F-number bits 8-6, column =
// vibrato step.
inline constexpr std::array<int8_t, 64> fm_b_vibrato_table = [] {
    std::array<int8_t, 64> t{};
    for (int n = 0; n < 8; n++) {
        const int h = n / 2;
        const int row[8] = {n, h, 0, -h, -n, -h, 0, h};
        for (int s = 0; s < 8; s++) t[8 * n + s] = (int8_t)row[s];
    }
    return t;
}();

// Instrument bytes in register order 0x00-0x07: 0 the user instrument until
// written, 1-15 built in, 16 bass drum, 17 high hat and snare drum, 18 tom-tom
// and top cymbal.
inline constexpr uint8_t fm_b_instrument_rom[FM_B_INSTRUMENTS][8] = {
    {0x49, 0x4C, 0x4C, 0x12, 0x00, 0x00, 0x00, 0x00},
    {0x61, 0x61, 0x1E, 0x17, 0xF0, 0x78, 0x00, 0x17},
    {0x13, 0x41, 0x1E, 0x0D, 0xD7, 0xF7, 0x13, 0x13},
    {0x13, 0x01, 0x99, 0x04, 0xF2, 0xF4, 0x11, 0x23},
    {0x21, 0x61, 0x1B, 0x07, 0xAF, 0x64, 0x40, 0x27},
    {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x75, 0x08, 0x18},
    {0x31, 0x22, 0x16, 0x05, 0x90, 0x71, 0x00, 0x13},
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x80, 0x10, 0x17},
    {0x23, 0x21, 0x2D, 0x16, 0xC0, 0x70, 0x07, 0x07},
    {0x61, 0x61, 0x1B, 0x06, 0x64, 0x65, 0x10, 0x17},
    {0x61, 0x61, 0x0C, 0x18, 0x85, 0xF0, 0x70, 0x07},
    {0x23, 0x01, 0x07, 0x11, 0xF0, 0xA4, 0x00, 0x22},
    {0x97, 0xC1, 0x24, 0x07, 0xFF, 0xF8, 0x22, 0x12},
    {0x61, 0x10, 0x0C, 0x05, 0xF2, 0xF4, 0x40, 0x44},
    {0x01, 0x01, 0x55, 0x03, 0xF3, 0x92, 0xF3, 0xF3},
    {0x61, 0x41, 0x89, 0x03, 0xF1, 0xF4, 0xF0, 0x13},
    {0x01, 0x01, 0x16, 0x00, 0xFD, 0xF8, 0x2F, 0x6D},
    {0x01, 0x01, 0x00, 0x00, 0xD8, 0xD8, 0xF9, 0xF8},
    {0x05, 0x01, 0x00, 0x00, 0xF8, 0xBA, 0x49, 0x55},
};

// Builds fm_b_level_table and fm_b_sine_table.
void fm_b_build_tables();
