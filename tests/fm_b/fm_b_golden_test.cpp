// The streams of a long song at two rates, against the hashes the core gave
// when they were taken: any change to what the core plays shows here. Each
// frame is rendered a scanline's share at a time, as the hashes were taken,
// and in fewer, longer pieces (down to one), which must give the same.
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
        for (int pieces : {FM_SONG_LINES, 90, 73, 40, 5, 1}) {
            start(c.rate);
            const uint64_t hash = fm_song_hash(
                c.rate, [&](int reg, int value) { write(reg, value); },
                [](int16_t* melodic, int16_t* rhythm, int count) {
                    int16_t* const pair[2] = {melodic, rhythm};
                    fm_b_render(0, pair, count);
                },
                pieces);
            EXPECT_EQ(hash, c.hash)
                << c.rate << " Hz, " << pieces << " pieces a frame: 0x" << std::hex << hash;
        }
    }
}

} // namespace
