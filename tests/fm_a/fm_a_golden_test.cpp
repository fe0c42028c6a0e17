// The streams of a long song at two rates, against the hashes the core gave
// when they were taken: any change to what the core plays shows here. Each
// frame is rendered a scanline's share at a time, as the hashes were taken,
// and in fewer, longer pieces (down to one), which must give the same.
#include "tests/common/fm_song.h"
#include "tests/fm_a/fm_a_fixture.h"

namespace {

using FmAGolden = FmAChipTest;

TEST_F(FmAGolden, SongStreamsKeepTheirHashes) {
    const struct {
        int rate;
        uint64_t hash;
    } cases[] = {{22050, 0xd87753432874e4aaull}, {44100, 0x57f92a32ffebf757ull}};
    for (const auto& c : cases) {
        for (int pieces : {FM_SONG_LINES, 90, 73, 40, 5, 1}) {
            start(c.rate);
            const uint64_t hash = fm_song_hash(
                c.rate, [&](int reg, int value) { write(reg, value); },
                [&](int16_t* melodic, int16_t* rhythm, int count) {
                    int16_t* const pair[2] = {melodic, rhythm};
                    fm_a_render(chip, pair, count);
                },
                pieces);
            EXPECT_EQ(hash, c.hash)
                << c.rate << " Hz, " << pieces << " pieces a frame: 0x" << std::hex << hash;
        }
    }
}

} // namespace
