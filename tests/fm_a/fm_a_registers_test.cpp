// Register writes: keys, F-numbers, instruments and volumes, the user
// instrument, rhythm mode, and the derived slot parameters they refresh.
#include "tests/fm_a/fm_a_fixture.h"

namespace {

using FmARegisters = FmAChipTest;

TEST_F(FmARegisters, KeyOnStartsBothSlotsOnce) {
    write(0x10, 0x80);
    write(0x20, 0x19);
    for (int s : {0, 1}) {
        EXPECT_EQ(slot(s)->fnum, 0x180);
        EXPECT_EQ(slot(s)->block, 4);
        EXPECT_EQ(slot(s)->env_state, FM_A_ENV_ATTACK);
        EXPECT_EQ(slot(s)->phase, 0u);
        EXPECT_EQ(slot(s)->env_phase, 0u);
    }
    // the user instrument is all zero: attack rate 0 never moves, so set
    // an envelope that does and check a repeated key bit leaves it alone
    slot(0)->env_phase = 0x1234;
    slot(1)->env_phase = 0x5678;
    write(0x20, 0x19);
    EXPECT_EQ(slot(0)->env_phase, 0x1234u);
    EXPECT_EQ(slot(1)->env_phase, 0x5678u);

    write(0x20, 0x09);
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_RELEASE);
    EXPECT_EQ(slot(0)->env_state, FM_A_ENV_ATTACK);
}

TEST_F(FmARegisters, KeyOffDuringAttackReleasesFromReachedLevel) {
    key_on(0, 1, 290, 4);
    slot(1)->env_phase = 0x100000; // attack position 32
    write(0x20, 0x08);
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_RELEASE);
    EXPECT_EQ(slot(1)->env_phase, 35u << 15);
}

TEST_F(FmARegisters, ReleaseRateChoice) {
    // carrier: release rate 4, or rate 5 with the sustain bit, or rate 7 for
    // percussive tones without it
    struct Case {
        bool sustained;
        int sustain_bit;
        int rate;
    };
    for (Case c : {Case{true, 0, 4}, Case{true, 1, 5}, Case{false, 0, 7}, Case{false, 1, 5}}) {
        SCOPED_TRACE(c.rate);
        start(44100);
        program_sine(15, 0, 0, 4, c.sustained);
        key_on(0, 0, 290, 4);
        write(0x20, (c.sustain_bit << 5) | 0x10 | (4 << 1) | 1);
        write(0x20, (c.sustain_bit << 5) | (4 << 1) | 1);
        EXPECT_EQ(slot(1)->env_state, FM_A_ENV_RELEASE);
        EXPECT_EQ(slot(1)->env_step, fm_a_decay_steps[c.rate][slot(1)->rate_key]);
    }
}

TEST_F(FmARegisters, DerivedParametersFollowWrites) {
    key_on(3, 5, 0x1F3, 6); // instrument 5: 22 21 1E 06 ...
    FmAChannel* ch = chip->channels[3];
    EXPECT_EQ(ch->modulator->phase_step, fm_a_phase_steps[0x1F3][6][2]);
    EXPECT_EQ(ch->carrier->phase_step, fm_a_phase_steps[0x1F3][6][1]);
    EXPECT_EQ(ch->modulator->total_attenuation, fm_a_total_levels[0x1F3 >> 5][6][0x1E][0]);
    EXPECT_EQ(ch->carrier->total_attenuation, fm_a_total_levels[0x1F3 >> 5][6][0][0]);
    EXPECT_EQ(ch->carrier->rate_key, fm_a_rate_keys[1][6][0]);
    EXPECT_EQ(ch->modulator->env_step, fm_a_attack_steps[15][ch->modulator->rate_key]);
    write(0x33, 0x5A); // instrument 5, volume 10
    EXPECT_EQ(ch->carrier->volume, 40);
    EXPECT_EQ(ch->carrier->total_attenuation, fm_a_total_levels[0x1F3 >> 5][6][40][0]);
    write(0x13, 0x10); // F-number 0x110 keeps bit 8 from register 0x23
    EXPECT_EQ(ch->carrier->fnum, 0x110);
    EXPECT_EQ(ch->carrier->phase_step, fm_a_phase_steps[0x110][6][1]);
}

TEST_F(FmARegisters, UserInstrumentReachesOnlyUserChannels) {
    key_on(0, 0, 290, 4);
    key_on(1, 3, 290, 4);
    write(0x02, 0xC5); // key scale level 3, total level 5
    EXPECT_EQ(chip->patches[0]->total_level, 5);
    EXPECT_EQ(chip->patches[0]->key_scale_level, 3);
    EXPECT_EQ(slot(0)->total_attenuation, fm_a_total_levels[290 >> 5][4][5][3]);
    EXPECT_EQ(slot(2)->total_attenuation,
              fm_a_total_levels[290 >> 5][4][fm_a_default_patches[0][3][0].total_level]
                               [fm_a_default_patches[0][3][0].key_scale_level]);

    write(0x00, 0xDF); // tremolo, vibrato, key scale rate, multiple 15
    EXPECT_EQ(slot(0)->phase_step, fm_a_phase_steps[290][4][15]);
    EXPECT_EQ(slot(0)->rate_key, fm_a_rate_keys[1][4][1]);
    EXPECT_NE(slot(2)->phase_step, fm_a_phase_steps[290][4][15]);

    write(0x03, 0xDF); // carrier KSL 3, both half sines, feedback 7
    EXPECT_EQ(slot(0)->wave, fm_a_half_sine);
    EXPECT_EQ(slot(1)->wave, fm_a_half_sine);
    EXPECT_EQ(slot(3)->wave, fm_a_waves[fm_a_default_patches[0][3][1].waveform]);
    EXPECT_EQ(chip->patches[0]->feedback, 7);
    // the carrier's key scale level waits for the channel's next refresh
    uint32_t before = slot(1)->total_attenuation;
    EXPECT_EQ(before, fm_a_total_levels[290 >> 5][4][0][0]);
    write(0x30, 0x00);
    EXPECT_EQ(slot(1)->total_attenuation, fm_a_total_levels[290 >> 5][4][0][3]);

    write(0x05, 0x73);
    EXPECT_EQ(chip->patches[1]->attack_rate, 7);
    EXPECT_EQ(chip->patches[1]->decay_rate, 3);
    EXPECT_EQ(slot(1)->env_step, fm_a_attack_steps[7][slot(1)->rate_key]);
    write(0x06, 0xA4);
    EXPECT_EQ(chip->patches[0]->sustain_level, 10);
    EXPECT_EQ(chip->patches[0]->release_rate, 4);
}

TEST_F(FmARegisters, AddressAndValueAreMasked) {
    write(0x45, 0x1FF);
    EXPECT_EQ(chip->patches[1]->attack_rate, 15);
    EXPECT_EQ(chip->patches[1]->decay_rate, 15);
    EXPECT_EQ(chip->regs[0x05], 0xFF);
    write(0x3F, 0xAB); // no meaning: only stored
    EXPECT_EQ(chip->regs[0x3F], 0xAB);
}

TEST_F(FmARegisters, NoiseStepsFollowChannelsSevenAndEight) {
    write(0x27, 0x05); // block 2, F-number bit 8
    write(0x17, 0x20);
    EXPECT_EQ(chip->noise_a_step, 0x480u);
    write(0x28, 0x0E); // block 7
    write(0x18, 0x03);
    EXPECT_EQ(chip->noise_b_step, 3u << 7);
    // in rhythm mode the block register sets them too
    write(0x0E, 0x20);
    write(0x27, 0x02);
    EXPECT_EQ(chip->noise_a_step, 0x20u << 1);
    write(0x28, 0x01);
    EXPECT_EQ(chip->noise_b_step, 0x103u);
}

TEST_F(FmARegisters, RhythmModeSwitchAndDrumKeys) {
    write(0x16, 0x20);
    write(0x26, 0x04);
    write(0x0E, 0x20);
    EXPECT_EQ(chip->rhythm_mode, 1);
    for (int j = 0; j < 6; j++) {
        EXPECT_EQ(slot(12 + j)->patch, chip->patches[32 + j]);
        EXPECT_EQ(slot(12 + j)->env_state, FM_A_ENV_DONE);
    }
    EXPECT_EQ(chip->channels[6]->instrument, 16);
    EXPECT_EQ(chip->channels[7]->instrument, 17);
    EXPECT_EQ(chip->channels[8]->instrument, 18);
    EXPECT_EQ(slot(14)->is_carrier, 1);
    EXPECT_EQ(slot(16)->is_carrier, 1);

    write(0x0E, 0x30);
    EXPECT_EQ(slot(12)->env_state, FM_A_ENV_ATTACK);
    EXPECT_EQ(slot(13)->env_state, FM_A_ENV_ATTACK);
    for (int s = 14; s < 18; s++) EXPECT_EQ(slot(s)->env_state, FM_A_ENV_DONE);
    render(3);
    uint32_t phase = slot(13)->phase;
    EXPECT_NE(phase, 0u);
    write(0x0E, 0x30);
    EXPECT_EQ(slot(13)->phase, phase);

    // each drum bit keys its slot
    const int drums[][2] = {{0x08, 15}, {0x04, 16}, {0x02, 17}, {0x01, 14}};
    for (const auto& d : drums) {
        write(0x0E, 0x20 | d[0]);
        EXPECT_EQ(slot(d[1])->env_state, FM_A_ENV_ATTACK) << d[1];
    }
    // bass drum bit cleared: only its carrier is released
    EXPECT_EQ(slot(13)->env_state, FM_A_ENV_RELEASE);
    EXPECT_EQ(slot(12)->env_state, FM_A_ENV_ATTACK);
    write(0x0E, 0x20);
    EXPECT_EQ(slot(14)->env_state, FM_A_ENV_RELEASE);
}

TEST_F(FmARegisters, ChannelKeyDoesNotRestartADrumKeyedByRhythmRegister) {
    write(0x0E, 0x21); // hi-hat
    render(10);
    uint32_t env = slot(14)->env_phase;
    write(0x27, 0x10); // channel 7 key: the snare drum starts, the hi-hat runs on
    EXPECT_EQ(slot(14)->env_phase, env);
    EXPECT_EQ(slot(15)->env_state, FM_A_ENV_ATTACK);
}

TEST_F(FmARegisters, RhythmVolumes) {
    write(0x0E, 0x20);
    write(0x37, 0x5A);
    EXPECT_EQ(slot(14)->volume, 20);
    EXPECT_EQ(slot(15)->volume, 40);
    EXPECT_EQ(chip->channels[7]->instrument, 17);
    write(0x38, 0x31);
    EXPECT_EQ(slot(16)->volume, 12);
    EXPECT_EQ(slot(17)->volume, 4);
    write(0x36, 0xF3);
    EXPECT_EQ(slot(13)->volume, 12);
    EXPECT_EQ(chip->channels[6]->instrument, 16);
    EXPECT_EQ(slot(12)->patch, chip->patches[32]);
    // the hi-hat, now a carrier, takes its level from its volume
    EXPECT_EQ(slot(14)->total_attenuation, fm_a_total_levels[0][0][20][chip->patches[34]->key_scale_level]);
}

TEST_F(FmARegisters, LeavingRhythmModeRestoresInstruments) {
    write(0x36, 0x40);
    write(0x37, 0x70);
    write(0x38, 0xC0);
    write(0x0E, 0x20);
    write(0x0E, 0x00);
    EXPECT_EQ(chip->rhythm_mode, 0);
    const int expected[3] = {4, 7, 12};
    for (int c = 6; c < 9; c++) {
        int i = expected[c - 6];
        EXPECT_EQ(chip->channels[c]->instrument, i);
        EXPECT_EQ(chip->channels[c]->modulator->patch, chip->patches[2 * i]);
        EXPECT_EQ(chip->channels[c]->carrier->patch, chip->patches[2 * i + 1]);
    }
    EXPECT_EQ(slot(14)->is_carrier, 0);
    EXPECT_EQ(slot(16)->is_carrier, 0);
}

TEST_F(FmARegisters, RhythmSwitchSilencesOnlyUnkeyedSlots) {
    key_on(6, 1, 290, 4);
    key_on(8, 1, 290, 4);
    write(0x0E, 0x20);
    // keyed channels count as keyed drums; with their drum bits clear they
    // are released (the bass drum's modulator runs on), never cut off
    EXPECT_EQ(slot(12)->env_state, FM_A_ENV_ATTACK);
    EXPECT_EQ(slot(13)->env_state, FM_A_ENV_RELEASE);
    EXPECT_EQ(slot(14)->env_state, FM_A_ENV_DONE);
    EXPECT_EQ(slot(15)->env_state, FM_A_ENV_DONE);
    EXPECT_EQ(slot(16)->env_state, FM_A_ENV_RELEASE);
    EXPECT_EQ(slot(17)->env_state, FM_A_ENV_RELEASE);
}

TEST_F(FmARegisters, RefreshRecomputesAllSlots) {
    key_on(2, 1, 290, 4);
    fm_a_load_patch_set(chip, 1); // instrument 1 of set 1: multiple 3 for the modulator
    EXPECT_EQ(slot(4)->phase_step, fm_a_phase_steps[290][4][1]);
    fm_a_refresh(chip);
    EXPECT_EQ(slot(4)->phase_step, fm_a_phase_steps[290][4][3]);
}

} // namespace
