// The sprite line routine: up to 64 sprites from the attribute table, the
// per-line limit with its overflow flag, and the collision flag.
#include "frontend/settings.h"
#include "machine/render.h"
#include "machine/tile_cache.h"
#include "machine/vdp.h"

// Indexed by the line buffer byte b in the high half and the sprite pixel s in the low half. In
// the result, bit 0x40 marks a pixel some sprite has claimed, even where the background stays
// visible.
uint8_t priority_lut[65536];

void render_build_priority_table() {
    for (int b = 0; b < 256; b++) {
        for (int s = 0; s < 256; s++) {
            uint8_t merged;
            if (b & 0x40) merged = b & 0x7F;                    // an earlier sprite stays
            else if ((b & 0x0F) && (b & 0x20)) merged = b | 0x40;  // background in front
            else if ((s & 0x0F) == 0) merged = b & 0x7F;
            else merged = (s & 0x0F) | 0x50;                    // sprite palette, drawn
            // With s = 3, b = 0x05 gives 0x53, the sprite's colour, while b = 0x25 has the
            // priority bit and a nonzero colour and gives 0x65, the background plus the mark.
            priority_lut[b << 8 | s] = merged;
        }
    }
}

constexpr int SPRITE_COUNT = 64;
constexpr int SPRITE_LIST_END = 0xD0;  // in 192-line mode
constexpr int SPRITE_LIMIT = 9;        // the ninth sprite on a line is not drawn

void video_draw_sprites(int line) {
    const uint8_t* regs = vdp.regs;
    const uint8_t* table = vdp.vram + (vdp.sprite_table_base & 0x3F00);
    bool zoom = regs[1] & 0x01;
    int height = (regs[1] & 0x02) ? 16 : 8;
    int span = zoom ? 2 * height : height;
    int width = zoom ? 16 : 8;
    int shift_left = (regs[0] & 0x08) ? 8 : 0;
    int tile_base = (regs[6] & 0x04) ? 256 : 0;
    // In steps of 20 the count goes 20, 40 and so on and never equals 9, so neither the limit nor
    // the overflow flag takes effect.
    int step = settings.no_sprite_limit == 1 ? 20 : 1;
    int count = 0;
    uint8_t collision = 0;

    for (int i = 0; i < SPRITE_COUNT; i++) {
        int y = table[i];
        if (vdp.height_mode == 0 && y == SPRITE_LIST_END) break;
        // Large Y values wrap to lines above the screen: 239 gives 240, but 240 gives -15, so a
        // tall sprite can slide in from the top.
        int top = y + 1 > 240 ? y - 255 : y + 1;
        if (line < top || line >= top + span) continue;
        count += step;
        if (count == SPRITE_LIMIT) {
            vdp.status |= 0x40;
            break;
        }
        int x = table[128 + 2 * i] - shift_left;
        int tile = table[129 + 2 * i] + tile_base;
        // Tall sprites take an even-numbered tile and the one after it, which rows 8 to 15 run
        // into.
        if (height == 16) tile &= ~1;
        int row = zoom ? (line - top) >> 1 : line - top;
        const uint8_t* src = tile_cache + tile * TILE_BYTES + row * 8;
        for (int dx = 0; dx < width; dx++) {
            int p = x + dx;
            if (p < 0 || p >= LINE_PIXELS) continue;
            uint8_t s = src[zoom ? dx >> 1 : dx];
            if (s == 0) continue;
            uint8_t b = line_buffer[p];
            // Taken before the pixel is replaced, so bit 0x40 here comes from an earlier sprite
            // and not from this one.
            collision |= b;
            line_buffer[p] = priority_lut[b << 8 | s];
        }
    }
    if (collision & 0x40) vdp.status |= 0x20;
}
