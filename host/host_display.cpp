// The display controller: at every flip it composes what the 320 x 240 LCD
// shows from the registers and the buffers they point at. From the bottom up:
// the YUV layer's sub-regions (black where none is on), the RGB layer through
// the palette and its scaler, mixed by its four blending regions, then the
// hardware cursor, and last the gamma ramp.
#include <algorithm>
#include <cstring>

#include "host/host_internal.h"

struct Rgb {
    int r, g, b;
};

struct HostDisplay {
    uint16_t palette_words[512];  // entry n: words 2n = (g << 8) | b and 2n + 1 = r
    uint16_t gamma_words[512];    // entry i: the same layout, looked up per component
    uint32_t palette_pos;
    uint32_t gamma_pos;
    uint32_t lcd[HOST_LCD_W * HOST_LCD_H];  // 0x00RRGGBB
    uint64_t flips;
};
static HostDisplay host_display;

void display_reset_locked() {
    std::memset(&host_display, 0, sizeof host_display);
    for (int i = 0; i < 256; i++) {  // an identity ramp until the program loads one
        host_display.gamma_words[2 * i] = static_cast<uint16_t>(i << 8 | i);
        host_display.gamma_words[2 * i + 1] = static_cast<uint16_t>(i);
    }
}

// The index registers count 16-bit words; each data write stores one word and
// moves on, so an entry takes two writes.
void display_palette_index_locked(uint16_t value) { host_display.palette_pos = value & 511; }
void display_palette_data_locked(uint16_t value) {
    host_display.palette_words[host_display.palette_pos] = value;
    host_display.palette_pos = (host_display.palette_pos + 1) & 511;
}
void display_gamma_index_locked(uint16_t value) { host_display.gamma_pos = value & 511; }
void display_gamma_data_locked(uint16_t value) {
    host_display.gamma_words[host_display.gamma_pos] = value;
    host_display.gamma_pos = (host_display.gamma_pos + 1) & 511;
}

const uint32_t* display_lcd_locked() { return host_display.lcd; }
uint64_t display_flips_locked() { return host_display.flips; }

static uint16_t reg(uint32_t offset) { return registers_peek16(offset); }
static uint32_t reg_address(uint32_t offset) { return reg(offset) | static_cast<uint32_t>(reg(offset + 2)) << 16; }

static uint32_t pack(Rgb c) {
    return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b);
}
static Rgb unpack(uint32_t v) { return {static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255), static_cast<int>(v & 255)}; }

// Alpha levels 0 to 15: 15 shows only the upper layer, 0 only the lower one.
static uint32_t blend(Rgb over, uint32_t under, int alpha) {
    if (alpha >= 15) return pack(over);
    const Rgb u = unpack(under);
    return pack({(over.r * alpha + u.r * (15 - alpha)) / 15, (over.g * alpha + u.g * (15 - alpha)) / 15,
                 (over.b * alpha + u.b * (15 - alpha)) / 15});
}

static int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A YUV word holds Y, U, Y, V from its lowest byte (the same pixel twice).
static uint32_t yuv_to_rgb(const uint8_t* word) {
    const int c = (word[0] + word[2] + 1) / 2 - 16, d = word[1] - 128, e = word[3] - 128;
    return pack({clamp255((298 * c + 409 * e + 128) >> 8), clamp255((298 * c - 100 * d - 208 * e + 128) >> 8),
                 clamp255((298 * c + 516 * d + 128) >> 8)});
}

struct YuvSubRegion {
    bool on;
    int x0, x1, y0, y1;
    uint32_t address;
    uint32_t h_scale, v_scale;
};

// A YUV buffer line is 320 words (1,280 bytes). The scale registers give the
// source step per LCD pixel: horizontal in 1/4096 word, vertical in 1/640 line.
constexpr uint32_t YUV_LINE_BYTES = 1280;

static void compose_yuv(uint32_t* lcd) {
    const uint16_t enable1 = reg(0x2880), enable2 = reg(0x2882);
    const int a_x0 = reg(0x2896), a_x1 = reg(0x2898), a_y0 = reg(0x289A), a_split = reg(0x289C), a_y1 = reg(0x289E);
    const int b_x0 = reg(0x28C0), b_x1 = reg(0x28C2), b_y0 = reg(0x28C4), b_split = reg(0x28C6), b_y1 = reg(0x28C8);
    const YuvSubRegion regions[4] = {
        {(enable1 & 1) != 0, a_x0, a_x1, a_y0, a_split, reg_address(0x28A0), reg(0x2886), reg(0x288A)},
        {(enable2 >> 4 & 1) != 0, a_x0, a_x1, a_split, a_y1, reg_address(0x28A8), reg(0x2888), reg(0x288E)},
        {(enable1 >> 1 & 1) != 0, b_x0, b_x1, b_y0, b_split, reg_address(0x28CA), reg(0x28B0), reg(0x28B4)},
        {(enable2 >> 9 & 1) != 0, b_x0, b_x1, b_split, b_y1, reg_address(0x28D2), reg(0x28B2), reg(0x28B8)},
    };
    std::fill(lcd, lcd + HOST_LCD_W * HOST_LCD_H, 0u);
    // Block B first, so that block A shows where the two meet. Sub-region 1
    // ends on the split line and sub-region 2 begins on it: 2 is drawn last.
    for (int k : {2, 3, 0, 1}) {
        const YuvSubRegion& r = regions[k];
        if (!r.on) continue;
        const int x_end = std::min(r.x1, HOST_LCD_W - 1), y_end = std::min(r.y1, HOST_LCD_H - 1);
        for (int y = std::max(r.y0, 0); y <= y_end; y++) {
            const uint64_t line = static_cast<uint64_t>(y - r.y0) * r.v_scale / 640;
            for (int x = std::max(r.x0, 0); x <= x_end; x++) {
                const uint64_t column = static_cast<uint64_t>(x - r.x0) * r.h_scale / 4096;
                const uint64_t address = r.address + line * YUV_LINE_BYTES + column * 4;
                const uint8_t* word = address <= UINT32_MAX ? memory_at(static_cast<uint32_t>(address), 4) : nullptr;
                lcd[y * HOST_LCD_W + x] = word != nullptr ? yuv_to_rgb(word) : 0;
            }
        }
    }
}

struct RgbRegion {
    int x0, x1, y0, y1;
    int mode;  // 0 opaque, 1 colour key, 2 alpha
    int alpha;
};

static Rgb palette_colour(int index) {
    const uint16_t gb = host_display.palette_words[2 * index], r = host_display.palette_words[2 * index + 1];
    return {r & 255, gb >> 8, gb & 255};
}

static Rgb rgb565(uint16_t v) {
    const int r = v >> 11, g = v >> 5 & 63, b = v & 31;
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

static void compose_rgb(uint32_t* lcd) {
    const uint16_t control = reg(0x28DA);
    const int bytes = (control >> 9 & 3) >= 2 ? 2 : 1;
    RgbRegion regions[4];
    int count = 0;
    for (int i = 0; i < 4; i++) {
        if ((control >> (2 * i) & 1) == 0) continue;
        const int code = reg(0x28DC) >> (2 * i) & 3;
        const int alpha = i < 3 ? reg(0x28DE) >> (4 * i) & 15 : reg(0x28E0) & 15;
        const uint32_t rect = 0x28E2 + 8 * i;
        regions[count++] = {reg(rect), reg(rect + 2), reg(rect + 4), reg(rect + 6), code == 3 ? 0 : code, alpha};
    }
    if (count == 0) return;

    // The colour key compares the upper four bits of each component.
    const int key_r = reg(0x2904) & 15, key_g = reg(0x2902) >> 4 & 15, key_b = reg(0x2902) & 15;
    const uint32_t address = reg_address(0x290E);
    const uint32_t pitch = reg(0x290C);
    const uint64_t h_scale = reg(0x2906);
    const uint64_t v_scale = registers_peek16(0x2908) | static_cast<uint64_t>(registers_peek16(0x290A)) << 16;
    const uint64_t v_unit = 320u * static_cast<unsigned>(bytes);  // one source line per LCD line

    for (int y = 0; y < HOST_LCD_H; y++) {
        const uint64_t line = static_cast<uint64_t>(y) * v_scale / v_unit;
        for (int x = 0; x < HOST_LCD_W; x++) {
            const RgbRegion* region = nullptr;
            for (int i = 0; i < count && region == nullptr; i++)
                if (x >= regions[i].x0 && x <= regions[i].x1 && y >= regions[i].y0 && y <= regions[i].y1)
                    region = &regions[i];
            if (region == nullptr) continue;
            const uint64_t at = address + line * pitch + (static_cast<uint64_t>(x) * h_scale >> 10) * bytes;
            const uint8_t* pixel = at <= UINT32_MAX ? memory_at(static_cast<uint32_t>(at), bytes) : nullptr;
            if (pixel == nullptr) continue;
            const Rgb colour = bytes == 1 ? palette_colour(pixel[0]) : rgb565(static_cast<uint16_t>(pixel[0] | pixel[1] << 8));
            if (region->mode == 1 && colour.r >> 4 == key_r && colour.g >> 4 == key_g && colour.b >> 4 == key_b)
                continue;
            uint32_t& out = lcd[y * HOST_LCD_W + x];
            out = region->mode == 0 ? pack(colour) : blend(colour, out, region->alpha);
        }
    }
}

// The cursor image: 2-bit codes, four pixels a byte from bit 0 up, rows in
// order; code 0 shows colour 1, code 1 colour 2, codes 2 and 3 nothing.
static void compose_cursor(uint32_t* lcd) {
    if ((reg(0x2880) >> 9 & 1) == 0) return;
    const uint16_t control = reg(0x291E);
    const int size = control & 255, alpha1 = control >> 12 & 15, alpha2 = control >> 8 & 15;
    const uint8_t* image = memory_at(reg_address(0x292C), (static_cast<size_t>(size) * size + 3) / 4);
    if (image == nullptr || size == 0) return;
    const Rgb colour1 = {reg(0x2924) & 255, reg(0x2924) >> 8, reg(0x2926) & 255};
    const Rgb colour2 = {reg(0x2928) & 255, reg(0x2928) >> 8, reg(0x292A) & 255};
    const int left = static_cast<int16_t>(reg(0x2920)), top = static_cast<int16_t>(reg(0x2922));
    for (int row = 0; row < size; row++) {
        const int y = top + row;
        if (y < 0 || y >= HOST_LCD_H) continue;
        for (int column = 0; column < size; column++) {
            const int x = left + column;
            if (x < 0 || x >= HOST_LCD_W) continue;
            const int n = row * size + column;
            const int code = image[n / 4] >> (2 * (n % 4)) & 3;
            uint32_t& out = lcd[y * HOST_LCD_W + x];
            if (code == 0) out = blend(colour1, out, alpha1);
            else if (code == 1) out = blend(colour2, out, alpha2);
        }
    }
}

static void apply_gamma(uint32_t* lcd) {
    uint32_t red[256], green[256], blue[256];
    for (int i = 0; i < 256; i++) {
        red[i] = (host_display.gamma_words[2 * i + 1] & 255u) << 16;
        green[i] = (host_display.gamma_words[2 * i] >> 8 & 255u) << 8;
        blue[i] = host_display.gamma_words[2 * i] & 255u;
    }
    for (int i = 0; i < HOST_LCD_W * HOST_LCD_H; i++) {
        const uint32_t v = lcd[i];
        lcd[i] = red[v >> 16 & 255] | green[v >> 8 & 255] | blue[v & 255];
    }
}

void display_flip_locked() {
    compose_yuv(host_display.lcd);
    compose_rgb(host_display.lcd);
    compose_cursor(host_display.lcd);
    apply_gamma(host_display.lcd);
    host_display.flips++;
    host_core().present_due = true;
}
