// The background line routines: the normal one with the scroll locks, and the
// Game Gear window routine.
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

// The cache row of name word w, with its attribute bits, at line position pos.
static void put_tile_row(uint8_t* dst, int w, int row) {
    const uint8_t* src = tile_cache + (w & 0x7FF) * TILE_BYTES + row * 8;
    uint32_t attr = tile_attr_masks[(w >> 11) & 3], left, right;
    std::memcpy(&left, src, 4);
    std::memcpy(&right, src + 4, 4);
    left |= attr;
    right |= attr;
    std::memcpy(dst, &left, 4);
    std::memcpy(dst + 4, &right, 4);
}

static int name_word(const uint8_t* row, int entry) {
    entry &= 31;
    return row[entry * 2] | row[entry * 2 + 1] << 8;
}

void video_draw_background(int line) {
    const uint8_t* regs = vdp.regs;
    int wrap = vdp.height_mode == 0 ? 224 : 256;
    int v = (regs[9] + line) % wrap;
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
