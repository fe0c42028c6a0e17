// Figures of the chip itself, measured in the rendered sound or the slot's
// envelope: pitch, attack and decay times, sustain and volume steps.
#include "tests/common/fm_pitch_cases.h"
#include "tests/fm_a/fm_a_fixture.h"

#include <cmath>

namespace {


double decibels(double ratio) { return 20.0 * std::log10(ratio); }

int peak(const std::vector<int16_t>& s, size_t from, size_t to) {
    int p = 0;
    for (size_t i = from; i < std::min(to, s.size()); i++) p = std::max(p, std::abs(int(s[i])));
    return p;
}

// Frequency from the rising zero crossings, linearly interpolated.
double frequency(const std::vector<int16_t>& s, size_t from, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < s.size(); i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            crossings++;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

class FmAPitch : public FmAChipTest, public ::testing::WithParamInterface<FmPitchCase> {};

TEST_P(FmAPitch, NoteFrequencyFollowsFNumberBlockAndMultiple) {
    const FmPitchCase& p = GetParam();
    start(p.rate);
    program_sine(15, 0, 0, 0);
    write(0x01, 0x20 | p.multiple);
    key_on(0, 0, p.fnum, p.block);
    FmAStreams out = render(2 * p.rate);
    double expected = fm_note_frequency(p, kFmClock);
    EXPECT_NEAR(frequency(out.melodic, p.rate / 20, p.rate), expected, expected * 0.005);
}

INSTANTIATE_TEST_SUITE_P(Notes, FmAPitch, ::testing::ValuesIn(FM_PITCH_CASES),
                         fm_pitch_case_name);

using FmAFigures = FmAChipTest;

TEST_F(FmAFigures, AttackTimesMatchTheChipTable) {
    // the chip's attack time, no key scaling: 1730.15 ms at attack rate 1,
    // halving with every rate step
    struct Case {
        int rate, attack;
    };
    for (Case c : {Case{44100, 1}, Case{44100, 4}, Case{44100, 8}, Case{44100, 11},
                   Case{22050, 6}, Case{48000, 9}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, attack rate " << c.attack);
        start(c.rate);
        program_sine(c.attack, 0, 0, 0);
        key_on(0, 0, 290, 1); // block 1: rate key 0
        ASSERT_EQ(slot(1)->rate_key, 0u);
        int samples = 0;
        while (slot(1)->env_state == FM_A_ENV_ATTACK && samples < 10 * c.rate) {
            render(1);
            samples++;
        }
        double ms = 1000.0 * (samples - 1) / c.rate; // the last sample is the first of the decay
        double expected = 1730.15 / std::ldexp(1.0, c.attack - 1);
        EXPECT_NEAR(ms, expected, expected * 0.03);
    }
}

// Peak level of a held note in dB below the full-scale channel output
// (4080), with a tolerance for the output's steps of 16 at low levels.
struct Level {
    double db, tolerance;
};

Level held_level(const std::vector<int16_t>& out) {
    int p = peak(out, out.size() / 2, out.size());
    return {decibels(p / 4080.0), 0.05 + decibels(1.0 + 16.0 / p)};
}

TEST_F(FmAFigures, SustainLevelsAreThreeDecibelSteps) {
    for (int sl = 1; sl <= 10; sl++) {
        start(22050);
        program_sine(15, 15, sl, 0);
        key_on(0, 0, 290, 4);
        Level level = held_level(render(11025).melodic);
        EXPECT_NEAR(level.db, -3.0 * sl, level.tolerance) << "sustain level " << sl;
    }
    // the deepest sustain level decays to silence
    start(22050);
    program_sine(15, 15, 15, 0);
    key_on(0, 0, 290, 4);
    FmAStreams out = render(11025);
    EXPECT_EQ(peak(out.melodic, 5000, 11025), 0);
}

TEST_F(FmAFigures, VolumeRegisterIsThreeDecibelSteps) {
    for (int volume : {1, 4, 8}) {
        start(22050);
        program_sine(15, 0, 0, 0);
        key_on(0, 0, 290, 4);
        write(0x30, volume);
        Level level = held_level(render(11025).melodic);
        EXPECT_NEAR(level.db, -3.0 * volume, level.tolerance) << "volume " << volume;
    }
}

TEST_F(FmAFigures, DecayOfFortyEightDecibelsTakesTheChipsTime) {
    // without key scaling, 0 to 48 dB takes 21.1 s at decay rate 1 and
    // halves with every rate step
    const double seconds_48db[] = {0, 21.1, 10.55, 5.27};
    const int rate = 22050;
    for (int dr = 1; dr <= 3; dr++) {
        start(rate);
        program_sine(15, dr, 15, 0);
        write(0x01, 0x24); // multiple 4 for enough zero crossings per window
        key_on(0, 0, 511, 1);
        FmAStreams out = render(int(seconds_48db[dr] * rate));
        const int window = rate / 20;
        // least-squares slope of the windows' peak levels, in dB per second,
        // over the part of the decay well above the output's resolution
        double n = 0, st = 0, sd = 0, stt = 0, std_ = 0;
        for (size_t i = 0; (i + 1) * window <= out.melodic.size(); i++) {
            int p = peak(out.melodic, i * window, (i + 1) * window);
            if (p == 0) continue;
            double db = decibels(p / 4080.0);
            if (db > -3 || db < -30) continue;
            double t = (i + 0.5) * window / rate;
            n++, st += t, sd += db, stt += t * t, std_ += t * db;
        }
        ASSERT_GT(n, 20) << "decay rate " << dr;
        double slope = (n * std_ - st * sd) / (n * stt - st * st);
        EXPECT_NEAR(-48.0 / slope, seconds_48db[dr], seconds_48db[dr] * 0.02) << "decay rate " << dr;
    }
}

} // namespace
