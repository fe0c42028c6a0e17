// The display layers: RGB ring and YUV sub-regions, flips, scalers, blending
// regions and the blits into the RGB back buffer.
#include "handheld/hw_display.h"

#include <algorithm>

#include "handheld/hw_regs.h"

// Programs the RGB and YUV layers and copies pictures into the RGB back buffer. Each layer is a
// ring: drawing goes to `current`, a flip writes that buffer's physical address to the controller,
// advances the index and points the drawing pointers at the next buffer. Scalers and region
// functions translate 320x240 coordinates and mode numbers into register fields, with other RGB
// factors when TV output is on. hw_init must fill in the ring addresses and map the registers
// before these functions are used.
HwLayer hw_rgb_layer;
// In the order A1, B1, A2, B2, which the address register table and the region code share.
HwLayer hw_yuv_layers[HW_YUV_LAYERS];
// Null until hw_init picks the blit for its depth.
void (*hw_blit_callback)(const ImageRect* rect);

// The three pointers are views of one buffer and are changed only together.
static void hw_layer_point_at(HwLayer& layer, uint8_t* buffer) {
    layer.current = buffer;
    layer.ptr_a = reinterpret_cast<uint16_t*>(buffer);
    layer.ptr_b = reinterpret_cast<uint32_t*>(buffer);
}

// Addresses go out as two 16-bit registers: 0x03101000 splits into 0x1000 and 0x0310.
static uint16_t low_half(uint32_t a) { return static_cast<uint16_t>(a & 0xFFFF); }
static uint16_t high_half(uint32_t a) { return static_cast<uint16_t>(a >> 16); }

// The address registers take effect when the controller next reads them; no
// wait for the vertical blank.
void hw_flip(int layer) {
    if (layer != 0) return;
    HwLayer& rgb = hw_rgb_layer;
    // This is the buffer `current` has been pointing at, so the picture just drawn is the one
    // shown.
    uint32_t a = rgb.phys[rgb.index];
    hw_reg_write(0x2912, low_half(a));
    hw_reg_write(0x290E, low_half(a));
    hw_reg_write(0x2914, high_half(a));
    hw_reg_write(0x2910, high_half(a));
    // Wraps 3 to 0, which keeps the index inside the four-entry ring.
    rgb.index = (rgb.index + 1) & 3;
    hw_layer_point_at(rgb, rgb.virt[rgb.index]);
}

// Address registers of sub-regions A1, B1, A2, B2 (two copies each).
static const uint32_t hw_yuv_address_regs[HW_YUV_LAYERS] = {0x28A0, 0x28CA, 0x28A8, 0x28D2};

void hw_yuv_flip(int k) {
    HwLayer& layer = hw_yuv_layers[k & 3];
    uint32_t a = layer.phys[layer.index];
    // 153,600 is half of the 307,200-byte buffer, or 240 lines of 640 bytes. With both flags the
    // shown address moves by 154,240 bytes; the drawing pointers stay at the buffer's start.
    if (layer.flags & 1) a += 153600;
    if (layer.flags & 2) a += 640;
    layer.index = (layer.index + 1) & 1;
    hw_layer_point_at(layer, layer.virt[layer.index]);
    uint32_t r = hw_yuv_address_regs[k & 3];
    hw_reg_write(r, low_half(a));
    hw_reg_write(r + 2, high_half(a));
    hw_reg_write(r + 4, low_half(a));
    hw_reg_write(r + 6, high_half(a));
}

// Spins until bit 4 reads 0 and returns at once if it already does; there is no time limit.
void hw_wait_vsync() {
    while (hw_reg_read(0x1182) & (1 << 4)) {
    }
}

void hw_wait_hsync() {
    while (hw_reg_read(0x1182) & (1 << 5)) {
    }
}

static bool hw_tv_out() { return hw_reg_read(0x2800) & (1 << 8); }

// With the TV output on, the line register tells PAL (287) from NTSC (239);
// any other value is taken as NTSC.
static bool hw_tv_pal() { return hw_reg_read(0x2818) == 287; }

// The vertical factor includes the pixel size read from 0x28DA, so set the depth first. With TV
// output off, 320x240 at 16 bpp gives 1024 and 640, while a width of 160 gives 512.
void hw_rgb_scale(int w, int h) {
    int bytes_per_pixel = (hw_reg_read(0x28DA) >> 9) & 3;
    double hf = 1024, vf = 320;
    if (hw_tv_out()) {
        hf = 489;
        vf = hw_tv_pal() ? 274 : 331;
    }
    hw_reg_write(0x2906, static_cast<uint16_t>(hf * w / 320));
    hw_reg_write32(0x2908, static_cast<uint32_t>(vf * bytes_per_pixel * h / 240));
}

// Bit 0 of k picks the A or B register block and bit 1 the sub-region within it: k = 2 writes
// 0x2888, 0x288E and 0x2890. A 320x240 picture gives 4096 and 640.
void hw_yuv_scale(int k, int w, int h) {
    uint32_t base = (k & 1) ? 0x28B0 : 0x2886;
    uint32_t s = k & 2;
    hw_reg_write(base + s, static_cast<uint16_t>(w * 4096 / 320));
    hw_reg_write(base + 2 * s + 4, static_cast<uint16_t>(h * 640 / 240));
    hw_reg_write(base + 2 * s + 6, 0);
}

void hw_rgb_regions(int mode1, int mode2, int mode3, int mode4, int x_end, int y_end) {
    int w = 319, h = 239;
    if (hw_tv_out()) {
        w = 669;
        h = hw_tv_pal() ? 279 : 231;
    }
    // Scales the split point to the output size: on PAL, (159, 119) becomes (333, 138). With TV
    // output off it is unchanged.
    const int x = x_end * w / 319;
    const int y = y_end * h / 239;
    hw_reg_set_bits(0x2880, 0x7C);

    const int modes[4] = {mode1, mode2, mode3, mode4};
    const int rects[4][4] = {{0, x, 0, y}, {x, w, 0, y}, {0, x, y, h}, {x, w, y, h}};
    for (int i = 0; i < 4; i++) {
        const int m = modes[i];
        if (m < 0) {
            // Only the enable bit is cleared; the region's alpha, blend code and rectangle stay as
            // they were.
            hw_reg_clear_bits(0x28DA, static_cast<uint16_t>(1 << (2 * i)));
            continue;
        }
        const uint16_t alpha = static_cast<uint16_t>(std::min(m, 15));
        // Regions 1-3 have their alpha in successive nibbles of 0x28DE, region 4 in the low nibble
        // of 0x28E0; the other bits are preserved.
        if (i < 3) {
            uint16_t v = hw_reg_read(0x28DE) & ~(0xF << (4 * i));
            hw_reg_write(0x28DE, static_cast<uint16_t>(v | (alpha << (4 * i))));
        } else {
            hw_reg_write(0x28E0, static_cast<uint16_t>((hw_reg_read(0x28E0) & ~0xF) | alpha));
        }
        // Blend code in two bits per region: 0 opaque, 1 colour key, 2 alpha.
        const uint16_t blend = m == 17 ? 0 : m == 16 ? 1 : 2;
        uint16_t modes_reg = hw_reg_read(0x28DC) & ~(3 << (2 * i));
        hw_reg_write(0x28DC, static_cast<uint16_t>(modes_reg | (blend << (2 * i))));
        for (int j = 0; j < 4; j++)
            hw_reg_write(0x28E2 + 8 * i + 2 * j, static_cast<uint16_t>(rects[i][j]));
        // Switched on last, once the region's alpha, blend code and rectangle are written.
        hw_reg_set_bits(0x28DA, static_cast<uint16_t>(3 << (2 * i)));
    }
}

void hw_yuv_regions(int mode_a1, int mode_b1, int mode_a2, int mode_b2, int x_end, int y_end) {
    const int modes[HW_YUV_LAYERS] = {mode_a1, mode_b1, mode_a2, mode_b2};
    // An off sub-region stores 0, so its -1 never reaches the flag bits below or the address
    // offsets in hw_yuv_flip.
    for (int k = 0; k < HW_YUV_LAYERS; k++) hw_yuv_layers[k].flags = modes[k] < 0 ? 0 : modes[k];
    const int a1 = hw_yuv_layers[0].flags, b1 = hw_yuv_layers[1].flags;
    const int a2 = hw_yuv_layers[2].flags, b2 = hw_yuv_layers[3].flags;

    uint16_t enables = hw_reg_read(0x2880) & ~3;
    enables |= (mode_a1 >= 0 ? 1 : 0) | (mode_b1 >= 0 ? 2 : 0);
    hw_reg_write(0x2880, enables);

    uint16_t sub = hw_reg_read(0x2882) & 0xFC00;
    // Bits 10-15 are kept and the ten below rebuilt. With B1 = 1, B2 = 2 and the others off, the
    // fields are 0x80, 0x40 and the B2 enable 0x200, together 0x2C0.
    sub |= (a2 & 3) | ((a1 & 3) << 2) | ((b2 & 3) << 5) | ((b1 & 3) << 7);
    sub |= (mode_a2 >= 0 ? 1 << 4 : 0) | (mode_b2 >= 0 ? 1 << 9 : 0);
    hw_reg_write(0x2882, sub);

    hw_reg_write(0x2896, 0);
    hw_reg_write(0x2898, static_cast<uint16_t>(x_end));
    hw_reg_write(0x289A, 0);
    hw_reg_write(0x289C, static_cast<uint16_t>(y_end));
    hw_reg_write(0x289E, 239);
    hw_reg_write(0x28C0, static_cast<uint16_t>(x_end));
    hw_reg_write(0x28C2, 319);
    hw_reg_write(0x28C4, 0);
    hw_reg_write(0x28C6, static_cast<uint16_t>(y_end));
    hw_reg_write(0x28C8, 239);

    // Two flips of each: the ring index is back where it was, and the
    // registers show the other buffer with the new flags.
    for (int turn = 0; turn < 2; turn++)
        for (int k = 0; k < HW_YUV_LAYERS; k++) hw_yuv_flip(k);
}

// `a` is cut to three bits but `b` is not, so `b` must be 0..255 to stay out of the field of `a`.
void hw_reg_2934_set(int a, int b) {
    hw_reg_write(0x2934, static_cast<uint16_t>(((a & 7) << 8) | b));
}

void hw_reg_2946_set(int v) { hw_reg_write(0x2946, static_cast<uint16_t>(v)); }

// Copies the part of the picture that lies on the 320x240 screen.
template <typename Pixel>
static void hw_blit(const ImageRect* rect, Pixel* screen) {
    const Pixel* src = static_cast<const Pixel*>(rect->pixels);
    for (int row = 0; row < rect->height; row++) {
        const int y = rect->y + row;
        // Skips the row but not its source pixels: the source line is computed from `row`, so a
        // picture starting above the screen shows its lower part.
        if (y < 0 || y >= HW_SCREEN_HEIGHT) continue;
        const Pixel* line = src + static_cast<long>(row) * rect->width;
        for (int col = 0; col < rect->width; col++) {
            const int x = rect->x + col;
            if (x < 0 || x >= HW_SCREEN_WIDTH) continue;
            // Unless the picture is solid, value 0 leaves the screen pixel alone. Screen position
            // (10, 2) is element 2 * 320 + 10 = 650.
            if (rect->solid || line[col] != 0) screen[y * HW_SCREEN_WIDTH + x] = line[col];
        }
    }
}

void hw_blit_rect8(const ImageRect* rect) { hw_blit<uint8_t>(rect, hw_rgb_layer.current); }

// Expects 16-bit pixels in the picture and a 16-bit back buffer; ptr_a is the same buffer as
// `current`.
void hw_blit_rect16(const ImageRect* rect) { hw_blit<uint16_t>(rect, hw_rgb_layer.ptr_a); }
