#include "machine/vdp.h"

#include "machine/machine.h"
#include "z80/z80.h"

#include <array>

namespace {

// A counter table is a few runs of consecutive values: the counter jumps back
// at the end of the active area and counts on through the blanking lines.
struct Run {
    int first_line;
    int first_value;
};

constexpr int NTSC_LINES = 262;
constexpr int PAL_LINES = 313;

template <int Lines, int RunCount>
constexpr std::array<uint8_t, Lines> counter_table(const Run (&runs)[RunCount]) {
    std::array<uint8_t, Lines> table{};
    for (int r = 0; r < RunCount; r++) {
        int end = r + 1 < RunCount ? runs[r + 1].first_line : Lines;
        for (int line = runs[r].first_line; line < end; line++)
            table[line] = uint8_t(runs[r].first_value + line - runs[r].first_line);
    }
    return table;
}

constexpr Run ntsc_192[] = {{0, 0x00}, {219, 0xD5}};
constexpr Run ntsc_224[] = {{0, 0x00}, {235, 0xE5}};
constexpr Run ntsc_240[] = {{0, 0x00}, {256, 0x00}};
constexpr Run pal_192[] = {{0, 0x00}, {243, 0xBA}};
constexpr Run pal_224[] = {{0, 0x00}, {256, 0x00}, {259, 0xCA}};
constexpr Run pal_240[] = {{0, 0x00}, {256, 0x00}, {267, 0xD2}};

constexpr auto vcount_ntsc_192 = counter_table<NTSC_LINES>(ntsc_192);
constexpr auto vcount_ntsc_224 = counter_table<NTSC_LINES>(ntsc_224);
constexpr auto vcount_ntsc_240 = counter_table<NTSC_LINES>(ntsc_240);
constexpr auto vcount_pal_192 = counter_table<PAL_LINES>(pal_192);
constexpr auto vcount_pal_224 = counter_table<PAL_LINES>(pal_224);
constexpr auto vcount_pal_240 = counter_table<PAL_LINES>(pal_240);

constexpr Run hcount_runs[] = {{0, 0x00}, {234, 0x94}};

constexpr int CYCLES_PER_LINE = 227;  // fixed, whatever the Z80 speed factor

}  // namespace

const uint8_t* const vcount_tables[8] = {
    vcount_ntsc_192.data(), vcount_ntsc_224.data(), vcount_ntsc_240.data(), vcount_ntsc_192.data(),
    vcount_pal_192.data(),  vcount_pal_224.data(),  vcount_pal_240.data(),  vcount_pal_192.data(),
};

const std::array<uint8_t, VDP_HCOUNT_ENTRIES> hcount_table = counter_table<VDP_HCOUNT_ENTRIES>(hcount_runs);

int vdp_counter_read(int port) {
    if (port & 1) {
        // The cycle total is 64-bit, so the position within the line stays
        // right however long the game has run.
        uint64_t cycles = uint64_t(z80_cycles_elapsed());
        return hcount_table[3 * ((cycles % CYCLES_PER_LINE) / 4)];
    }
    int display = machine.display == DISPLAY_NTSC ? 0 : 1;
    int lines = display ? PAL_LINES : NTSC_LINES;
    int line = (vdp.line & 0x1FF) % lines;
    return vcount_tables[display * 4 + (vdp.height_mode & 3)][line];
}
