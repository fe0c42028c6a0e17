// Sample generation: envelopes seen in the output, the melody and rhythm
// streams, the limit, and rendering split over many calls.
#include "tests/fm_b/fm_b_test_util.h"

namespace {

// Plays notes through register writes and checks the rendered melody and rhythm streams, along
// with the envelope states left in the slots. Many tests compare two renders sample by sample;
// they call start again and repeat the writes, so that both runs begin from the same state.
// Envelope, phase and LFO state carries over from one render to the next, so the order of key
// changes and renders is part of each test.
class FmBRender : public FmBChipTest {
protected:
    // A tune over all nine channels with vibrato, tremolo and feedback
    // instruments, or six channels and every drum in rhythm mode.
    void play_tune(bool rhythm) {
        const int fnums[9] = {172, 193, 217, 230, 258, 290, 325, 345, 386};
        const int instruments[9] = {1, 3, 5, 7, 9, 11, 12, 13, 15}; // 12 has tremolo
        for (int c = 0; c < 9; c++) {
            // The high nibble is the instrument and the low one the volume: channel 7 gets 13 << 4
            // | 3, which is 0xD3.
            write(0x30 + c, instruments[c] << 4 | (c & 3));
            key_on(c, fnums[c], 3 + c % 3, c & 1);
        }
        if (rhythm) {
            // Volumes are written before the mode is switched on, which then loads the drum
            // instruments into channels 6 to 8 and takes the high-hat and tom-tom levels from
            // these registers. 0x34 is high hat 3 and snare drum 4; 0x12 is tom-tom 1 and top
            // cymbal 2.
            write(0x36, 0x02);
            write(0x37, 0x34);
            write(0x38, 0x12);
            write(0x0E, 0x3F);
        }
    }
};

TEST_F(FmBRender, SilentChipRendersZeros) {
    const Rendered r = render(2000);
    EXPECT_EQ(peak(r.melody), 0);
    EXPECT_EQ(peak(r.rhythm), 0);
}

TEST_F(FmBRender, CountBelowOneWritesNothing) {
    play_tune(false);
    int16_t a[4] = {7, 7, 7, 7}, b[4] = {7, 7, 7, 7};
    int16_t* pair[2] = {a, b};
    // The tick count shows that an empty render does not advance the chip's time either.
    const uint32_t ticks = chip().envelope_ticks;
    fm_b_render(0, pair, 0);
    fm_b_render(0, pair, -5);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(b[3], 7);
    EXPECT_EQ(chip().envelope_ticks, ticks);
}

TEST_F(FmBRender, AttackRateZeroGoesThroughDumpAndStaysSilent) {
    Voice v;
    v.ar = 0;
    user_instrument(v.bytes());
    key_on(0, 290, 4);
    const Rendered r = render(22050);
    // The slot has left the dump state but never climbs from 255, since attack rate 0 does not
    // move the volume.
    EXPECT_EQ(channel(0).slots[1].state, FM_B_ENV_ATTACK);
    EXPECT_EQ(channel(0).slots[1].volume, 255);
    EXPECT_EQ(peak(r.melody), 0);
}

TEST_F(FmBRender, PercussiveToneFadesWhileKeyed) {
    Voice v;
    v.sustained = false;
    v.rr = 8;
    user_instrument(v.bytes());
    key_on(0, 290, 4);
    const std::vector<int16_t> out = melody(3.0);
    EXPECT_GT(peak(out, 0, samples(0.1)), 2000);
    EXPECT_EQ(peak(out, samples(2.5)), 0);
    // The tone faded in the sustain state with its key still down, so the silence does not come
    // from a release.
    EXPECT_EQ(channel(0).slots[1].state, FM_B_ENV_SUSTAIN);
    EXPECT_EQ(channel(0).slots[1].volume, 255);
    EXPECT_EQ(channel(0).slots[1].key, 1u);
}

TEST_F(FmBRender, SustainedToneHoldsUntilReleased) {
    Voice v;
    v.rr = 8;
    user_instrument(v.bytes());
    key_on(0, 290, 4);
    const std::vector<int16_t> held = melody(3.0);
    EXPECT_GT(peak(held, samples(2.5)), 2000);
    key_off(0);
    const std::vector<int16_t> released = melody(3.0);
    EXPECT_EQ(peak(released, samples(2.5)), 0);
    // Only a released carrier ends in the off state; the faded percussive tone above stays in
    // sustain.
    EXPECT_EQ(channel(0).slots[1].state, FM_B_ENV_OFF);
}

TEST_F(FmBRender, MelodyModulatorKeepsItsLevelInRelease) {
    write(0x30, 0x30); // instrument 3: modulator sustains at SL 1
    key_on(0, 290, 4);
    render(samples(1.0));
    // The modulator's level sets the tone colour rather than the loudness, so the carrier alone
    // fades the note and the modulator stays where it was at key off.
    const int32_t modulator_volume = channel(0).slots[0].volume;
    key_off(0);
    render(samples(3.0));
    EXPECT_EQ(channel(0).slots[0].state, FM_B_ENV_RELEASE);
    EXPECT_EQ(channel(0).slots[0].volume, modulator_volume);
    EXPECT_EQ(channel(0).slots[1].state, FM_B_ENV_OFF);
}

TEST_F(FmBRender, DrumModulatorsReleaseInRhythmMode) {
    write(0x0E, 0x24); // rhythm mode, tom-tom keyed
    render(samples(0.5));
    write(0x0E, 0x20);
    render(samples(3.0));
    // The tom-tom is the first slot of channel 8 and is heard directly, so unlike a melody
    // modulator it has to fade out by itself.
    EXPECT_EQ(channel(8).slots[0].state, FM_B_ENV_OFF);
}

TEST_F(FmBRender, NineChannelsAddWithoutLimit) {
    Voice v;
    user_instrument(v.bytes());
    key_on(0, 290, 4);
    const std::vector<int16_t> one = melody(0.5);
    start(22050);
    user_instrument(v.bytes());
    for (int c = 0; c < 9; c++) key_on(c, 290, 4);
    const std::vector<int16_t> nine = melody(0.5);
    // Equal notes started together stay in phase, so the sum is exactly nine times one. With a
    // peak near 2042 that is about 18378, still within 16 bits.
    for (size_t i = 0; i < one.size(); i++) ASSERT_EQ(nine[i], 9 * one[i]) << i;
    EXPECT_GT(peak(one), 2000);
    EXPECT_EQ(peak(nine), 9 * peak(one));
}

TEST_F(FmBRender, SumsBeyondSixteenBitsAreLimited) {
    // Louder levels than the chip's stand in for a sum that leaves the range.
    for (int i = 0; i < 64; i++) {
        // Even entries are the positive levels and odd ones the negative. Nine channels at 5000
        // reach 45000, which would wrap to -20536 in 16 bits if it were not limited. The tables
        // are changed after the chip is created, since creating it fills them.
        fm_b_level_table[2 * i] = 5000;
        fm_b_level_table[2 * i + 1] = -5000;
    }
    Voice v;
    user_instrument(v.bytes());
    for (int c = 0; c < 9; c++) key_on(c, 290, 4);
    const std::vector<int16_t> out = melody(0.5);
    int highest = 0, lowest = 0;
    for (int16_t s : out) highest = std::max<int>(highest, s), lowest = std::min<int>(lowest, s);
    EXPECT_EQ(highest, 32767);
    EXPECT_EQ(lowest, -32768);
    fm_b_shutdown(); // the next chip rebuilds the tables
}

TEST_F(FmBRender, BassDrumAloneGoesToTheRhythmStreamDoubled) {
    // The bass drum is channel 6 with instrument 16, played as a melody channel
    // through the user instrument for comparison.
    const uint8_t* bass = fm_b_chips[0]->instruments[16];
    // Copied because the pointer leads into the current chip, which start replaces before these
    // bytes are used.
    const std::vector<uint8_t> bass_drum(bass, bass + 8);
    auto program = [&](bool rhythm) {
        write(0x30, 0x50);
        key_on(0, 290, 4);
        // Both versions use F-number 0x120 in block 2, so the bass drum has the same pitch whether
        // register 0x0E or the channel's own key starts it.
        write(0x16, 0x20);
        write(0x26, 0x05); // block 2, key off
        if (rhythm) {
            write(0x36, 0x03);
            write(0x0E, 0x30);
        } else {
            user_instrument(bass_drum);
            write(0x36, 0x03); // instrument nibble stays 0: no reload
            write(0x26, 0x15);
        }
    };
    program(true);
    const Rendered drums = render(samples(1.0));
    start(22050);
    program(false);
    const Rendered melodic = render(samples(1.0));
    start(22050);
    write(0x30, 0x50);
    key_on(0, 290, 4);
    const Rendered lead_only = render(samples(1.0));

    EXPECT_GT(peak(drums.rhythm), 500);
    for (size_t i = 0; i < drums.rhythm.size(); i++) {
        // Subtracting the lead leaves the bass drum alone: if the melodic run gives 700 and the
        // lead 500, the rhythm stream must hold 400. This works exactly because channels add
        // without rounding or limiting at these levels.
        ASSERT_EQ(drums.rhythm[i], 2 * (melodic.melody[i] - lead_only.melody[i])) << i;
        ASSERT_EQ(drums.melody[i], lead_only.melody[i]) << i;
    }
}

TEST_F(FmBRender, EveryDrumSoundsOnlyInTheRhythmStream) {
    for (int bit : {0x10, 0x08, 0x04, 0x02, 0x01}) {
        start(22050);
        // Gives the three drum channels their pitches with the key bits clear, so only the bit
        // written to 0x0E starts a sound.
        write(0x16, 0x20);
        write(0x26, 0x05);
        write(0x17, 0x50);
        write(0x27, 0x05);
        write(0x18, 0xC0);
        write(0x28, 0x01);
        write(0x36, 0x00);
        write(0x37, 0x00);
        write(0x38, 0x00);
        write(0x0E, 0x20 | bit);
        const Rendered r = render(samples(0.3));
        EXPECT_EQ(peak(r.melody), 0) << bit;
        EXPECT_GT(peak(r.rhythm), 200) << bit;
    }
}

TEST_F(FmBRender, DrumBitsWithoutRhythmModeAreSilent) {
    // 0x1F sets all five drum bits but leaves out 0x20, the bit that turns rhythm mode on.
    write(0x0E, 0x1F);
    const Rendered r = render(samples(0.3));
    EXPECT_EQ(peak(r.rhythm), 0);
    EXPECT_EQ(peak(r.melody), 0);
}

TEST_F(FmBRender, OneCallEqualsManySmallCalls) {
    for (bool rhythm : {false, true}) {
        start(22050);
        play_tune(rhythm);
        const Rendered whole = render(samples(2.0));
        // A chunk of one sample forces all running state through the chip between calls, so
        // anything kept only within a render call would make the streams differ.
        for (int chunk : {1, 2, 3, 7}) {
            start(22050);
            play_tune(rhythm);
            const Rendered pieces = render(samples(2.0), chunk);
            EXPECT_EQ(whole.melody, pieces.melody) << "chunk " << chunk;
            EXPECT_EQ(whole.rhythm, pieces.rhythm) << "chunk " << chunk;
        }
        EXPECT_GT(peak(whole.melody), 1000);
        // The rhythm stream must sound exactly when rhythm mode is on.
        EXPECT_EQ(peak(whole.rhythm) > 0, rhythm);
    }
}

TEST_F(FmBRender, VibratoAtTheTopOfTheFNumberRangeStaysNearTheNote) {
    // The vibrato's doubled F-number passes 0x3FF here; the pitch must follow
    // into the next block instead of collapsing.
    for (int block : {3, 7}) {
        for (int fnum : {509, 510, 511}) {
            start(44100);
            Voice v;
            v.vib = true;
            v.mul = 0;
            user_instrument(v.bytes());
            key_on(0, fnum, block);
            const std::vector<int16_t> out = melody(1.0);
            // The note is F * rate * 2^block / 2^19, halved again because MUL 0 means one half. F
            // 511 in block 3 gives about 194 Hz at a chip rate near 49716 Hz.
            const double note = fnum * CHIP_RATE * std::ldexp(1.0, block) / 524288.0 / 2;
            const std::vector<double> t = rising_crossings(out, samples(0.05));
            // Without enough crossings the loop below would check little or nothing.
            ASSERT_GT(t.size(), 100u);
            for (size_t i = 8; i < t.size(); i += 8) {
                // Averaging eight cycles evens out the error of single crossings, yet at 194 Hz it
                // spans only 41 ms, well within one vibrato period of about 165 ms.
                const double f = 8 * 44100.0 / (t[i] - t[i - 8]);
                // The 25 cents leave room for the vibrato's swing of about 14, while a slip to the
                // wrong block would be off by 1200.
                ASSERT_NEAR(1200 * std::log2(f / note), 0, 25)
                    << "F " << fnum << " block " << block << " at " << t[i] / 44100 << " s";
            }
        }
    }
}

TEST_F(FmBRender, RateZeroChipIsSilentAndStill) {
    start(0);
    // Melody and drums are all keyed, so the silence and the unmoved phases, envelope ticks and
    // noise register come from the zero rate and not from an idle chip.
    play_tune(true);
    const Rendered r = render(5000);
    EXPECT_EQ(peak(r.melody), 0);
    EXPECT_EQ(peak(r.rhythm), 0);
    for (const FmBChannel& ch : chip().channels)
        for (const FmBSlot& slot : ch.slots) EXPECT_EQ(slot.phase, 0u);
    EXPECT_EQ(chip().envelope_ticks, 0u);
    EXPECT_EQ(chip().noise_register, 1u);
}

} // namespace
