// Register writes: pitch, keys, instruments, volumes and the rhythm register.
#include <cstring>

#include "tests/common/case_name.h"
#include "tests/fm_b/fm_b_test_util.h"

namespace {

class FmBRegisters : public FmBChipTest {
protected:
    // A channel as it is after loading an instrument into it, leaving the
    // channel as it was.
    FmBChannel loaded(int c, int instrument) {
        const FmBChannel saved = copy_of(channel(c));
        fm_b_load_instrument(&chip(), c, 2 * c, chip().instruments[instrument]);
        const FmBChannel result = copy_of(channel(c));
        std::memcpy(&channel(c), &saved, sizeof saved);
        return result;
    }
};

TEST_F(FmBRegisters, RepeatedPitchWritesChangeNothing) {
    write(0x30, 0x30);
    write(0x10, 0x22);
    write(0x20, 0x1C);
    render(100);
    const FmBChannel before = copy_of(channel(0));
    write(0x10, 0x22);
    write(0x20, 0x1C);
    EXPECT_TRUE(same(before, channel(0)));
}

TEST_F(FmBRegisters, SameInstrumentIsLoadedOnceAndVolumeOnlyMovesTheCarrier) {
    write(0x30, 0x35);
    const FmBChannel first = copy_of(channel(0));
    // Marks a field that a second load would overwrite.
    channel(0).slots[0].multiplier = 99;
    write(0x30, 0x3A);
    FmBChannel expected = copy_of(first);
    expected.slots[0].multiplier = 99;
    expected.slots[1].total_level = 0x0A << 3;
    expected.slots[1].scaled_level = 0x0A << 3;
    EXPECT_TRUE(same(expected, channel(0)));
    write(0x30, 0x4A); // another instrument is loaded
    EXPECT_EQ(channel(0).slots[0].multiplier, 2); // instrument 4: MUL 1
}

TEST_F(FmBRegisters, KeyOnEntersTheDumpState) {
    write(0x22, 0x1C); // key on, block 6, F-number bit 8 clear
    for (const FmBSlot& slot : channel(2).slots) {
        EXPECT_EQ(slot.state, FM_B_ENV_DUMP);
        EXPECT_EQ(slot.key, 1u);
    }
    EXPECT_EQ(channel(2).pitch_word, 6u << 9);
    EXPECT_EQ(channel(2).rate_key, 12);
    write(0x22, 0x0C);
    for (const FmBSlot& slot : channel(2).slots) EXPECT_EQ(slot.state, FM_B_ENV_RELEASE);
}

TEST_F(FmBRegisters, PitchWordSetsStepsScalingAndRateKey) {
    write(0x30, 0x10); // instrument 1: modulator MUL 1 (2), carrier MUL 1 (2)
    write(0x10, 0x22);
    write(0x20, 0x19); // key on, block 4, F-number 0x122
    const FmBChannel& ch = channel(0);
    EXPECT_EQ(ch.pitch_word, 0x922u);
    EXPECT_EQ(ch.rate_key, 9);
    EXPECT_EQ(ch.scale_attenuation, 52u); // block 4, F-number bits 8-5 = 9
    EXPECT_EQ(ch.base_step, chip().pitch_steps[0x244] >> 3);
    EXPECT_EQ(ch.slots[1].phase_step, 2 * ch.base_step);
}

struct MirrorCase {
    int reg, value, channel;
};

class FmBMirrors : public FmBRegisters, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(FmBMirrors, RegistersNineToFifteenAddressChannelsZeroToSix) {
    const MirrorCase& m = GetParam();
    write(m.reg, m.value);
    const FmBChip mirrored = copy_of(chip());
    start(22050);
    write((m.reg & 0xF0) + m.channel, m.value);
    chip().address = mirrored.address;
    EXPECT_TRUE(same(mirrored, chip()));
}

INSTANTIATE_TEST_SUITE_P(Mirrors, FmBMirrors,
                         ::testing::Values(MirrorCase{0x19, 0x80, 0}, MirrorCase{0x1F, 0x44, 6},
                                           MirrorCase{0x29, 0x15, 0}, MirrorCase{0x2C, 0x1E, 3},
                                           MirrorCase{0x39, 0x52, 0}, MirrorCase{0x3F, 0x27, 6}),
                         [](const auto& info) { return "register_" + case_hex(info.param.reg); });

TEST_F(FmBRegisters, UnusedRegistersDoNothing) {
    const FmBChip before = copy_of(chip());
    for (int reg : {0x08, 0x0D, 0x0F, 0x40, 0x55, 0xFF}) write(reg, 0xFF);
    chip().address = before.address;
    EXPECT_TRUE(same(before, chip()));
}

TEST_F(FmBRegisters, UserInstrumentWritesReachChannelsPlayingIt) {
    write(0x31, 0x20); // channel 1 plays instrument 2; the others instrument 0
    write(0x04, 0xA5); // modulator attack 10, decay 5
    for (int c : {0, 2, 8}) {
        EXPECT_EQ(channel(c).slots[0].attack_rate, 56u) << c;
        EXPECT_EQ(channel(c).slots[0].decay_rate, 36u) << c;
    }
    EXPECT_EQ(channel(1).slots[0].attack_rate, 16u + 4 * 0xD);
    EXPECT_EQ(chip().instruments[0][4], 0xA5);
}

TEST_F(FmBRegisters, UserInstrumentWritesSkipTheDrumChannelsInRhythmMode) {
    write(0x0E, 0x20);
    const FmBChannel drums[3] = {copy_of(channel(6)), copy_of(channel(7)), copy_of(channel(8))};
    write(0x05, 0x3C);
    for (int c = 6; c < 9; c++) EXPECT_TRUE(same(drums[c - 6], channel(c))) << c;
    EXPECT_EQ(channel(5).slots[1].attack_rate, 28u);
}

TEST_F(FmBRegisters, RhythmModeLoadsDrumInstrumentsAndKeysDrums) {
    write(0x37, 0x5F); // high hat volume 5
    write(0x38, 0x9F); // tom-tom volume 9
    FmBChannel expected6 = loaded(6, 16), expected7 = loaded(7, 17), expected8 = loaded(8, 18);
    write(0x0E, 0x30);
    // The drum instruments, with the high-hat and tom-tom levels from the
    // volume registers.
    EXPECT_EQ(channel(6).slots[1].sustain_level, expected6.slots[1].sustain_level);
    EXPECT_EQ(channel(6).slots[0].feedback_shift, expected6.slots[0].feedback_shift);
    EXPECT_EQ(channel(6).slots[0].attack_rate, expected6.slots[0].attack_rate);
    EXPECT_EQ(channel(7).slots[0].attack_rate, expected7.slots[0].attack_rate);
    EXPECT_EQ(channel(8).slots[0].attack_rate, expected8.slots[0].attack_rate);
    EXPECT_EQ(channel(8).slots[0].multiplier, 10);
    EXPECT_EQ(channel(7).slots[0].total_level, 5u << 3);
    EXPECT_EQ(channel(8).slots[0].total_level, 9u << 3);
    // Only the bass drum is keyed.
    for (const FmBSlot& slot : channel(6).slots) {
        EXPECT_EQ(slot.key, 2u);
        EXPECT_EQ(slot.state, FM_B_ENV_DUMP);
    }
    for (int c : {7, 8})
        for (const FmBSlot& slot : channel(c).slots) EXPECT_EQ(slot.key, 0u);
    render(2000);
    const FmBChannel drums[3] = {copy_of(channel(6)), copy_of(channel(7)), copy_of(channel(8))};
    write(0x0E, 0x00);
    EXPECT_EQ(chip().rhythm, 0);
    for (const FmBSlot& slot : channel(6).slots) EXPECT_EQ(slot.state, FM_B_ENV_RELEASE);
    // The channels keep the drum instruments.
    EXPECT_EQ(channel(8).slots[0].multiplier, drums[2].slots[0].multiplier);
    EXPECT_EQ(channel(7).slots[1].attack_rate, drums[1].slots[1].attack_rate);
}

TEST_F(FmBRegisters, DrumVolumesInRhythmMode) {
    write(0x0E, 0x20);
    write(0x36, 0x47); // bass drum: carrier volume only, no instrument load
    EXPECT_EQ(channel(6).slots[1].total_level, 7u << 3);
    EXPECT_EQ(channel(6).slots[0].attack_rate, loaded(6, 16).slots[0].attack_rate);
    write(0x37, 0x3C); // high hat 3, snare drum 12
    EXPECT_EQ(channel(7).slots[0].total_level, 3u << 3);
    EXPECT_EQ(channel(7).slots[1].total_level, 12u << 3);
    write(0x38, 0xE1); // tom-tom 14, top cymbal 1
    EXPECT_EQ(channel(8).slots[0].total_level, 14u << 3);
    EXPECT_EQ(channel(8).slots[1].total_level, 1u << 3);
}

TEST_F(FmBRegisters, SlotKeyedByBothSourcesIsNotRestartedNorReleasedByOne) {
    write(0x30 + 6, 0x30);
    write(0x26, 0x18); // channel key on 6
    render(3000);
    ASSERT_LT(channel(6).slots[1].state, FM_B_ENV_ATTACK);
    write(0x0E, 0x30); // bass drum key on: already keyed, no restart
    const uint8_t state = channel(6).slots[1].state;
    EXPECT_EQ(channel(6).slots[1].key, 3u);
    write(0x26, 0x08); // channel key off: the drum key holds it
    EXPECT_EQ(channel(6).slots[1].state, state);
    write(0x0E, 0x20); // drum key off: now released
    EXPECT_EQ(channel(6).slots[1].state, FM_B_ENV_RELEASE);
}

TEST_F(FmBRegisters, SustainBitSlowsTheReleaseOfTheNextPitchUpdate) {
    write(0x30, 0x10);
    write(0x20, 0x38); // sustain, key on, block 4 (rate offset 2)
    const uint8_t held_shift = channel(0).slots[1].hold_release_shift;
    write(0x20, 0x18); // sustain bit alone changes: rates stay as they were
    EXPECT_EQ(channel(0).slots[1].hold_release_shift, held_shift);
    EXPECT_EQ(channel(0).sustain_flag, 0);
    write(0x20, 0x1A); // new pitch: the rate update takes the cleared bit
    EXPECT_LT(channel(0).slots[1].hold_release_shift, held_shift);
}

TEST_F(FmBRegisters, AttackRateFifteenIsInstantWithAnyKeyScaling) {
    for (bool ksr : {false, true}) {
        for (int block = 0; block < 8; block++) {
            start(49716); // about one envelope tick per sample
            Voice v;
            v.ksr = ksr;
            user_instrument(v.bytes());
            key_on(0, 0x1FF, block);
            FmBSlot& car = channel(0).slots[1];
            while (car.state == FM_B_ENV_DUMP) render(1);
            ASSERT_EQ(car.state, FM_B_ENV_ATTACK);
            ASSERT_EQ(car.volume, 255);
            const uint32_t ticks = chip().envelope_ticks;
            while (chip().envelope_ticks == ticks) render(1);
            ASSERT_EQ(chip().envelope_ticks, ticks + 1);
            EXPECT_EQ(car.state, FM_B_ENV_DECAY) << "block " << block << " KSR " << ksr;
            EXPECT_EQ(car.volume, 0);
        }
    }
}

TEST_F(FmBRegisters, ReadAndCallback) {
    EXPECT_EQ(fm_b_read(0, 1), 3);
    EXPECT_EQ(fm_b_read(0, 0), 0);
    static std::vector<std::pair<void*, int>> calls;
    calls.clear();
    int tag = 0;
    fm_b_set_callback(
        0, [](void* arg, int value) { calls.push_back({arg, value}); }, &tag);
    fm_b_write_port(0, 0, 0x30);
    EXPECT_TRUE(calls.empty());
    fm_b_write_port(0, 1, 0x12);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, &tag);
    EXPECT_EQ(calls[0].second, 0);
    EXPECT_EQ(chip().volume_regs[0], 0x12);
}

} // namespace
