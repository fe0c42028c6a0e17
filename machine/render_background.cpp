// The background line routines: the normal one with the scroll locks, and the
// Game Gear window routine.
#include <bit>
#include <cstring>

#include "machine/render.h"
#include "machine/tile_cache.h"
#include "machine/vdp.h"

constexpr uint32_t tile_attr_masks[4] = {0, 0x10101010, 0x20202020, 0x30303030};

// Name-table rows and tile rows are 64-byte aligned; the mask keeps a row
// inside VRAM even when a restored state holds a base no register write makes.
static const uint8_t* name_row(int base, int tile_row) {
    return vdp.vram + (((base & 0x3FFF) + tile_row * 64) & 0x3FC0);
}

// A machine word of pixels: the row goes through in one word on a 64-bit PC,
// two on the handheld's processor.
using PixelWord = uintptr_t;
constexpr int PIXEL_WORD_BYTES = sizeof(PixelWord);

// tile_attr_masks over a whole word.
static constexpr PixelWord word_mask(uint32_t mask) { return PixelWord(mask) * (~PixelWord(0) / 0xFFFFFFFFu); }
static constexpr PixelWord tile_attr_words[4] = {word_mask(tile_attr_masks[0]), word_mask(tile_attr_masks[1]),
                                                 word_mask(tile_attr_masks[2]), word_mask(tile_attr_masks[3])};

// The cache row of name word w, with its attribute bits, at line position dst.
// Cache rows are 8-byte aligned; fine scrolling leaves the line position
// unaligned, and the handheld's processor has no unaligned access: there the
// pixels go out a byte at a time (a word copy would be a library call).
[[gnu::always_inline]] static inline void put_tile_row(uint8_t* dst, int w, int row) {
    static_assert(std::endian::native == std::endian::little, "pixels are stored in load order");
    const uint8_t* src = tile_cache + (w & 0x7FF) * TILE_BYTES + row * 8;
    const PixelWord attr = tile_attr_words[(w >> 11) & 3];
    const bool aligned = (reinterpret_cast<uintptr_t>(dst) & (PIXEL_WORD_BYTES - 1)) == 0;
    // Both loops unrolled at any optimisation level: a tile row is a few
    // instructions, a loop around it several more.
#pragma GCC unroll 8
    for (int offset = 0; offset < 8; offset += PIXEL_WORD_BYTES) {
        PixelWord pixels;
        std::memcpy(&pixels, __builtin_assume_aligned(src + offset, PIXEL_WORD_BYTES), PIXEL_WORD_BYTES);
        pixels |= attr;
        if (aligned) {
            std::memcpy(__builtin_assume_aligned(dst + offset, PIXEL_WORD_BYTES), &pixels, PIXEL_WORD_BYTES);
        } else {
#pragma GCC unroll 8
            for (int b = 0; b < PIXEL_WORD_BYTES; b++) dst[offset + b] = uint8_t(pixels >> 8 * b);
        }
    }
}

static int name_word(const uint8_t* row, int entry) {
    entry &= 31;
    return row[entry * 2] | row[entry * 2 + 1] << 8;
}

void video_draw_background(int line) {
    const uint8_t* regs = vdp.regs;
    // The name table wraps after 28 rows, or 32 in the taller modes.
    int v = regs[9] + line;
    v = vdp.height_mode == 0 ? v % 224 : v & 255;
    int row = v & 7;
    const uint8_t* names = name_row(vdp.name_table_base, v >> 3);

    int fine = 0, coarse = 0;
    if (!((regs[0] & 0x40) && line < 16)) {
        int h = 256 - regs[8];
        fine = h & 7;
        coarse = h >> 3;
    }

    int column = 0;
    if (fine != 0) {
        std::memset(line_buffer, 0, 8 - fine);
        column = 1;
    }
    const uint8_t* locked_names = name_row((regs[2] << 10) & 0x3800, line >> 3);
    bool lock_right = regs[0] & 0x80;
    for (; column < 32; column++) {
        if (lock_right && column >= 24) {
            names = locked_names;
            row = line & 7;
        }
        put_tile_row(line_buffer + column * 8 - fine, name_word(names, coarse + column), row);
    }
    if (fine != 0) {
        // The right edge shows the first pixels of the tile that scrolled out on
        // the left, from the row used last.
        uint8_t partial[8];
        put_tile_row(partial, name_word(names, coarse + 32), row);
        std::memcpy(line_buffer + LINE_PIXELS - fine, partial, fine);
    }
}

void video_draw_background_window(int line) {
    const uint8_t* regs = vdp.regs;
    int v = (regs[9] + line) % 224;
    int row = v & 7;
    const uint8_t* names = name_row(vdp.name_table_base, v >> 3);
    int h = 256 - regs[8];
    int fine = h & 7, coarse = h >> 3;
    // Columns are clipped to the line buffer, whatever the chosen range.
    int first = first_tile_column, last = last_tile_column < 31 ? last_tile_column : 31;
    if (fine != 0 && first < 1) first = 1;
    if (first < 0) first = 0;
    // The rest of the line is transparent background: a sprite beside the
    // window must not meet what it drew there on the line before.
    std::memset(line_buffer, 0, LINE_PIXELS);
    for (int column = first; column <= last; column++) {
        put_tile_row(line_buffer + column * 8 - fine, name_word(names, coarse + column), row);
    }
}
