// The display controller: at every flip it composes what the 320 x 240 LCD
// shows from the registers and the buffers they point at. From the bottom up:
// the YUV layer's sub-regions (black where none is on), the RGB layer through
// the palette and its scaler, mixed by its four blending regions, then the
// hardware cursor, and last the gamma ramp. The layers are composed a line
// at a time: a line's buffer addresses and regions are found once, and where
// the RGB layer covers a line opaquely the layer below is not drawn at all.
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
    bool gamma_changed;   // a ramp word was written since the last flip
    bool gamma_identity;  // the ramp changes no component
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
    host_display.gamma_identity = true;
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
    host_display.gamma_changed = true;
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

// Where the span of `bytes` at `address` lies in memory, or null when any of
// it is outside (or past 32 bits).
static const uint8_t* span_at(uint64_t address, uint64_t bytes) {
    if (address > UINT32_MAX || bytes > UINT32_MAX) return nullptr;
    return memory_at(static_cast<uint32_t>(address), static_cast<size_t>(bytes));
}

struct YuvSubRegion {
    bool on;
    int x0, x1, y0, y1;
    uint32_t address;
    uint32_t h_scale, v_scale;
};

// The YUV layer's four sub-regions as a flip reads them, in the order they
// are drawn: block B first, so that block A shows where the two meet;
// sub-region 1 ends on the split line and sub-region 2 begins on it, so 2 is
// drawn last.
struct YuvLayer {
    YuvSubRegion regions[4];
};

static YuvLayer yuv_layer() {
    const uint16_t enable1 = reg(0x2880), enable2 = reg(0x2882);
    const int a_x0 = reg(0x2896), a_x1 = reg(0x2898), a_y0 = reg(0x289A), a_split = reg(0x289C), a_y1 = reg(0x289E);
    const int b_x0 = reg(0x28C0), b_x1 = reg(0x28C2), b_y0 = reg(0x28C4), b_split = reg(0x28C6), b_y1 = reg(0x28C8);
    return {{
        {(enable1 >> 1 & 1) != 0, b_x0, b_x1, b_y0, b_split, reg_address(0x28CA), reg(0x28B0), reg(0x28B4)},
        {(enable2 >> 9 & 1) != 0, b_x0, b_x1, b_split, b_y1, reg_address(0x28D2), reg(0x28B2), reg(0x28B8)},
        {(enable1 & 1) != 0, a_x0, a_x1, a_y0, a_split, reg_address(0x28A0), reg(0x2886), reg(0x288A)},
        {(enable2 >> 4 & 1) != 0, a_x0, a_x1, a_split, a_y1, reg_address(0x28A8), reg(0x2888), reg(0x288E)},
    }};
}

// A YUV buffer line is 320 words (1,280 bytes). The scale registers give the
// source step per LCD pixel: horizontal in 1/4096 word, vertical in 1/640 line.
constexpr uint32_t YUV_LINE_BYTES = 1280;

// LCD line y of the YUV layer: black where no sub-region is on. A
// sub-region's words on the line are looked up once; a line that runs off
// memory goes word by word, the words outside it black.
static void compose_yuv_line(uint32_t* out, const YuvLayer& layer, int y) {
    std::fill(out, out + HOST_LCD_W, 0u);
    for (const YuvSubRegion& r : layer.regions) {
        const int x0 = std::max(r.x0, 0), x1 = std::min(r.x1, HOST_LCD_W - 1);
        if (!r.on || y < r.y0 || y > r.y1 || x0 > x1) continue;
        const uint64_t line_address = r.address + static_cast<uint64_t>(y - r.y0) * r.v_scale / 640 * YUV_LINE_BYTES;
        const uint64_t first = static_cast<uint64_t>(x0 - r.x0) * r.h_scale / 4096;
        const uint64_t last = static_cast<uint64_t>(x1 - r.x0) * r.h_scale / 4096;
        const uint8_t* words = span_at(line_address + first * 4, (last - first + 1) * 4);
        for (int x = x0; x <= x1; x++) {
            const uint64_t column = static_cast<uint64_t>(x - r.x0) * r.h_scale / 4096;
            const uint8_t* word =
                words != nullptr ? words + (column - first) * 4 : span_at(line_address + column * 4, 4);
            out[x] = word != nullptr ? yuv_to_rgb(word) : 0;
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

// The RGB layer as a flip reads it: its enabled regions in order, buffer,
// scaler and colour key, and the palette as packed colours.
struct RgbLayer {
    RgbRegion regions[4];
    int count;
    uint32_t address, pitch;
    int bytes;  // per pixel: 1 through the palette, 2 RGB565
    uint64_t h_scale, v_scale, v_unit;
    uint32_t key_r, key_g, key_b;
    uint32_t palette[256];
};

static void rgb_layer(RgbLayer& layer) {
    const uint16_t control = reg(0x28DA);
    layer.count = 0;
    for (int i = 0; i < 4; i++) {
        if ((control >> (2 * i) & 1) == 0) continue;
        const int code = reg(0x28DC) >> (2 * i) & 3;
        const int alpha = i < 3 ? reg(0x28DE) >> (4 * i) & 15 : reg(0x28E0) & 15;
        const uint32_t rect = 0x28E2 + 8 * i;
        layer.regions[layer.count++] = {reg(rect),   reg(rect + 2),          reg(rect + 4),
                                        reg(rect + 6), code == 3 ? 0 : code, alpha};
    }
    if (layer.count == 0) return;
    layer.bytes = (control >> 9 & 3) >= 2 ? 2 : 1;
    // The colour key compares the upper four bits of each component.
    layer.key_r = reg(0x2904) & 15u;
    layer.key_g = reg(0x2902) >> 4 & 15u;
    layer.key_b = reg(0x2902) & 15u;
    layer.address = reg_address(0x290E);
    layer.pitch = reg(0x290C);
    layer.h_scale = reg(0x2906);
    layer.v_scale = registers_peek16(0x2908) | static_cast<uint64_t>(registers_peek16(0x290A)) << 16;
    layer.v_unit = 320u * static_cast<unsigned>(layer.bytes);  // one source line per LCD line
    if (layer.bytes == 1)
        for (int i = 0; i < 256; i++) layer.palette[i] = pack(palette_colour(i));
}

// Columns x0 to x1 of a line that one region decides.
struct RgbRun {
    int x0, x1;
    const RgbRegion* region;
};

// The runs of LCD line y, left to right: between two columns where a region
// on the line begins or ends, the first region that holds a pixel is the
// same for every pixel. Columns no region holds are in no run.
static int rgb_runs(const RgbLayer& layer, int y, RgbRun* runs) {
    const RgbRegion* on_line[4];
    int on = 0;
    int cuts[2 * 4 + 2] = {0, HOST_LCD_W};
    int cut_count = 2;
    for (int i = 0; i < layer.count; i++) {
        const RgbRegion& r = layer.regions[i];
        if (y < r.y0 || y > r.y1 || r.x0 > r.x1 || r.x0 >= HOST_LCD_W) continue;
        on_line[on++] = &r;
        cuts[cut_count++] = r.x0;
        cuts[cut_count++] = std::min(r.x1, HOST_LCD_W - 1) + 1;
    }
    if (on == 0) return 0;
    for (int c = 1; c < cut_count; c++)  // a handful: insertion sort
        for (int d = c; d > 0 && cuts[d - 1] > cuts[d]; d--) std::swap(cuts[d - 1], cuts[d]);
    int count = 0;
    for (int c = 0; c + 1 < cut_count; c++) {
        const int x0 = cuts[c], x1 = cuts[c + 1] - 1;
        if (x0 > x1) continue;
        for (int i = 0; i < on; i++) {
            if (x0 >= on_line[i]->x0 && x0 <= on_line[i]->x1) {
                runs[count++] = {x0, x1, on_line[i]};
                break;
            }
        }
    }
    return count;
}

static uint32_t layer_colour(const RgbLayer& layer, const uint8_t* pixel) {
    return layer.bytes == 1 ? layer.palette[pixel[0]] : pack(rgb565(static_cast<uint16_t>(pixel[0] | pixel[1] << 8)));
}

// The source pixel of column x is x * h_scale / 1024. Where the pixels of
// columns x0 to x1 lie in memory, or null when any of them is outside.
static const uint8_t* rgb_span(const RgbLayer& layer, uint64_t line_address, int x0, int x1) {
    const uint64_t first = static_cast<uint64_t>(x0) * layer.h_scale >> 10;
    const uint64_t last = static_cast<uint64_t>(x1) * layer.h_scale >> 10;
    return span_at(line_address + first * layer.bytes, (last - first + 1) * layer.bytes);
}

// Pixels through the palette one to one, four at a time: the loop's own
// work is as much as a pixel's.
static void palette_run(uint32_t* out, const uint8_t* pixels, int count, const uint32_t* palette) {
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        out[x] = palette[pixels[x]];
        out[x + 1] = palette[pixels[x + 1]];
        out[x + 2] = palette[pixels[x + 2]];
        out[x + 3] = palette[pixels[x + 3]];
    }
    for (; x < count; x++) out[x] = palette[pixels[x]];
}

// One run of a line in its region's mode. A run that runs off memory goes
// pixel by pixel, leaving the columns whose pixel is outside as they are.
static void compose_rgb_run(uint32_t* out, const RgbLayer& layer, const RgbRun& run, uint64_t line_address) {
    const int bytes = layer.bytes;
    const int mode = run.region->mode;
    const uint64_t first = static_cast<uint64_t>(run.x0) * layer.h_scale >> 10;
    const uint8_t* pixels = rgb_span(layer, line_address, run.x0, run.x1);
    if (pixels != nullptr && mode == 0 && bytes == 1) {
        if (layer.h_scale == 1024) {
            palette_run(out + run.x0, pixels, run.x1 - run.x0 + 1, layer.palette);
        } else {
            for (int x = run.x0; x <= run.x1; x++)
                out[x] = layer.palette[pixels[(static_cast<uint64_t>(x) * layer.h_scale >> 10) - first]];
        }
        return;
    }
    for (int x = run.x0; x <= run.x1; x++) {
        const uint64_t source = static_cast<uint64_t>(x) * layer.h_scale >> 10;
        const uint8_t* pixel =
            pixels != nullptr ? pixels + (source - first) * bytes : span_at(line_address + source * bytes, bytes);
        if (pixel == nullptr) continue;
        const uint32_t colour = layer_colour(layer, pixel);
        if (mode == 1 && (colour >> 20 & 15) == layer.key_r && (colour >> 12 & 15) == layer.key_g &&
            (colour >> 4 & 15) == layer.key_b)
            continue;
        out[x] = mode == 0 ? colour : blend(unpack(colour), out[x], run.region->alpha);
    }
}

// True when the runs show the RGB layer opaquely over the whole line, every
// pixel in memory: nothing below it shows.
static bool rgb_covers_line(const RgbLayer& layer, const RgbRun* runs, int count, uint64_t line_address) {
    int next = 0;
    for (int i = 0; i < count; i++) {
        if (runs[i].x0 != next || runs[i].region->mode != 0) return false;
        next = runs[i].x1 + 1;
    }
    return next == HOST_LCD_W && rgb_span(layer, line_address, 0, HOST_LCD_W - 1) != nullptr;
}

// The YUV layer and the RGB layer over it, line by line.
static void compose_layers(uint32_t* lcd) {
    const YuvLayer yuv = yuv_layer();
    RgbLayer rgb;
    rgb_layer(rgb);
    RgbRun runs[2 * 4 + 1];
    for (int y = 0; y < HOST_LCD_H; y++) {
        uint32_t* out = lcd + y * HOST_LCD_W;
        const int count = rgb.count != 0 ? rgb_runs(rgb, y, runs) : 0;
        const uint64_t line_address =
            count != 0 ? rgb.address + static_cast<uint64_t>(y) * rgb.v_scale / rgb.v_unit * rgb.pitch : 0;
        if (!rgb_covers_line(rgb, runs, count, line_address)) compose_yuv_line(out, yuv, y);
        for (int i = 0; i < count; i++) compose_rgb_run(out, rgb, runs[i], line_address);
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

// The ramp at power-on, and as long as the program loads none.
static bool gamma_is_identity() {
    for (int i = 0; i < 256; i++)
        if (host_display.gamma_words[2 * i] != (i << 8 | i) || (host_display.gamma_words[2 * i + 1] & 255) != i)
            return false;
    return true;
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
    compose_layers(host_display.lcd);
    compose_cursor(host_display.lcd);
    if (host_display.gamma_changed) {
        host_display.gamma_identity = gamma_is_identity();
        host_display.gamma_changed = false;
    }
    if (!host_display.gamma_identity) apply_gamma(host_display.lcd);
    host_display.flips++;
    host_core().present_due = true;
}
