// The background line routines: the normal one with the scroll locks, and the
// Game Gear window routine.
#include <bit>
#include <cstring>

#include "machine/render.h"
#include "machine/tile_cache.h"
#include "machine/vdp.h"

const uint32_t tile_attr_masks[4] = {0, 0x10101010, 0x20202020, 0x30303030};

// Name-table rows and tile rows are 64-byte aligned; the mask keeps a row
// inside VRAM even when a restored state holds a base no register write makes.
static const uint8_t* name_row(int base, int tile_row) {
    return vdp.vram + (((base & 0x3FFF) + tile_row * 64) & 0x3FC0);
}

// Four pixels of a cache row: rows are 8-byte aligned, one word load.
static uint32_t load_pixels(const uint8_t* p) {
    uint32_t pixels;
    std::memcpy(&pixels, __builtin_assume_aligned(p, 4), 4);
    return pixels;
}

// The cache row of name word w, with its attribute bits, at line position pos.
// Fine scrolling leaves the position unaligned but for a multiple of four, and
// the handheld's processor has no unaligned access: there the pixels go out a
// byte at a time (a 4-byte copy would be a library call).
[[gnu::always_inline]] static inline void put_tile_row(uint8_t* dst, int w, int row) {
    static_assert(std::endian::native == std::endian::little, "pixels are stored in load order");
    const uint8_t* src = tile_cache + (w & 0x7FF) * TILE_BYTES + row * 8;
    uint32_t attr = tile_attr_masks[(w >> 11) & 3];
    uint32_t left = load_pixels(src) | attr, right = load_pixels(src + 4) | attr;
    if ((reinterpret_cast<uintptr_t>(dst) & 3) == 0) {
        std::memcpy(__builtin_assume_aligned(dst, 4), &left, 4);
        std::memcpy(__builtin_assume_aligned(dst + 4, 4), &right, 4);
        return;
    }
    uint64_t pixels = uint64_t(right) << 32 | left;
    dst[0] = uint8_t(pixels);
    dst[1] = uint8_t(pixels >> 8);
    dst[2] = uint8_t(pixels >> 16);
    dst[3] = uint8_t(pixels >> 24);
    dst[4] = uint8_t(pixels >> 32);
    dst[5] = uint8_t(pixels >> 40);
    dst[6] = uint8_t(pixels >> 48);
    dst[7] = uint8_t(pixels >> 56);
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
