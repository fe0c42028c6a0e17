// Creating, resetting and destroying chips; calls that find no chip.
#include "tests/fm_b/fm_b_test_util.h"

namespace {

// Drives the chips through init, port writes, rendering, reset and shutdown as a host program
// would. The fixture creates no chip, so each test makes its own fm_b_init call, and the helpers
// reach only chip 0. Shutdown after each test matters because fm_b_init refuses to run while chips
// exist; tests that already shut down simply do it twice.
class FmBLifecycle : public ::testing::Test {
protected:
    void TearDown() override { fm_b_shutdown(); }

    // The order is fixed: port 0 selects the register, then port 1 stores the value in it.
    static void write(int reg, int value) {
        fm_b_write_port(0, 0, reg);
        fm_b_write_port(0, 1, value);
    }

    static Rendered render(int count) {
        Rendered r;
        r.melody.assign(count, 0);
        r.rhythm.assign(count, 0);
        int16_t* pair[2] = {r.melody.data(), r.rhythm.data()};
        fm_b_render(0, pair, count);
        return r;
    }

    // What a game plays after a reset: melody on channels 0, 6, 7 and 8 with
    // the user instrument (never written) and with a built-in instrument.
    static Rendered play_after_reset() {
        // Channels 6 to 8 are the ones drums take over, so leftovers of rhythm mode would be heard
        // here. The key goes on last, with pitch and instrument already set: 0x18 is key on in
        // block 4, which gives channel 0 the F-number 0x50.
        for (int c : {0, 6, 7, 8}) {
            write(0x10 + c, 0x50 + c);
            write(0x30 + c, c == 7 ? 0x31 : 0x02);
            write(0x20 + c, 0x18);
        }
        return render(22050);
    }
};

TEST_F(FmBLifecycle, InitCreatesTheChipsAsked) {
    ASSERT_EQ(fm_b_init(4, CHIP_CLOCK, 44100), 0);
    EXPECT_EQ(fm_b_chip_count, 4);
    EXPECT_EQ(fm_b_table_users, 4);
    for (FmBChip* chip : fm_b_chips) {
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->clock, CHIP_CLOCK);
        EXPECT_EQ(chip->rate, 44100);
        for (const FmBChannel& ch : chip->channels)
            for (const FmBSlot& slot : ch.slots) {
                EXPECT_EQ(slot.state, FM_B_ENV_OFF);
                // The envelope volume counts attenuation: 0 is loudest and 255 is silent.
                EXPECT_EQ(slot.volume, 255);
            }
        EXPECT_EQ(std::memcmp(chip->instruments[3], "\x13\x01\x99\x04\xF2\xF4\x11\x23", 8), 0);
    }
    int16_t a[8], b[8];
    int16_t* pair[2] = {a, b};
    fm_b_render(3, pair, 8);
    // Rendering records the chip it served, so shutdown must clear this pointer or it would
    // outlive the freed chip.
    EXPECT_EQ(fm_b_last_chip, fm_b_chips[3]);
    fm_b_shutdown();
    EXPECT_EQ(fm_b_chip_count, 0);
    EXPECT_EQ(fm_b_table_users, 0);
    EXPECT_EQ(fm_b_last_chip, nullptr);
    for (FmBChip* chip : fm_b_chips) EXPECT_EQ(chip, nullptr);
}

TEST_F(FmBLifecycle, CountsOutsideOneToFourCreateNothing) {
    struct Case {
        // Zero or fewer chips is a successful request for nothing, while more than four is an
        // error.
        int count, result;
    } cases[] = {{0, 0}, {-3, 0}, {5, -1}, {1000, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(fm_b_init(c.count, CHIP_CLOCK, 22050), c.result) << c.count;
        EXPECT_EQ(fm_b_chip_count, 0) << c.count;
        for (FmBChip* chip : fm_b_chips) EXPECT_EQ(chip, nullptr);
        EXPECT_EQ(fm_b_init(1, CHIP_CLOCK, 22050), 0) << "init after " << c.count;
        fm_b_shutdown();
    }
}

TEST_F(FmBLifecycle, SecondInitIsRefusedAndChangesNothing) {
    ASSERT_EQ(fm_b_init(1, CHIP_CLOCK, 22050), 0);
    FmBChip* first = fm_b_chips[0];
    // Leaves a mark in the chip, so a chip rebuilt at the same address would still be noticed.
    write(0x30, 0x7F);
    EXPECT_EQ(fm_b_init(2, CHIP_CLOCK, 44100), -1);
    EXPECT_EQ(fm_b_chips[0], first);
    EXPECT_EQ(fm_b_chips[1], nullptr);
    EXPECT_EQ(fm_b_chip_count, 1);
    EXPECT_EQ(first->rate, 22050);
    EXPECT_EQ(first->volume_regs[0], 0x7F);
}

TEST_F(FmBLifecycle, MissingChipsAreNeverReached) {
    int16_t a[16], b[16];
    // The filler is not zero, so even a render that only cleared the buffers would show.
    std::fill(a, a + 16, 0x5A5A);
    std::fill(b, b + 16, 0x5A5A);
    int16_t* pair[2] = {a, b};
    auto call_everything = [&](int chip) {
        fm_b_reset(chip);
        fm_b_write_port(chip, 0, 0x30);
        fm_b_write_port(chip, 1, 0x1F);
        fm_b_set_callback(chip, nullptr, nullptr);
        fm_b_render(chip, pair, 16);
        EXPECT_EQ(fm_b_read(chip, 0), 0);
        EXPECT_EQ(fm_b_read(chip, 1), 3);
    };
    call_everything(0); // before any init
    ASSERT_EQ(fm_b_init(1, CHIP_CLOCK, 22050), 0);
    // With one chip running, 1 and 3 are empty entries, while 4, -1 and 1 << 20 lie outside the
    // array.
    for (int chip : {1, 3, 4, -1, 1 << 20}) call_everything(chip);
    fm_b_shutdown();
    call_everything(0); // after shutdown
    for (int i = 0; i < 16; i++) {
        ASSERT_EQ(a[i], 0x5A5A);
        ASSERT_EQ(b[i], 0x5A5A);
    }
}

TEST_F(FmBLifecycle, ResetReturnsToPowerOnWithRhythmOff) {
    // A chip that only ran silently for a while, then was reset.
    ASSERT_EQ(fm_b_init(1, CHIP_CLOCK, 22050), 0);
    fm_b_reset(0);
    // Both runs render the same 5000 samples before their last reset, because the LFOs keep their
    // positions through it and the streams are compared sample by sample.
    render(5000);
    fm_b_reset(0);
    const Rendered expected = play_after_reset();
    fm_b_shutdown();

    // The same chip after a game that used drums, its own user instrument and
    // other instruments on the same channels.
    ASSERT_EQ(fm_b_init(1, CHIP_CLOCK, 22050), 0);
    fm_b_reset(0);
    for (int i = 0; i < 8; i++) write(i, 0xF7 - 9 * i);
    // Every channel is left keyed with sustain on, instrument 10, block 5 and F-number 0x190, so
    // the reset has sounding notes to clear.
    for (int c = 0; c < 9; c++) {
        write(0x10 + c, 0x90);
        write(0x30 + c, 0xA4);
        write(0x20 + c, 0x3B);
    }
    write(0x0E, 0x3F);
    render(5000);
    fm_b_reset(0);
    EXPECT_EQ(fm_b_chips[0]->rhythm, 0);
    const Rendered after = play_after_reset();

    // Two silent streams would also be equal, so the melody must be heard.
    EXPECT_GT(peak(expected.melody), 1000);
    EXPECT_EQ(peak(after.rhythm), 0);
    EXPECT_EQ(after.melody, expected.melody);
}

TEST_F(FmBLifecycle, ResetKeepsTheLfosRunning) {
    ASSERT_EQ(fm_b_init(1, CHIP_CLOCK, 22050), 0);
    // Moves the tremolo off zero; otherwise a reset that cleared it would go unnoticed.
    render(1234);
    const FmBChip& chip = *fm_b_chips[0];
    const uint32_t tremolo = chip.tremolo_pos, vibrato = chip.vibrato_pos;
    fm_b_reset(0);
    EXPECT_EQ(chip.tremolo_pos, tremolo);
    EXPECT_EQ(chip.vibrato_pos, vibrato);
    EXPECT_NE(tremolo, 0u);
}

} // namespace
