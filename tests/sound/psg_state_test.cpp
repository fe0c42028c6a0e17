// The PSG context as a save-state block: its byte layout, the check a loaded
// block must pass, and what a restore keeps from the running chip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "sound/psg.h"

namespace {

// Checks the PSG context as a block of bytes that can be saved and loaded: fixed field offsets,
// the validity check, and restore. The tests work on the one global psg_chip, so each starts from
// psg_init, directly or through running_chip, before it renders or copies the context. A block is
// edited as a copy, passed to psg_context_valid and psg_restore, and the live chip is then
// compared byte for byte with what it should hold.
constexpr int kClock = 3579545;

// The samples are thrown away; the call is made to advance counters, signs and the clock fraction.
void render(int count) {
    std::vector<int16_t> l(count), r(count);
    int16_t* pair[2] = {l.data(), r.data()};
    psg_render(0, pair, count);
}

TEST(PsgState, FieldsSitAtTheirFileOffsets) {
    // The offsets are spelled out as numbers because saved blocks depend on them: moving or
    // resizing a field would make old blocks load into the wrong places.
    const struct {
        size_t offset, expected;
    } fields[] = {
        {offsetof(PsgChip, channel_mask), 0},
        {offsetof(PsgChip, noise_boost), 4},
        {offsetof(PsgChip, volume_table), 8},
        {offsetof(PsgChip, clock_frac), 12},
        {offsetof(PsgChip, clocks_per_sample), 16},
        {offsetof(PsgChip, stereo), 20},
        {offsetof(PsgChip, clocks_this_sample), 24},
        {offsetof(PsgChip, noise_feedback), 28},
        {offsetof(PsgChip, regs), 32},
        {offsetof(PsgChip, latched_register), 48},
        {offsetof(PsgChip, noise_shift), 52},
        {offsetof(PsgChip, noise_period), 54},
        {offsetof(PsgChip, counters), 56},
        {offsetof(PsgChip, polarity), 64},
        {offsetof(PsgChip, output), 68},
        {offsetof(PsgChip, intermediate_pos), 76},
    };
    for (const auto& f : fields)
        EXPECT_EQ(f.offset, f.expected);
    // The last field starts at 76 and holds four 4-byte values, so the block ends at 92.
    EXPECT_EQ(psg_context_size(), 92);
    // The context is the live chip itself, not a copy.
    EXPECT_EQ(psg_context(0), (void*)&psg_chip);
}

// Random writes and renders of random lengths, checking after each step that
// the chip's own state passes the check a loaded block must pass.
TEST(PsgState, EveryStateTheChipReachesIsAccepted) {
    for (int rate : {8000, 11025, 22050, 44100, 48000}) {
        psg_init(0, kClock, rate);
        unsigned seed = (unsigned)rate;
        for (int step = 0; step < 20000; step++) {
            // A linear congruential generator seeded by the rate, so a failing step can be
            // repeated. Unsigned arithmetic wraps by definition, and the shift below drops the low
            // bits, which repeat soonest.
            seed = seed * 1103515245u + 12345u;
            unsigned r = seed >> 8;
            if (r % 3 == 0)
                psg_write(0, (int)(r >> 4) & 0xFF);
            else if (r % 3 == 1)
                psg_set_stereo(0, (int)(r >> 4) & 0xFF);
            else
                render(1 + (int)((r >> 4) % 9));
            ASSERT_TRUE(psg_context_valid(&psg_chip)) << rate << " step " << step;
        }
        psg_reset(0);
        EXPECT_TRUE(psg_context_valid(&psg_chip));
    }
}

// Starts the chip afresh and returns a copy of its state, so the block and psg_chip are equal
// until a test changes one. The bytes set tone 0 to 0x10A (low bits A, then 0x10 << 4), volume 0
// to 3, and noise control to 5. The 777 samples move the counters and the clock fraction off their
// start values.
PsgChip running_chip() {
    psg_init(0, kClock, 22050);
    psg_write(0, 0x8A);
    psg_write(0, 0x10);
    psg_write(0, 0x93);
    psg_write(0, 0xE5);
    render(777);
    return psg_chip;
}

// Values outside the chip's ranges are refused and leave the running chip as it
// was; values the chip itself may hold are accepted.
TEST(PsgState, BlocksAreCheckedAgainstTheChipsRanges) {
    // Each case changes one field of a block that was valid. Periods of 0 matter because the
    // renderer's arithmetic divides by the period, and a volume of 16 would index past a 16-entry
    // table. NaN needs its own case since every ordered comparison with it is false. A noise
    // counter of -27 is legal: a counter at 1 that loses 28 clocks in one sample at 8000 Hz ends
    // there.
    const struct {
        const char* name;
        std::function<void(PsgChip&)> change;
        bool accepted;
    } cases[] = {
        {"tone period 0", [](PsgChip& c) { c.regs[0] = 0; }, false},
        {"tone period above 10 bits", [](PsgChip& c) { c.regs[4] = 1024; }, false},
        {"volume above 15", [](PsgChip& c) { c.regs[3] = 16; }, false},
        {"noise volume above 15", [](PsgChip& c) { c.regs[7] = 0xFFFF; }, false},
        {"noise control above 4 bits", [](PsgChip& c) { c.regs[6] = 16; }, false},
        {"latch above 7", [](PsgChip& c) { c.latched_register = 8; }, false},
        {"negative latch", [](PsgChip& c) { c.latched_register = -1; }, false},
        {"volume table 2", [](PsgChip& c) { c.volume_table = 2; }, false},
        {"noise period 0", [](PsgChip& c) { c.noise_period = 0; }, false},
        {"noise period 48", [](PsgChip& c) { c.noise_period = 48; }, false},
        {"clock fraction 1", [](PsgChip& c) { c.clock_frac = 1.0f; }, false},
        {"negative clock fraction", [](PsgChip& c) { c.clock_frac = -0.25f; }, false},
        {"clock fraction NaN", [](PsgChip& c) { c.clock_frac = std::nanf(""); }, false},
        {"huge clock fraction", [](PsgChip& c) { c.clock_frac = 3e38f; }, false},
        {"negative tone counter", [](PsgChip& c) { c.counters[1] = -30000; }, false},
        {"edge level beyond full scale", [](PsgChip& c) { c.intermediate_pos[2] = 65537; }, false},
        {"edge level far below", [](PsgChip& c) { c.intermediate_pos[0] = -2000000000; }, false},
        {"sign 0", [](PsgChip& c) { c.polarity[0] = 0; }, false},
        {"noise sign 5", [](PsgChip& c) { c.polarity[3] = 5; }, false},
        {"tone period 1023", [](PsgChip& c) { c.regs[2] = 1023; }, true},
        {"noise control 15", [](PsgChip& c) { c.regs[6] = 15; }, true},
        {"follow tone 2", [](PsgChip& c) { c.noise_period = 128; }, true},
        {"noise counter below 0", [](PsgChip& c) { c.counters[3] = -27; }, true},
        {"any stereo byte", [](PsgChip& c) { c.stereo = 0x5A; }, true},
        {"any shift register", [](PsgChip& c) { c.noise_shift = 0; }, true},
        {"full-scale edge", [](PsgChip& c) { c.intermediate_pos[1] = -65536; }, true},
        {"other clock step", [](PsgChip& c) { c.clocks_per_sample = 27.965197f; }, true},
    };
    for (const auto& c : cases) {
        PsgChip block = running_chip();
        // Proves that the unchanged block passes, so a refusal below can only come from the one
        // change.
        ASSERT_TRUE(psg_context_valid(&block));
        c.change(block);
        EXPECT_EQ(psg_context_valid(&block) != 0, c.accepted) << c.name;
        // Accepted blocks are not restored here; the rest checks what a refusal leaves behind.
        if (c.accepted) continue;
        PsgChip before = psg_chip;
        psg_restore(0, &block);
        // The live chip matched the block before the change, so even a partial restore of the
        // altered field would show.
        EXPECT_EQ(0, std::memcmp(&before, &psg_chip, sizeof before)) << c.name;
        render(2000); // the running chip is untouched and renders on
    }
}

TEST(PsgState, RestoreTakesEveryFieldButTheRunningClockStep) {
    PsgChip saved = running_chip(); // saved at 22050 Hz
    psg_init(0, kClock, 44100);
    // The clock step depends on the output rate, about 10.146 at 22050 Hz and 5.073 at 44100 Hz.
    // Taking the saved one would play everything at the wrong pitch.
    float running_step = psg_chip.clocks_per_sample;
    psg_restore(0, &saved);
    PsgChip expected = saved;
    expected.clocks_per_sample = running_step;
    EXPECT_EQ(0, std::memcmp(&expected, &psg_chip, sizeof expected));

    // Saving right after a load gives the loaded bytes back at the same rate.
    psg_init(0, kClock, 22050);
    psg_restore(0, &saved);
    PsgChip again;
    psg_save(0, &again);
    EXPECT_EQ(0, std::memcmp(&saved, &again, sizeof saved));
}

} // namespace
