// The streams of a long song at two rates, against the hashes the core gave
// when they were taken: any change to what the core plays shows here.
#include "tests/common/fm_song.h"
#include "tests/fm_b/fm_b_test_util.h"

namespace {

using FmBGolden = FmBChipTest;

TEST_F(FmBGolden, SongStreamsKeepTheirHashes) {
    const struct {
        int rate;
        uint64_t hash;
    } cases[] = {{22050, 0x8d4980f6408370cdull}, {44100, 0x194596bf923fca69ull}};
    for (const auto& c : cases) {
        start(c.rate);
        const uint64_t hash = fm_song_hash(
            c.rate, [&](int reg, int value) { write(reg, value); },
            [](int16_t* melodic, int16_t* rhythm, int count) {
                int16_t* const pair[2] = {melodic, rhythm};
                fm_b_render(0, pair, count);
            });
        EXPECT_EQ(hash, c.hash) << c.rate << " Hz: 0x" << std::hex << hash;
    }
}

} // namespace
