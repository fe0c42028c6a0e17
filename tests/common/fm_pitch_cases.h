// Note pitch of the FM chip, the same for both cores: one chip sample per 72
// clocks, and F-number x chip rate x 2^block / 2^19 x the slot's multiple.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

struct FmPitchCase {
    int fnum, block, multiple, rate;
};

inline constexpr FmPitchCase FM_PITCH_CASES[] = {
    {290, 4, 1, 22050}, // A 440 Hz
    {290, 4, 1, 44100}, {290, 4, 1, 8000},
    {172, 4, 1, 22050}, // middle C
    {290, 3, 2, 22050}, {290, 4, 0, 22050}, {511, 1, 1, 22050}, {100, 7, 1, 48000},
    {300, 0, 15, 22050}, {400, 2, 11, 22050}, {257, 5, 3, 44100},
};

// Each case's name in the test run: "f290_block4_mul1_22050hz".
inline std::string fm_pitch_case_name(const ::testing::TestParamInfo<FmPitchCase>& info) {
    const FmPitchCase& p = info.param;
    char name[64];
    std::snprintf(name, sizeof name, "f%d_block%d_mul%d_%dhz", p.fnum, p.block, p.multiple, p.rate);
    return name;
}

inline double fm_note_frequency(const FmPitchCase& p, double clock = 3579545.0) {
    // The chip's frequency multiples; index 0 is one half.
    static const double multiples[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
    return p.fnum * (clock / 72.0) * std::ldexp(1.0, p.block) / 524288.0 * multiples[p.multiple];
}
