// Per-sample steps: noise register and trains, envelope transitions, the
// attenuation limit and the modulator's feedback.
#include "tests/fm_a/fm_a_fixture.h"

namespace {

using FmAEnvelope = FmAChipTest;

TEST_F(FmAEnvelope, NoiseRegisterSequence) {
    // runs of equal noise bits from the reset seed
    const int runs[][2] = {{13, 0}, {3, 1}, {10, 0}, {6, 1}, {7, 0}, {1, 1}};
    for (const auto& run : runs) {
        for (int i = 0; i < run[0]; i++) {
            render(1);
            EXPECT_EQ(chip->noise_bit, run[1]);
        }
    }
    EXPECT_EQ(chip->noise_seed, 0x3F01u);
}

// With a step of 0 the phase neither wraps nor passes 16, the two events that change a level, so
// the initial 0 stays.
TEST_F(FmAEnvelope, NoiseTrainsWithoutStepKeepTheirLevel) {
    render(2000);
    EXPECT_EQ(chip->noise_a_level, 0);
    EXPECT_EQ(chip->noise_b_level, 0);
}

TEST_F(FmAEnvelope, NoiseTrainTakesLevelOnWrapThenMutes) {
    write(0x17, 0x00);
    write(0x27, 0x0F); // F-number 0x100, block 7: a step of 0x8000 wraps every sample
    write(0x17, 0x00);
    EXPECT_EQ(chip->noise_a_step, 0x8000u);
    // 64 wraps visit the whole level table once; the last brings the index back to entry 0.
    for (int i = 1; i <= 64; i++) {
        render(1);
        EXPECT_EQ(chip->noise_a_index, i & 63);
        EXPECT_EQ(chip->noise_a_level, fm_a_noise_a_levels[i & 63]);
    }
    write(0x27, 0x00);
    write(0x17, 0x18); // step 24
    // Starting from 0, one step puts the phase at 24, above the limit of 16 and far from a wrap.
    chip->noise_a_phase = 0;
    render(1); // past 16 without a wrap: mute
    EXPECT_EQ(chip->noise_a_level, 127);
}

TEST_F(FmAEnvelope, AttackRateExtremes) {
    // The first four arguments are attack rate, decay rate, sustain level and release rate.
    program_sine(15, 0, 0, 4);
    key_on(0, 0, 290, 4);
    render(1);
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_DECAY);
    EXPECT_EQ(slot(1)->env_out, 0u);
    render(1); // sustain level 0: the decay ends at once
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_HOLD);

    start(44100);
    program_sine(0, 0, 0, 4);
    key_on(0, 0, 290, 4);
    // At attack rate 0 the envelope never moves, so the note stays in its attack, fully
    // attenuated, however long it is held.
    FmAStreams out = render(4000);
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_ATTACK);
    EXPECT_EQ(slot(1)->env_out, 127u);
    EXPECT_EQ(out.melodic, std::vector<int16_t>(4000, 0));
    // The same block and F-number bit 8 are written without the key bit 0x10, so only the key
    // changes. Released out of silence, the envelope starts at level 128 and is done a sample
    // later.
    write(0x20, 0x08 | 1);
    EXPECT_EQ(slot(1)->env_phase, 128u << 15);
    render(1);
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_DONE);
}

TEST_F(FmAEnvelope, FastestAttackAtLowestRateEndsInOneSample) {
    // at 8000 Hz the fastest attacks step past bit 23 with bit 22 clear
    start(8000);
    program_sine(14, 0, 0, 4);
    write(0x01, 0x31); // key scale rate 1: rate key 15 at block 7, F-number bit 8
    key_on(0, 0, 0x1FF, 7);
    ASSERT_EQ(slot(1)->rate_key, 15u);
    // These checks confirm that the setup reaches the edge case. A step of at least 0x800000 with
    // bit 22 clear jumps over the range where bit 22 alone would mark the end of the attack.
    ASSERT_GE(slot(1)->env_step, 0x800000u);
    ASSERT_EQ(slot(1)->env_step & 0x400000u, 0u);
    render(1);
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_DECAY);
    EXPECT_EQ(slot(1)->env_out, 0u);
}

TEST_F(FmAEnvelope, SustainLevelFifteenDecaysToSilence) {
    struct Case {
        bool sustained;
        int final_state;
    };
    // At the end of the decay a sustained tone holds, while a percussive one passes through the
    // sustain state and is done.
    for (Case c : {Case{false, FM_A_ENV_DONE}, Case{true, FM_A_ENV_HOLD}}) {
        SCOPED_TRACE(c.sustained);
        start(44100);
        program_sine(15, 15, 15, 4, c.sustained);
        key_on(0, 0, 290, 4);
        int samples = 0;
        while (slot(1)->env_state != FM_A_ENV_DECAY || samples == 0) {
            render(1);
            samples++;
        }
        while (slot(1)->env_state == FM_A_ENV_DECAY) render(1);
        // The phase is set to exactly 128 << 15 when the decay ends, whatever the last step
        // overshot, and the output is limited to 127.
        EXPECT_EQ(slot(1)->env_phase, 0x400000u);
        EXPECT_EQ(slot(1)->env_out, 127u);
        if (!c.sustained) {
            EXPECT_EQ(slot(1)->env_state, FM_A_ENV_SUSTAIN);
            render(1);
        }
        render(100);
        EXPECT_EQ(slot(1)->env_state, c.final_state);
        EXPECT_EQ(slot(1)->env_out, 127u);
    }
}

TEST_F(FmAEnvelope, HeldToneFallsWhenInstrumentTurnsPercussive) {
    program_sine(15, 15, 4, 9);
    key_on(0, 0, 290, 4);
    render(200);
    ASSERT_EQ(slot(1)->env_state, FM_A_ENV_HOLD);
    uint32_t held = slot(1)->env_phase;
    // Clears bit 0x20 in the carrier's register while the key is still down.
    write(0x01, 0x01); // carrier no longer sustained
    render(1);
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_SUSTAIN);
    EXPECT_EQ(slot(1)->env_step, fm_a_decay_steps[9][slot(1)->rate_key]);
    // The first sample only switches the state and loads the release rate's step; the level starts
    // to fall with the second one.
    EXPECT_EQ(slot(1)->env_phase, held);
    render(1);
    EXPECT_EQ(slot(1)->env_phase, held + fm_a_decay_steps[9][slot(1)->rate_key]);
}

TEST_F(FmAEnvelope, AttenuationLimit) {
    program_sine(15, 0, 0, 4);
    key_on(0, 0, 290, 4);
    struct Case {
        uint32_t attenuation;
        int16_t out;
    };
    // 126 still reads the level table (4, i.e. 16 after output scaling)
    for (Case c : {Case{126, 16}, Case{127, 0}, Case{200, 0}, Case{0, 4080}}) {
        hold_carrier(chip->channels[0], c.attenuation, 128);
        EXPECT_EQ(render(1).melodic[0], c.out) << c.attenuation;
        EXPECT_EQ(slot(1)->env_out, std::min(c.attenuation, 127u));
    }
}

TEST_F(FmAEnvelope, TremoloAddsToAttenuation) {
    program_sine(15, 0, 0, 4);
    write(0x01, 0xA1); // carrier tremolo
    key_on(0, 0, 290, 4);
    hold_carrier(chip->channels[0], 10, 128);
    render(1);
    // The expected entry is the one reached after a single tremolo step, so the test must render
    // just one sample before comparing.
    EXPECT_EQ(slot(1)->env_out, 10u + fm_a_tremolo_table[fm_a_tremolo_step >> 8]);
}

TEST_F(FmAEnvelope, ModulatorFeedbackShift) {
    struct Case {
        int feedback, value, index;
    };
    // feedback 7 adds the whole feedback value to the phase index,
    // feedback 1 adds it shifted right by 6; negative values wrap
    const Case cases[] = {{7, 128, 128}, {1, 128, 2}, {7, -128, 384}, {1, -128, 510}, {0, 128, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feedback);
        start(44100);
        program_sine(15, 0, 0, 4);
        // The sustained bit keeps the modulator in the hold state set below; without it the next
        // sample would move on to sustain.
        write(0x00, 0x21);
        write(0x03, c.feedback);
        key_on(0, 0, 290, 4);
        FmASlot* mod = slot(0);
        // Level, phase and both steps are frozen at 0, so the feedback alone decides the sine
        // index.
        mod->env_state = FM_A_ENV_HOLD;
        mod->env_phase = 0;
        mod->env_step = 0;
        mod->total_attenuation = 0;
        mod->phase = 0;
        mod->phase_step = 0;
        mod->feedback_value = c.value;
        // 77 is a marker: the render has to move it to output[1], and the new feedback value is
        // the mean of it and the new output.
        mod->output[0] = 77;
        render(1);
        EXPECT_EQ(mod->output[1], 77);
        EXPECT_EQ(mod->output[0], fm_a_db_to_linear[fm_a_full_sine[c.index]]);
        EXPECT_EQ(mod->feedback_value, (mod->output[0] + 77) >> 1);
    }
}

TEST_F(FmAEnvelope, KeyOffFromHoldReleasesToDone) {
    program_sine(15, 15, 2, 15);
    key_on(0, 0, 290, 4);
    render(50);
    ASSERT_EQ(slot(1)->env_state, FM_A_ENV_HOLD);
    write(0x20, 0x08 | 1);
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_RELEASE);
    int samples = 0;
    // The cap turns an envelope that never ends into a failed check instead of an endless loop.
    while (slot(1)->env_state != FM_A_ENV_DONE && samples < 100000) {
        render(1);
        samples++;
    }
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_DONE);
    // from level 16 to past 127 at release rate 15
    uint32_t step = fm_a_decay_steps[15][slot(1)->rate_key];
    // Sustain level 2 holds at attenuation 16, so 112 << 15 = 3670016 remains. Adding step - 1
    // rounds the division up, because a partial last step still costs a sample: a step of 1000
    // would need 3671.
    EXPECT_EQ(uint32_t(samples), ((128u << 15) - (16u << 15) + step - 1) / step);
}

} // namespace
