// The FM glue: the register mirror, its replay into the running core, and
// which core a call reaches (none that was not built or failed to start).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/machine.h"
#include "sound/audio.h"
#include "sound/fm.h"
#include "tests/sound/fakes.h"

namespace {

// Drives the FM glue through port writes, restores, resets and renders, then checks both what the
// register mirror holds and which calls a recording core in the table received. The FmGlue tests
// share a game started on a fake core A, the FmGlueCores tests set up a missing, failed or changed
// core themselves, and FmRealCore plays a note on the built cores and measures the streams. A fake
// has to be in the table before start_game, because the start is one of the calls it records.
const uint8_t* mirror_bytes() {
    return (const uint8_t*)fm_regs_ptr();
}

class FmGlue : public ::testing::Test {
  protected:
    FakeFmCore core;
    // Declared after core so that it is destroyed first: the table entry is gone before the
    // recorder it was made from.
    FakeCoreSlot slot{FM_CORE_A, core};

    void SetUp() override {
        ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
        // The start has already been recorded by now; clearing it lets the tests compare whole
        // call sequences.
        core.calls.clear();
    }

    // The port writes the core received, as (kind, value) in order.
    std::vector<std::pair<char, int>> writes() const {
        // Starts, stops, resets and renders are left out, so only the order of the port traffic is
        // compared.
        std::vector<std::pair<char, int>> out;
        for (const FakeFmCall& c : core.calls)
            if (c.kind == 'a' || c.kind == 'd') out.push_back({c.kind, c.value});
        return out;
    }
};

TEST_F(FmGlue, DataWritesLandAtTheLatchedRegister) {
    fm_port_write(0, 0x30);
    fm_port_write(1, 0x15);
    EXPECT_EQ(mirror_bytes()[0], 0x30);
    // Byte 0 is the latch and the registers follow it, so register 0x30 (48) sits at byte 49.
    EXPECT_EQ(mirror_bytes()[49], 0x15);
    EXPECT_EQ(fm_regs.regs[0x30], 0x15);
    std::vector<std::pair<char, int>> expected = {{'a', 0x30}, {'d', 0x15}};
    EXPECT_EQ(writes(), expected);
}

TEST_F(FmGlue, RegistersAbove3FReachTheCoreButNotTheMirror) {
    FmRegisterFile before = fm_regs;
    fm_port_write(0, 0x45);
    fm_port_write(1, 0x77);
    // The latch does keep 0x45; only the data byte has no place in the mirror. Checking the spare
    // bytes as well catches a store that runs past the last register.
    EXPECT_EQ(fm_regs.address_latch, 0x45);
    EXPECT_EQ(0, std::memcmp(before.regs, fm_regs.regs, sizeof before.regs));
    EXPECT_EQ(0, std::memcmp(before.spare, fm_regs.spare, sizeof before.spare));
    std::vector<std::pair<char, int>> expected = {{'a', 0x45}, {'d', 0x77}};
    EXPECT_EQ(writes(), expected);
}

TEST_F(FmGlue, WriteRegisterIsAnAddressThenADataWrite) {
    fm_write_register(0x21, 0x9C);
    EXPECT_EQ(fm_regs.address_latch, 0x21);
    EXPECT_EQ(fm_regs.regs[0x21], 0x9C);
    std::vector<std::pair<char, int>> expected = {{'a', 0x21}, {'d', 0x9C}};
    EXPECT_EQ(writes(), expected);
}

// Fills the block with a pattern in which no two of the 68 bytes are equal (7 is odd, so i * 7 + 3
// does not repeat modulo 256), which exposes a register replayed from the wrong place. Register
// 0x30 is byte 49: 49 * 7 + 3 = 346, stored as 0x5A. The latch is set last because it overwrites
// byte 0.
FmRegisterFile sample_block(uint8_t latch) {
    FmRegisterFile block;
    uint8_t* bytes = (uint8_t*)&block;
    for (int i = 0; i < 68; i++)
        bytes[i] = (uint8_t)(i * 7 + 3);
    block.address_latch = latch;
    return block;
}

TEST_F(FmGlue, RestoreReplaysTheMirrorInTheChipsOrder) {
    FmRegisterFile block = sample_block(0x10);
    fm_regs_restore(&block);
    EXPECT_EQ(0, std::memcmp(&block, &fm_regs, sizeof block));

    std::vector<std::pair<char, int>> expected;
    auto replay = [&](int reg) {
        expected.push_back({'a', reg});
        expected.push_back({'d', block.regs[reg]});
    };
    // Register 0x0E goes out ahead of the rest, out of numeric order.
    replay(0x0E);
    // Registers 0x00 to 0x07 make eight, and the three other banks have nine each, such as 0x10 to
    // 0x18.
    for (int base : {0x00, 0x10, 0x20, 0x30})
        for (int reg = base; reg <= base + (base ? 8 : 7); reg++)
            replay(reg);
    // A lone address write ends the replay: the replay moved the core's latch, and this puts back
    // the saved one so that the game's next data write lands where it expects.
    expected.push_back({'a', 0x10});
    EXPECT_EQ(writes(), expected);
    // 1 + 8 + 3 * 9 = 36 registers, each an address and a data write, plus the closing address.
    EXPECT_EQ(core.count('a'), 37);
    EXPECT_EQ(core.count('d'), 36);
}

TEST_F(FmGlue, RestoreWithFmOffOnlyCopiesTheBlock) {
    machine.fm_setting = FM_OFF;
    FmRegisterFile block = sample_block(0x2A);
    fm_regs_restore(&block);
    EXPECT_EQ(0, std::memcmp(&block, &fm_regs, sizeof block));
    EXPECT_TRUE(core.calls.empty());
}

TEST_F(FmGlue, PortWritesWithFmOffAreDroppedEverywhere) {
    machine.fm_setting = FM_OFF;
    FmRegisterFile before = fm_regs;
    fm_port_write(0, 0x20);
    fm_port_write(1, 0x1C);
    EXPECT_EQ(0, std::memcmp(&before, &fm_regs, sizeof before));
    EXPECT_TRUE(core.calls.empty());
}

TEST_F(FmGlue, DetectPortReadsBackTheLastByteWhateverTheSetting) {
    // FM_OFF is in the list because the detect port must answer even when FM port writes are
    // dropped.
    for (int setting : {FM_OFF, FM_CORE_A, FM_CORE_B}) {
        machine.fm_setting = (uint8_t)setting;
        // Only the low byte is kept: 0x1F3 reads back as 0xF3.
        fm_detect_write(0x1F3);
        EXPECT_EQ(fm_detect_read(), 0xF3);
        fm_detect_write(0x00);
        EXPECT_EQ(fm_detect_read(), 0x00);
    }
    audio.enabled = 0;
    fm_detect_write(0x07);
    EXPECT_EQ(fm_detect_read(), 0x07);
}

TEST_F(FmGlue, ResetAndRenderReachTheRunningCore) {
    audio_reset();
    EXPECT_EQ(core.count('r'), 1);
    int16_t a[4] = {}, b[4] = {};
    int16_t* pair[2] = {a, b};
    core.render_value = 9;
    fm_render(pair, 4);
    EXPECT_EQ(core.count('n'), 1);
    EXPECT_EQ(a[3], 9);
    // A render of zero samples must stop in the glue, so the count stays at 1.
    fm_render(pair, 0);
    EXPECT_EQ(core.count('n'), 1);
}

TEST(FmGlueCores, NoCoreChosenMeansMirrorOnly) {
    FakeFmCore a, b;
    FakeCoreSlot slot_a{FM_CORE_A, a}, slot_b{FM_CORE_B, b};
    // FM is on for the game but no core is selected, so writes must still reach the mirror.
    ASSERT_EQ(start_game(22050, 60, DISPLAY_NTSC, FM_CORE_A, FM_OFF), 1);
    fm_port_write(0, 0x30);
    fm_port_write(1, 0x44);
    EXPECT_EQ(fm_regs.regs[0x30], 0x44);
    // The 5s are markers: with no core running, fm_render has to leave the streams as they were.
    int16_t s0[3] = {5, 5, 5}, s1[3] = {5, 5, 5};
    int16_t* pair[2] = {s0, s1};
    fm_render(pair, 3);
    EXPECT_EQ(s0[0], 5);
    EXPECT_TRUE(a.calls.empty());
    EXPECT_TRUE(b.calls.empty());
}

TEST(FmGlueCores, ACoreThatFailedToStartIsNeverReached) {
    FakeFmCore a;
    a.start_succeeds = false;
    FakeCoreSlot slot{FM_CORE_A, a};
    ASSERT_EQ(start_game(44100, 50, DISPLAY_PAL, FM_CORE_A, FM_CORE_A), 1);
    // The failed start is itself recorded, so later calls are measured against this count instead
    // of zero.
    int after_start = (int)a.calls.size();
    audio_reset();
    fm_port_write(0, 0x20);
    fm_port_write(1, 0x10);
    for (int line = 0; line < audio.lines_per_frame; line++)
        audio_step_line(line);
    // Register 0x20 is byte 33 of the block, 33 * 7 + 3 = 234, which differs from the 0x10 written
    // above; the last check therefore proves that the restore reached the mirror.
    FmRegisterFile block = sample_block(0);
    fm_regs_restore(&block);
    EXPECT_EQ((int)a.calls.size(), after_start);
    EXPECT_EQ(a.count('s'), 1);
    // The mirror still follows the game.
    EXPECT_EQ(fm_regs.regs[0x20], block.regs[0x20]);
}

TEST(FmGlueCores, ACoreNotBuiltIsNeverReached) {
    FakeFmCore unused;
    FakeCoreSlot slot{FM_CORE_B, unused};
    // Set after the slot was made, so the slot's destructor still puts back the entry that was
    // there before the test.
    fm_cores[FM_CORE_B] = nullptr; // as in a build without core B
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_B, FM_CORE_B), 1);
    fm_port_write(0, 0x0E);
    fm_port_write(1, 0x20);
    audio_reset();
    for (int line = 0; line < audio.lines_per_frame; line++)
        audio_step_line(line);
    EXPECT_EQ(fm_regs.regs[0x0E], 0x20);
    EXPECT_TRUE(unused.calls.empty());
}

TEST(FmGlueCores, ChangingTheCoreBetweenGamesStopsTheOneThatRan) {
    FakeFmCore a, b;
    FakeCoreSlot slot_a{FM_CORE_A, a}, slot_b{FM_CORE_B, b};
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    audio_shutdown();
    EXPECT_EQ(a.count('x'), 1);
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_B, FM_CORE_B), 1);
    EXPECT_EQ(a.count('s'), 1);
    EXPECT_EQ(b.count('s'), 1);
    // Now without a shutdown in between: core B's chip must still be released.
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    EXPECT_EQ(b.count('x'), 1);
    EXPECT_EQ(a.count('s'), 2);
    // Counted after the switch, so that only a write leaking to the stopped core can change it.
    int b_writes = b.count('a');
    fm_port_write(0, 0x30);
    EXPECT_EQ(b.count('a'), b_writes);
    EXPECT_EQ(a.calls.back().kind, 'a');
}

} // namespace

namespace {

// The built cores behind the glue: a keyed note sounds in the melodic stream,
// the rhythm stream stays silent, and a reset silences the note again.
class FmRealCore : public ::testing::TestWithParam<int> {
  protected:
    // Runs after a skip or a failed assertion too, so a real core does not stay running into the
    // next test.
    void TearDown() override { end_all_audio(); }
};

// Returns the largest magnitude, 0 for an empty stream. Widening to int first gives -32768 a
// positive counterpart.
int peak(const int16_t* stream, int count) {
    int m = 0;
    for (int i = 0; i < count; i++)
        m = std::max(m, std::abs((int)stream[i]));
    return m;
}

TEST_P(FmRealCore, AKeyedNoteSoundsUntilTheReset) {
    const int code = GetParam();
    if (!fm_cores[code]) GTEST_SKIP() << "FM core " << code << " is not in this build";
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, code, code), 1);
    audio_reset();
    if (code == FM_CORE_A) {
        ASSERT_NE(fm_a_chip, nullptr);
    }
    const int spf = audio.samples_per_frame;
    // Channel 0: instrument 1 at full volume, F-number 0x1AC, block 4, key on.
    for (auto [reg, value] : {std::pair{0x30, 0x10}, {0x10, 0xAC}, {0x20, 0x19}}) {
        // Register 0x20 comes last because it holds the key-on bit; instrument, volume and low
        // pitch bits are in place by then. Its value 0x19 is key on (0x10), block 4 (4 << 1) and
        // the ninth F-number bit (1), which with 0xAC makes 0x1AC.
        fm_port_write(0, reg);
        fm_port_write(1, value);
    }
    int melody = 0, rhythm = 0;
    for (int frame = 0; frame < 4; frame++) {
        for (int line = 0; line < audio.lines_per_frame; line++)
            audio_step_line(line);
        // The peak is taken after each whole frame and the highest kept, so the note may take a
        // few frames to build up.
        melody = std::max(melody, peak(audio.streams[2], spf));
        rhythm = std::max(rhythm, peak(audio.streams[3], spf));
    }
    EXPECT_GT(melody, 100);
    EXPECT_EQ(rhythm, 0);

    // A reset keys everything off; a few frames later the note has died away.
    audio_reset();
    for (int frame = 0; frame < 60; frame++)
        for (int line = 0; line < audio.lines_per_frame; line++)
            audio_step_line(line);
    // Sixty frames are one second at 60 fps; only the last of them is measured, which leaves the
    // note time to fade.
    EXPECT_LT(peak(audio.streams[2], spf), melody / 4);

    audio_shutdown();
    if (code == FM_CORE_A) {
        EXPECT_EQ(fm_a_chip, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, FmRealCore, ::testing::Values(FM_CORE_A, FM_CORE_B),
                         [](const auto& info) { return info.param == FM_CORE_A ? "A" : "B"; });

} // namespace
