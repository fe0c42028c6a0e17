// Helpers for the FM core B suites: a chip fixture driven through its ports,
// instrument bytes in register order, and measurements of rendered sound.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sound/fm_b/fm_b.h"

inline constexpr int CHIP_CLOCK = 3579545;
inline constexpr double CHIP_RATE = CHIP_CLOCK / 72.0; // the chip's own sample rate

// Byte-exact copies and comparisons of the core's records.
template <typename T> T copy_of(const T& record) {
    T copy{};
    std::memcpy(&copy, &record, sizeof(T));
    return copy;
}

template <typename T> bool same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

struct Rendered {
    std::vector<int16_t> melody, rhythm;
};

// A test voice: the modulator is keyed but never rises (attack rate 0), so
// the carrier plays a plain sine.
struct Voice {
    int mul = 1;        // carrier frequency multiple
    int ar = 15, dr = 0, sl = 0, rr = 0;
    int ksl = 0;        // carrier key-scale level
    bool ksr = false;   // carrier key scaling of rates
    bool sustained = true;
    bool am = false, vib = false;

    std::vector<uint8_t> bytes() const {
        const uint8_t car = (uint8_t)((am ? 0x80 : 0) | (vib ? 0x40 : 0) | (sustained ? 0x20 : 0) |
                                      (ksr ? 0x10 : 0) | mul);
        return {0x21, car, 0x3F, (uint8_t)(ksl << 6), 0x00, (uint8_t)(ar << 4 | dr), 0x00,
                (uint8_t)(sl << 4 | rr)};
    }
};

class FmBChipTest : public ::testing::Test {
protected:
    void SetUp() override { start(22050); }
    void TearDown() override { fm_b_shutdown(); }

    void start(int rate) {
        fm_b_shutdown();
        rate_ = rate;
        ASSERT_EQ(fm_b_init(1, CHIP_CLOCK, rate), 0);
        fm_b_reset(0);
    }

    FmBChip& chip() { return *fm_b_chips[0]; }
    FmBChannel& channel(int c) { return chip().channels[c]; }

    void write(int reg, int value) {
        fm_b_write_port(0, 0, reg);
        fm_b_write_port(0, 1, value);
    }

    void user_instrument(const std::vector<uint8_t>& bytes) {
        for (int i = 0; i < 8; i++) write(i, bytes[i]);
    }

    // Pitch, then key on with block and F-number bit 8.
    void key_on(int c, int fnum, int block, bool sustain = false) {
        write(0x10 + c, fnum & 0xFF);
        write(0x20 + c, 0x10 | (sustain ? 0x20 : 0) | block << 1 | (fnum >> 8 & 1));
    }

    void key_off(int c) { write(0x20 + c, channel(c).pitch_word >> 8); }

    Rendered render(int count, int chunk = 0) {
        Rendered r;
        r.melody.assign(count, 0);
        r.rhythm.assign(count, 0);
        for (int done = 0; done < count;) {
            const int n = chunk > 0 ? std::min(chunk, count - done) : count - done;
            int16_t* pair[2] = {r.melody.data() + done, r.rhythm.data() + done};
            fm_b_render(0, pair, n);
            done += n;
        }
        return r;
    }

    std::vector<int16_t> melody(double seconds) { return render(samples(seconds)).melody; }
    int samples(double seconds) const { return (int)(seconds * rate_); }

    int rate_ = 22050;
};

inline int peak(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
    int p = 0;
    for (size_t i = from; i < std::min(to, s.size()); i++) p = std::max(p, std::abs((int)s[i]));
    return p;
}

inline double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// Times (in samples) of the rising zero crossings, linearly interpolated.
inline std::vector<double> rising_crossings(const std::vector<int16_t>& s, size_t from) {
    std::vector<double> t;
    for (size_t i = from + 1; i < s.size(); i++)
        if (s[i - 1] < 0 && s[i] >= 0) t.push_back(i - 1 + (double)-s[i - 1] / (s[i] - s[i - 1]));
    return t;
}

inline double frequency(const std::vector<int16_t>& s, size_t from, double rate) {
    const std::vector<double> t = rising_crossings(s, from);
    if (t.size() < 2) return 0;
    return (t.size() - 1) * rate / (t.back() - t.front());
}

// The frequency in [lo, hi] Hz at which the series (time in seconds, value)
// has the largest Fourier component: the rate of a slow modulation.
inline double dominant_frequency(const std::vector<double>& time, const std::vector<double>& value,
                                 double lo, double hi) {
    double mean = 0;
    for (double v : value) mean += v;
    mean /= value.size();
    double best = lo, best_power = -1;
    for (double f = lo; f <= hi; f += 0.001) {
        double re = 0, im = 0;
        for (size_t i = 0; i < time.size(); i++) {
            re += (value[i] - mean) * std::cos(2 * M_PI * f * time[i]);
            im += (value[i] - mean) * std::sin(2 * M_PI * f * time[i]);
        }
        if (re * re + im * im > best_power) {
            best_power = re * re + im * im;
            best = f;
        }
    }
    return best;
}
