// Chip life cycle, instrument sets, mask and the port entries.
#include "tests/fm_a/fm_a_fixture.h"

namespace {

using FmALifecycle = FmAChipTest;

TEST_F(FmALifecycle, FreshChipIsWiredAndSilent) {
    EXPECT_EQ(chip->master_volume, 32);
    EXPECT_EQ(chip->mask, 0u);
    EXPECT_EQ(chip->noise_seed, 0xFFFFu);
    for (int c = 0; c < 9; c++) {
        // Slots alternate modulator and carrier, so channel c owns slots 2c and 2c + 1; other
        // tests index slots by this rule.
        EXPECT_EQ(chip->slots[2 * c], chip->channels[c]->modulator);
        EXPECT_EQ(chip->slots[2 * c + 1], chip->channels[c]->carrier);
        EXPECT_EQ(chip->channels[c]->modulator->is_carrier, 0);
        EXPECT_EQ(chip->channels[c]->carrier->is_carrier, 1);
    }
    for (FmASlot* s : chip->slots) {
        EXPECT_EQ(s->env_state, FM_A_ENV_IDLE);
        // Addresses are compared, not values: all slots must read the chip's one vibrato and one
        // tremolo state.
        EXPECT_EQ(s->vibrato_source, &chip->vibrato_factor);
        EXPECT_EQ(s->tremolo_source, &chip->tremolo_level);
    }
    for (int i = 0; i < 38; i++) {
        // The 38 patches are 19 instruments of two, modulator first, so index 37 is the carrier of
        // instrument 18.
        const FmAPatch& expected = fm_a_default_patches[0][i / 2][i % 2];
        EXPECT_EQ(0, std::memcmp(chip->patches[i], &expected, sizeof(FmAPatch))) << i;
    }
    for (int count : {1, 7, 735}) {
        FmAStreams out = render(count);
        EXPECT_EQ(out.melodic, std::vector<int16_t>(count, 0));
        EXPECT_EQ(out.rhythm, std::vector<int16_t>(count, 0));
    }
}

// Ports 0 and 2 latch a register number, 1 and 3 write data to it. The data 0x15 splits into
// instrument 1 and volume 5, which the carrier stores as 5 * 4 = 20; instrument 1 starts at patch
// 2.
TEST_F(FmALifecycle, PortEntriesTestBitZeroOnly) {
    for (int base : {0, 2}) {
        SCOPED_TRACE(base);
        start(44100);
        fm_a_write_port(chip, base, 0x130); // latches 0x30
        fm_a_write_port(chip, base + 1, 0x15);
        EXPECT_EQ(chip->channels[0]->instrument, 1);
        EXPECT_EQ(chip->channels[0]->carrier->volume, 20);
        EXPECT_EQ(chip->channels[0]->modulator->patch, chip->patches[2]);
        EXPECT_EQ(chip->regs[0x30], 0x15);
    }
}

// The register number latched through one chip serves a data write to the other, so code that
// drives two chips must latch again before each data write.
TEST_F(FmALifecycle, PortLatchIsSharedByChips) {
    FmAChip* other = fm_a_create();
    ASSERT_NE(other, nullptr);
    fm_a_write_port(other, 0, 0x31);
    fm_a_write_port(chip, 1, 0x20);
    EXPECT_EQ(chip->regs[0x31], 0x20);
    EXPECT_EQ(other->regs[0x31], 0x00);
    fm_a_destroy(other);
}

TEST_F(FmALifecycle, AlternativePortComparesLowByte) {
    // Only the low byte selects the port: 0x17C counts as 0x7C, the address, and 0x27D as 0x7D,
    // the data. Had 0x7E been taken as an address, the latched 0x32 would be lost and the last
    // write would miss channel 2.
    fm_a_write_port_alt(chip, 0x17C, 0x32);
    EXPECT_EQ(chip->address, 0x32);
    fm_a_write_port_alt(chip, 0x7E, 0x44); // neither port: nothing
    fm_a_write_port_alt(chip, 0x27D, 0x27);
    EXPECT_EQ(chip->regs[0x32], 0x27);
    EXPECT_EQ(chip->channels[2]->instrument, 2);
    EXPECT_EQ(chip->address, 0x32);
}

// Both calls return the mask from before the change, or 0 without a chip. Toggling 5 with 0x2001
// clears bit 0, sets bit 13 and leaves bit 2, which gives 0x2004.
TEST_F(FmALifecycle, MaskOperations) {
    EXPECT_EQ(fm_a_set_mask(nullptr, 5), 0u);
    EXPECT_EQ(fm_a_toggle_mask(nullptr, 5), 0u);
    chip->mask = 0x2000;
    EXPECT_EQ(fm_a_set_mask(chip, 5), 0x2000u);
    EXPECT_EQ(chip->mask, 5u);
    EXPECT_EQ(fm_a_toggle_mask(chip, 0x2001), 5u);
    EXPECT_EQ(chip->mask, 0x2004u);
}

TEST_F(FmALifecycle, PatchSetsByRemainder) {
    struct Case {
        int set, loaded;
    };
    // The set number is reduced modulo two, so 3 loads set 1 and 2 loads set 0.
    for (Case c : {Case{1, 1}, Case{3, 1}, Case{2, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.set);
        fm_a_load_patch_set(chip, c.set == 0 ? 1 : 0); // start from the other set
        fm_a_load_patch_set(chip, c.set);
        for (int i = 0; i < 38; i++) {
            const FmAPatch& expected = fm_a_default_patches[c.loaded][i / 2][i % 2];
            EXPECT_EQ(0, std::memcmp(chip->patches[i], &expected, sizeof(FmAPatch))) << i;
        }
    }
}

TEST_F(FmALifecycle, LoadingASetZeroesTheUserInstrument) {
    // These writes make both fields nonzero first, so the zeros below can only come from the load.
    write(0x00, 0xFF);
    write(0x07, 0x33);
    fm_a_load_patch_set(chip, 0);
    EXPECT_EQ(chip->patches[0]->multiple, 0);
    EXPECT_EQ(chip->patches[1]->release_rate, 0);
}

TEST_F(FmALifecycle, OutOfRangeSetsAndIndexesChangeNothing) {
    // Copies the patches themselves; saved pointers would compare each patch with itself.
    FmAPatch before[38];
    for (int i = 0; i < 38; i++) before[i] = *chip->patches[i];
    FmAPatch odd = {};
    odd.multiple = 9;
    fm_a_load_patch_set(chip, -1);
    // 38 and -1 lie just outside either end of the index range, and 37 below is the last index
    // that must still be accepted.
    fm_a_copy_patch(chip, 38, odd);
    fm_a_copy_patch(chip, -1, odd);
    for (int i = 0; i < 38; i++) EXPECT_EQ(0, std::memcmp(chip->patches[i], &before[i], sizeof(FmAPatch)));
    fm_a_copy_patch(chip, 37, odd);
    EXPECT_EQ(chip->patches[37]->multiple, 9);
}

TEST_F(FmALifecycle, ResetEndsNotesAndRhythmButKeepsMaskAndVolume) {
    write(0x0E, 0x20);
    key_on(0, 1, 290, 4);
    render(100);
    // Both values differ from a fresh chip's 0 and 32, so a reset that restored the defaults would
    // show.
    chip->mask = 0x154;
    chip->master_volume = 20;
    fm_a_reset(chip);
    EXPECT_EQ(chip->mask, 0x154u);
    EXPECT_EQ(chip->master_volume, 20);
    EXPECT_EQ(chip->rhythm_mode, 0);
    EXPECT_EQ(chip->noise_seed, 0xFFFFu);
    // the keyed carrier is released from silence and done one sample later
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_RELEASE);
    // 0x400000 is 128 << 15, one level past the silent 127, so the release has nothing left to do
    // and ends on the next sample.
    EXPECT_EQ(slot(1)->env_phase, 0x400000u);
    render(1);
    EXPECT_EQ(slot(1)->env_state, FM_A_ENV_DONE);
    for (int i = 0; i < 0x40; i++) EXPECT_EQ(chip->regs[i], 0) << i;
    // Slot 14 is channel 7's modulator and must have that role again once rhythm mode is off.
    EXPECT_EQ(slot(14)->is_carrier, 0);
    fm_a_load_patch_set(chip, 0);
    FmAStreams out = render(500);
    EXPECT_EQ(out.melodic, std::vector<int16_t>(500, 0));
}

TEST_F(FmALifecycle, MissingChipIsIgnoredEverywhere) {
    // a failed creation leaves the glue without a chip
    fm_a_reset(nullptr);
    fm_a_refresh(nullptr);
    fm_a_load_patch_set(nullptr, 0);
    fm_a_copy_patch(nullptr, 0, FmAPatch{});
    fm_a_write_port(nullptr, 0, 0x30);
    fm_a_write_port(nullptr, 1, 0x15);
    fm_a_write_port_alt(nullptr, 0x7D, 0x15);
    // The buffers start at 7 because a render of silence would write 0; an unchanged 7 shows that
    // nothing was written.
    int16_t a[4] = {7, 7, 7, 7}, b[4] = {7, 7, 7, 7};
    int16_t* const pair[2] = {a, b};
    fm_a_render(nullptr, pair, 4);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(fm_a_sample(nullptr), 0);
    fm_a_destroy(nullptr);
}

} // namespace
