// Figures of the chip itself, measured in the rendered sound: pitch, key-scale
// and sustain levels in dB, decay times, LFO rates.
#include "tests/common/fm_pitch_cases.h"
#include "tests/fm_b/fm_b_test_util.h"

namespace {

class FmBPitch : public FmBChipTest, public ::testing::WithParamInterface<FmPitchCase> {};

TEST_P(FmBPitch, NoteFrequencyFollowsFNumberBlockAndMultiple) {
    const FmPitchCase& p = GetParam();
    start(p.rate);
    Voice v;
    v.mul = p.multiple;
    user_instrument(v.bytes());
    write(0x30, 0x00);
    key_on(0, p.fnum, p.block);
    const std::vector<int16_t> out = melody(2.0);
    const double expected = fm_note_frequency(p, CHIP_CLOCK);
    EXPECT_NEAR(frequency(out, samples(0.05), p.rate), expected, expected * 0.005)
        << "F " << p.fnum << " block " << p.block << " MUL " << p.multiple;
}

INSTANTIATE_TEST_SUITE_P(Notes, FmBPitch, ::testing::ValuesIn(FM_PITCH_CASES),
                         fm_pitch_case_name);

// Peak level in dB relative to full scale (2042) of a held note.
double held_level_db(const std::vector<int16_t>& out) {
    return decibels(peak(out, out.size() / 2) / 2042.0);
}

// Tolerance for a level of `db`: 1 % of it, plus the rounding of an integer
// amplitude, which grows as the level falls.
double level_tolerance(double db) {
    return 0.05 + 0.01 * std::fabs(db) + decibels(1.0 + 1.0 / (2042.0 * std::pow(10.0, db / 20)));
}

class FmBLevels : public FmBChipTest {
protected:
    double note_db(const Voice& v, int fnum, int block) {
        start(22050);
        user_instrument(v.bytes());
        write(0x30, 0x00);
        key_on(0, fnum, block);
        return held_level_db(melody(0.5));
    }
};

TEST_F(FmBLevels, KeyScaleLevelAttenuatesPerOctave) {
    // KSL 1, 2 and 3 attenuate 1.5, 3 and 6 dB per octave; KSL 0 not at all.
    const double per_octave[4] = {0, 1.5, 3, 6};
    for (int ksl = 0; ksl < 4; ksl++) {
        Voice v;
        v.ksl = ksl;
        const double low = note_db(v, 0x1FF, 3), high = note_db(v, 0x1FF, 4);
        EXPECT_NEAR(low - high, per_octave[ksl], 0.1) << "KSL " << ksl;
        if (ksl == 0) {
            EXPECT_NEAR(low, 0.0, 0.05);
        }
    }
}

TEST_F(FmBLevels, SustainLevelsAreThreeDecibelSteps) {
    for (int sl : {1, 2, 5, 10, 15}) {
        Voice v;
        v.dr = 15;
        v.sl = sl;
        EXPECT_NEAR(note_db(v, 290, 4), -3.0 * sl, level_tolerance(-3.0 * sl)) << "SL " << sl;
    }
}

TEST_F(FmBLevels, VolumeRegisterIsThreeDecibelSteps) {
    for (int volume : {1, 4, 15}) {
        start(22050);
        user_instrument(Voice().bytes());
        write(0x30, volume);
        key_on(0, 290, 4);
        EXPECT_NEAR(held_level_db(melody(0.5)), -3.0 * volume, level_tolerance(-3.0 * volume))
            << volume;
    }
}

// Peak level in dB of consecutive windows.
std::vector<double> window_levels(const std::vector<int16_t>& out, int window) {
    std::vector<double> db;
    for (size_t i = 0; i + window <= out.size(); i += window) {
        const int p = peak(out, i, i + window);
        db.push_back(p ? decibels(p / 2042.0) : -200.0);
    }
    return db;
}

TEST_F(FmBLevels, DecayOfFortyEightDecibelsTakesTheChipsTime) {
    // Without key scaling, 0 to 48 dB takes 21.1 s at decay rate 1 and halves
    // with every rate step.
    const double seconds_48db[] = {0, 21.1, 10.55, 5.27};
    for (int dr = 1; dr <= 3; dr++) {
        start(22050);
        Voice v;
        v.mul = 4;
        v.dr = dr;
        v.sl = 15; // the decay ends at 45 dB
        user_instrument(v.bytes());
        write(0x30, 0x00);
        key_on(0, 511, 1);
        const int window = 1102; // 50 ms
        const std::vector<double> db = window_levels(melody(seconds_48db[dr]), window);
        // Least-squares slope over the straight part of the decay.
        double n = 0, st = 0, sd = 0, stt = 0, std_ = 0;
        for (size_t i = 0; i < db.size(); i++) {
            if (db[i] > -3 || db[i] < -42) continue;
            const double t = (i + 0.5) * window / 22050.0;
            n++, st += t, sd += db[i], stt += t * t, std_ += t * db[i];
        }
        ASSERT_GT(n, 20) << "DR " << dr;
        const double slope = (n * std_ - st * sd) / (n * stt - st * st);
        EXPECT_NEAR(-48.0 / slope, seconds_48db[dr], seconds_48db[dr] * 0.02) << "DR " << dr;
    }
}

TEST_F(FmBLevels, TremoloIsThreePointSevenHertzAndAboutFiveDecibelsDeep) {
    Voice v;
    v.am = true;
    user_instrument(v.bytes());
    write(0x30, 0x00);
    key_on(0, 290, 4);
    const int window = 110; // 5 ms: four cycles of 440 Hz
    const std::vector<double> db = window_levels(melody(4.0), window);
    std::vector<double> t, value;
    double lo = 0, hi = -100;
    for (size_t i = 4; i < db.size(); i++) {
        t.push_back((i + 0.5) * window / 22050.0);
        value.push_back(db[i]);
        lo = std::min(lo, db[i]), hi = std::max(hi, db[i]);
    }
    // The amplitude LFO runs through 210 positions of 64 chip samples.
    EXPECT_NEAR(dominant_frequency(t, value, 1, 10), CHIP_RATE / 13440, 0.02);
    EXPECT_NEAR(hi - lo, 4.8, 0.2);
}

TEST_F(FmBLevels, VibratoIsSixHertz) {
    start(44100);
    Voice v;
    v.vib = true;
    user_instrument(v.bytes());
    write(0x30, 0x00);
    key_on(0, 0x1FF, 3);
    const std::vector<int16_t> out = melody(4.0);
    const std::vector<double> crossings = rising_crossings(out, samples(0.05));
    std::vector<double> t, pitch;
    double lo = 1e9, hi = 0;
    for (size_t i = 4; i < crossings.size(); i += 4) {
        const double f = 4 * 44100.0 / (crossings[i] - crossings[i - 4]);
        t.push_back(crossings[i] / 44100.0);
        pitch.push_back(f);
        lo = std::min(lo, f), hi = std::max(hi, f);
    }
    // Eight vibrato steps of 1024 chip samples.
    EXPECT_NEAR(dominant_frequency(t, pitch, 1, 12), CHIP_RATE / 8192, 0.03);
    // Depth: a swing of about 14 cents either way at the top of the F range.
    const double cents = 1200 * std::log2(hi / lo) / 2;
    EXPECT_GT(cents, 8);
    EXPECT_LT(cents, 16);
}

} // namespace
