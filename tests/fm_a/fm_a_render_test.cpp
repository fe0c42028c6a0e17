// The render loop: stream roles, chunking, rhythm mode, done carriers, the
// voice mask, the metallic voices' noise gating and output clipping.
#include "tests/fm_a/fm_a_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

using FmARender = FmAChipTest;

// True for an empty vector too. FmAChipTest::render fills its streams with 0x5555 first, so there
// a pass also shows that zeros were really written.
static bool all_zero(const std::vector<int16_t>& v) {
    return std::all_of(v.begin(), v.end(), [](int16_t x) { return x == 0; });
}

// A busy piece: the user instrument with feedback, vibrato and tremolo,
// built-in instruments, rhythm mode with every drum, and writes between
// segments.
struct Segment {
    // Register and value pairs, applied in list order before the segment's samples are rendered.
    // The order matters: in the second segment the pitches and volumes are set before 0x0E keys
    // the drums.
    std::vector<std::pair<int, int>> writes;
    int samples;
};

static const std::vector<Segment>& busy_piece() {
    static const std::vector<Segment> piece = {
        {{{0x00, 0xE1}, {0x01, 0xE2}, {0x02, 0x10}, {0x03, 0x05}, {0x04, 0xF4},
          {0x05, 0xD3}, {0x06, 0x24}, {0x07, 0x35}, {0x30, 0x02}, {0x10, 0x22},
          {0x20, 0x19}, {0x31, 0x31}, {0x11, 0x80}, {0x21, 0x15}, {0x32, 0xB0},
          {0x12, 0x55}, {0x22, 0x3B}},
         700},
        {{{0x16, 0x20}, {0x26, 0x05}, {0x17, 0x50}, {0x27, 0x05}, {0x18, 0xC0},
          {0x28, 0x01}, {0x36, 0x00}, {0x37, 0x00}, {0x38, 0x00}, {0x0E, 0x3F}},
         900},
        {{{0x0E, 0x20}, {0x20, 0x09}, {0x33, 0x70}, {0x13, 0x99}, {0x23, 0x1D}}, 500},
        {{{0x0E, 0x2A}, {0x03, 0xC7}, {0x21, 0x05}}, 1200},
    };
    return piece;
}

// Plays the piece into out through a callback that must fill exactly the given number of samples
// in both streams. The segments add up to 700 + 900 + 500 + 1200 = 3300 samples. Both vectors get
// that size up front, so the pointers taken at pos stay valid.
static void play(FmAChip* chip, const std::function<void(int, int16_t*, int16_t*)>& render_segment,
                 FmAStreams& out) {
    int total = 0;
    for (const Segment& s : busy_piece()) total += s.samples;
    out.melodic.assign(total, 0);
    out.rhythm.assign(total, 0);
    int pos = 0;
    for (const Segment& s : busy_piece()) {
        // Writes fall only between segments, so they take effect at the same sample however the
        // callback divides its segment.
        for (auto [reg, value] : s.writes) fm_a_write_register(chip, reg, value);
        render_segment(s.samples, out.melodic.data() + pos, out.rhythm.data() + pos);
        pos += s.samples;
    }
}

TEST_F(FmARender, OneCallOrManySmallOnesGiveTheSameStreams) {
    FmAStreams whole, pieces;
    play(chip, [&](int n, int16_t* a, int16_t* b) {
        int16_t* const pair[2] = {a, b};
        fm_a_render(chip, pair, n);
    }, whole);
    EXPECT_FALSE(all_zero(whole.melodic));
    EXPECT_FALSE(all_zero(whole.rhythm));

    // A fresh chip puts noise, vibrato, envelopes and phases back where the first pass began.
    // Without it the second pass would carry on from the end of the first.
    start(44100);
    // One round of these sizes covers 36 samples. The zeros check that an empty call in mid-stream
    // changes nothing.
    const int sizes[] = {1, 0, 3, 2, 7, 0, 1, 5, 13, 4};
    int next = 0;
    play(chip, [&](int n, int16_t* a, int16_t* b) {
        while (n > 0) {
            // next runs on across segments, so the split does not restart with them. The first
            // segment takes 19 rounds (684 samples) and then 1, 0, 3, 2, 7, 0, 1 and 2 of the 5;
            // the second therefore opens with 13. Since next moves on even after a zero, the loop
            // cannot stall.
            int k = std::min(n, sizes[next++ % 10]);
            int16_t* const pair[2] = {a, b};
            fm_a_render(chip, pair, k);
            a += k;
            b += k;
            n -= k;
        }
    }, pieces);
    EXPECT_EQ(pieces.melodic, whole.melodic);
    EXPECT_EQ(pieces.rhythm, whole.rhythm);
}

TEST_F(FmARender, NonPositiveCountWritesNothingAndDoesNotAdvance) {
    key_on(0, 3, 290, 4);
    render(10);
    uint32_t seed = chip->noise_seed, vibrato = chip->vibrato_phase, phase = slot(1)->phase;
    for (int count : {0, -5}) {
        // Each buffer is a single sample holding a marker, so a write to it would show.
        int16_t a = 0x5555, b = 0x5555;
        int16_t* const pair[2] = {&a, &b};
        fm_a_render(chip, pair, count);
        EXPECT_EQ(a, 0x5555);
        EXPECT_EQ(b, 0x5555);
    }
    EXPECT_EQ(chip->noise_seed, seed);
    EXPECT_EQ(chip->vibrato_phase, vibrato);
    EXPECT_EQ(slot(1)->phase, phase);
}

TEST_F(FmARender, RhythmOffLeavesSecondStreamSilent) {
    // 0x1F sets the five drum keys but leaves bit 5, the rhythm switch, clear. Channels 6 to 8
    // must then play as ordinary melodic channels.
    write(0x0E, 0x1F); // drum bits without rhythm mode
    for (int c = 6; c < 9; c++) key_on(c, 1 + c, 200 + 20 * c, 4);
    FmAStreams out = render(2000);
    EXPECT_TRUE(all_zero(out.rhythm));
    EXPECT_FALSE(all_zero(out.melodic));
}

TEST_F(FmARender, RhythmOnWithoutDrumsIsSilentButMetallicPhasesRun) {
    write(0x17, 0x50);
    write(0x27, 0x05);
    write(0x18, 0xC0);
    write(0x28, 0x01);
    write(0x0E, 0x20);
    FmAStreams out = render(100);
    EXPECT_TRUE(all_zero(out.rhythm));
    EXPECT_TRUE(all_zero(out.melodic));
    // The phase wraps at 18 bits: a 9-bit wave index above 9 fraction bits. It starts from zero,
    // so after 100 samples it is 100 steps modulo 0x40000. Slots 14 (hi-hat) and 17 (cymbal) run
    // even unkeyed, while the snare and tom slots stay at zero.
    EXPECT_EQ(slot(14)->phase, (100 * slot(14)->phase_step) & 0x3FFFF);
    EXPECT_EQ(slot(17)->phase, (100 * slot(17)->phase_step) & 0x3FFFF);
    EXPECT_EQ(slot(15)->phase, 0u);
    EXPECT_EQ(slot(16)->phase, 0u);
}

TEST_F(FmARender, DoneCarrierStopsItsWholeChannel) {
    program_sine(15, 0, 0, 15);
    write(0x04, 0xF0); // the modulator sounds too
    key_on(0, 0, 290, 4);
    render(100);
    // Clears the key bit but keeps block 4 and F-number bit 8 (290 is 0x122). Release rate 15 then
    // ends the carrier within the next 200 samples, which the assertion confirms before the test
    // relies on it.
    write(0x20, 0x08 | 1);
    render(200);
    ASSERT_EQ(slot(1)->env_state, FM_A_ENV_DONE);
    // A copy by value, to compare with the live slot after more rendering. The modulator must
    // stand still once its carrier is done, although its own envelope is not what ended.
    FmASlot modulator = *slot(0);
    FmAStreams out = render(300);
    EXPECT_TRUE(all_zero(out.melodic));
    EXPECT_EQ(slot(0)->phase, modulator.phase);
    EXPECT_EQ(slot(0)->env_phase, modulator.env_phase);
    key_on(0, 0, 290, 4);
    EXPECT_FALSE(all_zero(render(100).melodic));
}

TEST_F(FmARender, MaskedChannelFreezesAndResumes) {
    program_sine(15, 0, 0, 4);
    FmAChip* reference = fm_a_create();
    ASSERT_NE(reference, nullptr);
    fm_a_reset(reference);
    fm_a_load_patch_set(reference, 0);
    // The reference gets the user instrument from the registers the first chip has stored. Its
    // key-on is written by hand because key_on reaches only the fixture's chip; 0x19 is key bit
    // 0x10, block 4 as 0x08, and F-number bit 8.
    for (int reg = 0; reg < 8; reg++) fm_a_write_register(reference, reg, chip->regs[reg]);
    key_on(0, 0, 290, 4);
    fm_a_write_register(reference, 0x30, 0x00);
    fm_a_write_register(reference, 0x10, 290 & 0xFF);
    fm_a_write_register(reference, 0x20, 0x19);

    std::vector<int16_t> expected(600), unused(600);
    int16_t* const ref_pair[2] = {expected.data(), unused.data()};
    fm_a_render(reference, ref_pair, 600);

    FmAStreams before = render(250);
    // Mask bit 0 stops channel 0. The 250 samples before and 350 after must join into the
    // reference's 600, with the 400 masked ones leaving no gap in the phase or envelope.
    fm_a_set_mask(chip, 1);
    FmASlot frozen = *slot(1);
    FmAStreams masked = render(400);
    EXPECT_TRUE(all_zero(masked.melodic));
    EXPECT_EQ(slot(1)->phase, frozen.phase);
    EXPECT_EQ(slot(1)->env_phase, frozen.env_phase);
    fm_a_set_mask(chip, 0);
    FmAStreams after = render(350);
    // the channel carries on from the sample where it was stopped
    std::vector<int16_t> joined = before.melodic;
    joined.insert(joined.end(), after.melodic.begin(), after.melodic.end());
    EXPECT_EQ(joined, expected);
    fm_a_destroy(reference);
}

TEST_F(FmARender, MaskSilencesEachRhythmVoiceAlone) {
    struct Voice {
        int key;
        uint32_t mask;
    };
    const Voice voices[] = {{0x10, FM_A_MASK_BASS},  {0x08, FM_A_MASK_SNARE},
                            {0x04, FM_A_MASK_TOM},   {0x02, FM_A_MASK_CYMBAL},
                            {0x01, FM_A_MASK_HIHAT}};
    for (const Voice& v : voices) {
        // Three masks a voice: none, its own bit alone, and the other four of bits 9 to 13. Only
        // the second may silence the rhythm stream, so a bit wired to the wrong voice fails one of
        // the cases.
        for (uint32_t mask : {0u, v.mask, 0x3E00u & ~v.mask}) {
            SCOPED_TRACE(testing::Message() << v.key << " mask " << mask);
            start(44100);
            write(0x16, 0x20);
            write(0x26, 0x05);
            write(0x17, 0x50);
            write(0x27, 0x05);
            write(0x18, 0xC0);
            write(0x28, 0x05);
            write(0x0E, 0x20);
            fm_a_set_mask(chip, mask);
            write(0x0E, 0x20 | v.key);
            FmAStreams out = render(4000);
            EXPECT_TRUE(all_zero(out.melodic));
            EXPECT_EQ(all_zero(out.rhythm), mask == v.mask);
        }
    }
}

TEST_F(FmARender, RhythmSumIsHalvedEvenWithCymbalMasked) {
    for (uint32_t mask : {0u, uint32_t(FM_A_MASK_CYMBAL)}) {
        start(44100);
        write(0x0E, 0x20);
        write(0x0E, 0x30);
        fm_a_set_mask(chip, mask);
        // Must follow the key write, which would put the envelope back into attack. Index 128 is
        // the sine's peak, level 0, or 1023 in linear terms; halved to 511 and multiplied by 16 it
        // gives 8176, with or without the cymbal.
        hold_carrier(chip->channels[6], 0, 128); // bass drum at full level
        FmAStreams out = render(3);
        for (int16_t v : out.rhythm) EXPECT_EQ(v, 16 * (1023 >> 1)) << mask;
    }
}

TEST_F(FmARender, HiHatNeedsNoiseBitCymbalDoesNot) {
    struct Case {
        int key;
        bool gated;
    };
    for (Case c : {Case{0x01, true}, Case{0x02, false}}) {
        SCOPED_TRACE(c.key);
        start(44100);
        write(0x17, 0x50);
        write(0x27, 0x05);
        write(0x18, 0xC0);
        write(0x28, 0x05);
        write(0x0E, 0x20 | c.key);
        int sounding_without_bit = 0, sounding_with_bit = 0;
        for (int i = 0; i < 3000; i++) {
            // One sample a call, so that noise_bit can be read right after the sample it belongs
            // to.
            int16_t v = render(1).rhythm[0];
            if (v != 0) (chip->noise_bit ? sounding_with_bit : sounding_without_bit)++;
        }
        EXPECT_GT(sounding_with_bit, 0);
        // For the hi-hat no sample may sound while the bit is clear; for the cymbal at least one
        // must.
        EXPECT_EQ(sounding_without_bit == 0, c.gated);
    }
}

TEST_F(FmARender, MelodicSumClips) {
    program_sine(15, 0, 0, 4);
    for (int c = 0; c < 9; c++) key_on(c, 0, 290, 4);
    struct Case {
        uint32_t index;
        int16_t out;
    };
    // nine channels at +-1023: 16 * (9207 >> 2) = 36816 and 16 * (-9207 >> 2) = -36832
    for (Case c : {Case{128, 32767}, Case{384, -32768}}) {
        // Index 128 is the positive peak and 384 the negative one. The right shift rounds down, so
        // -9207 >> 2 is -2302 where 9207 >> 2 is 2301; both sums pass the 16-bit range.
        for (int ch = 0; ch < 9; ch++) hold_carrier(chip->channels[ch], 0, c.index);
        EXPECT_EQ(render(1).melodic[0], c.out);
    }
    // eight channels: 16 * (8184 >> 2) = 32736 fits
    chip->mask = 1u << 8;
    // Held again because the last case left the phases at index 384.
    for (int ch = 0; ch < 9; ch++) hold_carrier(chip->channels[ch], 0, 128);
    EXPECT_EQ(render(1).melodic[0], 32736);
}

// The twin gets the same writes and advances one sample for each one rendered, so the two chips
// stay in step. Both use the tables built in SetUp.
TEST_F(FmARender, SingleSampleEntryMixesBothSums) {
    FmAChip* twin = fm_a_create();
    ASSERT_NE(twin, nullptr);
    fm_a_reset(twin);
    fm_a_load_patch_set(twin, 0);
    int compared = 0;
    for (const Segment& s : busy_piece()) {
        for (auto [reg, value] : s.writes) {
            fm_a_write_register(chip, reg, value);
            fm_a_write_register(twin, reg, value);
        }
        for (int i = 0; i < s.samples; i++) {
            FmAStreams out = render(1);
            int mixed = fm_a_sample(twin);
            // with master volume 32 both are 8 x (R + (M >> 2)) when unclipped
            int sum = out.melodic[0] + out.rhythm[0];
            // A clipped stream no longer tells its true sum, so such samples are left out, though
            // both chips still advance.
            if (std::abs(out.melodic[0]) < 32767 && std::abs(out.rhythm[0]) < 32767) {
                ASSERT_EQ(mixed, std::clamp(sum / 2, -32768, 32767)) << i;
                compared++;
            }
        }
    }
    // Keeps the test from passing with nearly all of the 3300 samples left out.
    EXPECT_GT(compared, 2000);
    fm_a_destroy(twin);
}

} // namespace
