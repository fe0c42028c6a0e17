// The display controller against the one it replaced, kept here as the
// reference: it looks up every pixel's memory and region on its own and runs
// the gamma ramp over the whole LCD. Random layouts of both layers (regions
// and their modes, scales, pitches, depths, addresses that run off the end
// of memory), the cursor and the ramp must compose the same LCD.
#include <cstring>
#include <random>

#include "tests/host/host_fixture.h"

namespace {

// Composes each random layout twice, once by the controller through host_lcd and once by
// reference_lcd, and requires equal pixels. The reference works only from the registers, physical
// memory and the test's own copy of the palette and ramp. It draws the YUV regions, then the RGB
// regions and then the cursor over one another in a single LCD array, and applies the ramp last.
// For each layout the fixture writes tables, layers and cursor, then does the flip before the two
// pictures are compared.
struct Rgb {
    int r, g, b;
};

// The palette and ramp words as the test wrote them through the data ports.
struct Tables {
    // Two words per entry: the first holds green in its high byte and blue in its low byte, the
    // second holds red in its low byte. The ramp has the same form, but each channel looks up its
    // own entry.
    uint16_t palette[512];
    uint16_t gamma[512];
};

uint16_t reg(uint32_t offset) { return host_register(offset); }
// The low half comes first: 0x3DA4000 is 0x4000 at offset and 0x03DA at offset + 2.
uint32_t reg_address(uint32_t offset) { return reg(offset) | static_cast<uint32_t>(reg(offset + 2)) << 16; }
uint32_t pack(Rgb c) {
    return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b);
}
Rgb unpack(uint32_t v) {
    return {static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255), static_cast<int>(v & 255)};
}
// Alpha runs from 0, which keeps what is below, to 15, which replaces it. The division truncates:
// 255 over 0 at alpha 5 gives 85.
uint32_t blend(Rgb over, uint32_t under, int alpha) {
    if (alpha >= 15) return pack(over);
    const Rgb u = unpack(under);
    return pack({(over.r * alpha + u.r * (15 - alpha)) / 15, (over.g * alpha + u.g * (15 - alpha)) / 15,
                 (over.b * alpha + u.b * (15 - alpha)) / 15});
}
int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
uint32_t yuv_to_rgb(const uint8_t* word) {
    // One word carries two brightness samples, averaged with rounding, around a shared colour
    // pair. Bytes 16, 128, 16, 128 give black; 235 in place of 16 gives white.
    const int c = (word[0] + word[2] + 1) / 2 - 16, d = word[1] - 128, e = word[3] - 128;
    return pack({clamp255((298 * c + 409 * e + 128) >> 8), clamp255((298 * c - 100 * d - 208 * e + 128) >> 8),
                 clamp255((298 * c + 516 * d + 128) >> 8)});
}

void reference_yuv(uint32_t* lcd) {
    struct YuvSubRegion {
        bool on;
        int x0, x1, y0, y1;
        uint32_t address;
        uint32_t h_scale, v_scale;
    };
    const uint16_t enable1 = reg(0x2880), enable2 = reg(0x2882);
    const int a_x0 = reg(0x2896), a_x1 = reg(0x2898), a_y0 = reg(0x289A), a_split = reg(0x289C), a_y1 = reg(0x289E);
    const int b_x0 = reg(0x28C0), b_x1 = reg(0x28C2), b_y0 = reg(0x28C4), b_split = reg(0x28C6), b_y1 = reg(0x28C8);
    // The two halves of a layer share their left and right edges, and the split row belongs to
    // both. The enable bits are scattered over two registers, so each row of the table picks its
    // own.
    const YuvSubRegion regions[4] = {
        {(enable1 & 1) != 0, a_x0, a_x1, a_y0, a_split, reg_address(0x28A0), reg(0x2886), reg(0x288A)},
        {(enable2 >> 4 & 1) != 0, a_x0, a_x1, a_split, a_y1, reg_address(0x28A8), reg(0x2888), reg(0x288E)},
        {(enable1 >> 1 & 1) != 0, b_x0, b_x1, b_y0, b_split, reg_address(0x28CA), reg(0x28B0), reg(0x28B4)},
        {(enable2 >> 9 & 1) != 0, b_x0, b_x1, b_split, b_y1, reg_address(0x28D2), reg(0x28B2), reg(0x28B8)},
    };
    std::fill(lcd, lcd + 320 * 240, 0u);
    // The second layer is drawn first and the first layer covers it. Within a layer the lower half
    // comes later, so it wins the split row when both are on.
    for (int k : {2, 3, 0, 1}) {
        const YuvSubRegion& r = regions[k];
        if (!r.on) continue;
        // Edges are inclusive and unsigned: a stored -1 reads as 65535, which makes a region empty
        // as its left edge and clips to column 319 as its right edge.
        const int x_end = std::min(r.x1, 319), y_end = std::min(r.y1, 239);
        for (int y = std::max(r.y0, 0); y <= y_end; y++) {
            const uint64_t line = static_cast<uint64_t>(y - r.y0) * r.v_scale / 640;
            for (int x = std::max(r.x0, 0); x <= x_end; x++) {
                const uint64_t column = static_cast<uint64_t>(x - r.x0) * r.h_scale / 4096;
                // Summed in 64 bits, so an address beyond 32 bits is seen as out of range instead
                // of wrapping back into memory.
                const uint64_t address = r.address + line * 1280 + column * 4;
                const uint8_t* word =
                    address <= UINT32_MAX ? host_physical(static_cast<uint32_t>(address), 4) : nullptr;
                // A word outside memory paints black, hiding whatever the other layer drew there.
                // Converting four zero bytes instead would give green.
                lcd[y * 320 + x] = word != nullptr ? yuv_to_rgb(word) : 0;
            }
        }
    }
}

void reference_rgb(uint32_t* lcd, const Tables& tables) {
    struct RgbRegion {
        int x0, x1, y0, y1;
        int mode;
        int alpha;
    };
    const uint16_t control = reg(0x28DA);
    const int bytes = (control >> 9 & 3) >= 2 ? 2 : 1;
    RgbRegion regions[4];
    int count = 0;
    for (int i = 0; i < 4; i++) {
        if ((control >> (2 * i) & 1) == 0) continue;
        // Each region has two mode bits and four alpha bits. Three alphas fit in 0x28DE, so the
        // fourth region's is in 0x28E0.
        const int code = reg(0x28DC) >> (2 * i) & 3;
        const int alpha = i < 3 ? reg(0x28DE) >> (4 * i) & 15 : reg(0x28E0) & 15;
        const uint32_t rect = 0x28E2 + 8 * i;
        // Rectangles are four registers, 8 bytes apart, so region 2 starts at 0x28F2. Mode 3 acts
        // as mode 0.
        regions[count++] = {reg(rect), reg(rect + 2), reg(rect + 4), reg(rect + 6), code == 3 ? 0 : code, alpha};
    }
    if (count == 0) return;
    const int key_r = reg(0x2904) & 15, key_g = reg(0x2902) >> 4 & 15, key_b = reg(0x2902) & 15;
    const uint32_t address = reg_address(0x290E);
    const uint32_t pitch = reg(0x290C);
    const uint64_t h_scale = reg(0x2906);
    const uint64_t v_scale = reg(0x2908) | static_cast<uint64_t>(reg(0x290A)) << 16;
    const uint64_t v_unit = 320u * static_cast<unsigned>(bytes);
    for (int y = 0; y < 240; y++) {
        const uint64_t line = static_cast<uint64_t>(y) * v_scale / v_unit;
        for (int x = 0; x < 320; x++) {
            const RgbRegion* region = nullptr;
            // The first enabled region that holds the pixel decides it alone; a pixel it keys out
            // does not fall through to a later region.
            for (int i = 0; i < count && region == nullptr; i++)
                if (x >= regions[i].x0 && x <= regions[i].x1 && y >= regions[i].y0 && y <= regions[i].y1)
                    region = &regions[i];
            if (region == nullptr) continue;
            // 1024 is one source pixel per column. The shift comes before the multiplication by
            // bytes, so a 16-bit pixel is never read from its middle.
            const uint64_t at = address + line * pitch + (static_cast<uint64_t>(x) * h_scale >> 10) * bytes;
            const uint8_t* pixel = at <= UINT32_MAX ? host_physical(static_cast<uint32_t>(at), bytes) : nullptr;
            // Outside memory the RGB layer leaves the pixel below as it is, whereas the YUV layer
            // paints black.
            if (pixel == nullptr) continue;
            Rgb colour;
            if (bytes == 1) {
                const uint16_t gb = tables.palette[2 * pixel[0]], r = tables.palette[2 * pixel[0] + 1];
                colour = {r & 255, gb >> 8, gb & 255};
            } else {
                const uint16_t v = static_cast<uint16_t>(pixel[0] | pixel[1] << 8);
                const int r = v >> 11, g = v >> 5 & 63, b = v & 31;
                // The top bits are repeated at the bottom so the range is filled: 31 becomes 255
                // and 16 becomes 132.
                colour = {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
            }
            // Only the upper four bits of each channel are compared, so near shades are keyed out
            // too. Mode 1 blends the pixels that remain, and mode 2 blends without a key.
            if (region->mode == 1 && colour.r >> 4 == key_r && colour.g >> 4 == key_g && colour.b >> 4 == key_b)
                continue;
            uint32_t& out = lcd[y * 320 + x];
            out = region->mode == 0 ? pack(colour) : blend(colour, out, region->alpha);
        }
    }
}

void reference_cursor(uint32_t* lcd) {
    if ((reg(0x2880) >> 9 & 1) == 0) return;
    const uint16_t control = reg(0x291E);
    const int size = control & 255, alpha1 = control >> 12 & 15, alpha2 = control >> 8 & 15;
    // Four pixels share a byte, rounded up: size 3 needs 3 bytes for its 9 pixels. If the image
    // does not lie wholly in memory, no part of the cursor is drawn.
    const uint8_t* image = host_physical(reg_address(0x292C), (static_cast<size_t>(size) * size + 3) / 4);
    if (image == nullptr || size == 0) return;
    const Rgb colour1 = {reg(0x2924) & 255, reg(0x2924) >> 8, reg(0x2926) & 255};
    const Rgb colour2 = {reg(0x2928) & 255, reg(0x2928) >> 8, reg(0x292A) & 255};
    // The position is signed, so a stored 65496 is -40 and the cursor can hang over the left or
    // top edge.
    const int left = static_cast<int16_t>(reg(0x2920)), top = static_cast<int16_t>(reg(0x2922));
    for (int row = 0; row < size; row++) {
        const int y = top + row;
        if (y < 0 || y >= 240) continue;
        for (int column = 0; column < size; column++) {
            const int x = left + column;
            if (x < 0 || x >= 320) continue;
            // Pixels are numbered straight through with no padding between rows: at size 3, row 1
            // column 1 is number 4, the lowest two bits of byte 1.
            const int n = row * size + column;
            const int code = image[n / 4] >> (2 * (n % 4)) & 3;
            uint32_t& out = lcd[y * 320 + x];
            // Codes 2 and 3 are left out on purpose of the test: those pixels stay transparent.
            if (code == 0)
                out = blend(colour1, out, alpha1);
            else if (code == 1)
                out = blend(colour2, out, alpha2);
        }
    }
}

std::vector<uint32_t> reference_lcd(const Tables& tables) {
    std::vector<uint32_t> lcd(320 * 240);
    reference_yuv(lcd.data());
    reference_rgb(lcd.data(), tables);
    reference_cursor(lcd.data());
    // The ramp also covers pixels no layer touched, so a random ramp can turn the black background
    // into a colour.
    for (uint32_t& v : lcd) {
        const uint32_t r = tables.gamma[2 * (v >> 16 & 255) + 1] & 255u;
        const uint32_t g = tables.gamma[2 * (v >> 8 & 255)] >> 8 & 255u;
        const uint32_t b = tables.gamma[2 * (v & 255)] & 255u;
        v = r << 16 | g << 8 | b;
    }
    return lcd;
}

class DisplayReference : public VirtualHandheld {
protected:
    // The fixed seed repeats the same layouts on each run. An added or removed draw changes all
    // the layouts after it.
    std::mt19937 random{2910};
    Tables tables{};

    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    uint16_t word() { return static_cast<uint16_t>(random()); }
    void set(uint32_t offset, int value) { host_register_set(offset, static_cast<uint16_t>(value)); }
    void set_address(uint32_t offset, uint32_t address) {
        set(offset, static_cast<int>(address & 0xFFFF));
        set(offset + 2, static_cast<int>(address >> 16));
    }
    // A coordinate of a rectangle: mostly on the LCD, now and then just off it
    // or far off (a negative one as the 16-bit register holds it).
    int coordinate(int size) {
        // One value in eight is -1 to -40 in 16-bit form, 65535 down to 65496; another one in
        // eight lies up to 39 past the edge.
        const int kind = below(8);
        if (kind == 0) return 65536 - 1 - below(40);
        if (kind == 1) return size + below(40);
        return below(size);
    }
    // A buffer address: in the frame buffers, near the end of memory (lines run
    // off it), or outside memory altogether.
    uint32_t buffer_address(uint32_t base) {
        const int kind = below(10);
        if (kind == 0) return 0x3FFF000u + static_cast<uint32_t>(below(0x1000));
        if (kind == 1) return 0x1000000u + static_cast<uint32_t>(below(0x1000));
        return base + static_cast<uint32_t>(below(0x8000));
    }

    void random_memory(uint32_t address, size_t length) {
        uint8_t* bytes = host_physical(address, length);
        ASSERT_NE(bytes, nullptr);
        for (size_t i = 0; i < length; i++) bytes[i] = static_cast<uint8_t>(random() % 8 == 0 ? 0 : random());
    }

    void random_tables() {
        for (uint16_t& w : tables.palette) w = word();
        // The index is set to 0 first, because the data port takes all 512 words in turn. The ramp
        // below is loaded the same way.
        hw->reg_write16(nullptr, 0x2958, 0);
        for (uint16_t w : tables.palette) hw->reg_write16(nullptr, 0x295A, w);
        for (int i = 0; i < 256; i++) {
            // This ramp maps every value to itself; about one layout in three replaces it with
            // random words.
            tables.gamma[2 * i] = static_cast<uint16_t>(i << 8 | i);
            tables.gamma[2 * i + 1] = static_cast<uint16_t>(i);
        }
        if (below(3) == 0)
            for (uint16_t& w : tables.gamma) w = word();
        hw->reg_write16(nullptr, 0x295C, 0);
        for (uint16_t w : tables.gamma) hw->reg_write16(nullptr, 0x295E, w);
    }

    void random_rgb_layer() {
        // Depths 0 and 1 use one byte a pixel, 2 and 3 use two. The pitch and vertical scale below
        // must follow the same rule.
        const int depth = below(4);
        set(0x28DA, depth << 9 | (below(2) ? 1 : 0) | (below(3) == 0 ? 4 : 0) | (below(4) == 0 ? 16 : 0) |
                        (below(4) == 0 ? 64 : 0));
        set(0x28DC, word());
        set(0x28DE, word());
        set(0x28E0, word());
        for (int i = 0; i < 4; i++) {
            const uint32_t rect = 0x28E2 + 8 * i;
            const int x0 = coordinate(320), y0 = coordinate(240);
            set(rect, x0);
            set(rect + 2, below(4) == 0 ? coordinate(320) : std::min(319, x0 + below(320)));
            set(rect + 4, y0);
            set(rect + 6, below(4) == 0 ? coordinate(240) : std::min(239, y0 + below(240)));
        }
        if (below(2)) {  // the whole LCD, as a game shows it
            set(0x28E2, 0);
            set(0x28E4, 319);
            set(0x28E6, 0);
            set(0x28E8, 239);
        }
        set(0x2902, word());
        set(0x2904, below(4) == 0 ? word() : 0);
        const int bytes = depth >= 2 ? 2 : 1;
        set(0x290C, below(3) == 0 ? below(1300) : 320 * bytes);
        // The stretched case shows 256 to 320 source pixels across the LCD, so its scale runs from
        // 819 to 1024.
        const int h_kind = below(3);  // 1:1, a picture stretched to the LCD's width, anything
        set(0x2906, h_kind == 0 ? 1024 : h_kind == 1 ? 1024 * (256 + below(65)) / 320 : below(4096));
        // Apart from the random third, 192 to 240 source lines fill the LCD's height.
        const uint32_t v_scale = below(3) == 0 ? static_cast<uint32_t>(below(3000)) : 320u * bytes * (192 + below(49)) / 240;
        set(0x2908, static_cast<int>(v_scale & 0xFFFF));
        set(0x290A, static_cast<int>(v_scale >> 16));
        set_address(0x290E, buffer_address(0x2000000));
    }

    // Also decides whether the cursor shows: its enable bit 9 shares register 0x2880 with two YUV
    // regions, and random_cursor leaves that register alone.
    void random_yuv_layer() {
        set(0x2880, (below(3) == 0 ? 1 : 0) | (below(4) == 0 ? 2 : 0) | (below(3) == 0 ? 1 << 9 : 0));
        set(0x2882, (below(4) == 0 ? 1 << 4 : 0) | (below(4) == 0 ? 1 << 9 : 0));
        for (uint32_t r : {0x2896u, 0x2898u, 0x28C0u, 0x28C2u}) set(r, coordinate(320));
        for (uint32_t r : {0x289Au, 0x289Cu, 0x289Eu, 0x28C4u, 0x28C6u, 0x28C8u}) set(r, coordinate(240));
        for (uint32_t r : {0x28A0u, 0x28A8u, 0x28CAu, 0x28D2u}) set_address(r, buffer_address(0x3DA8000));
        for (uint32_t r : {0x2886u, 0x2888u, 0x28B0u, 0x28B2u}) set(r, below(2) ? 0x1000 : below(0x2000));
        for (uint32_t r : {0x288Au, 0x288Eu, 0x28B4u, 0x28B8u}) set(r, below(2) ? 0x280 : below(0x500));
    }

    void random_cursor() {
        set(0x291E, (word() & 0xFF00) | below(65));
        // At 0x3FFFFF0 only 16 bytes of memory remain, enough for a cursor of size 8 but not 9, so
        // larger ones must vanish.
        set_address(0x292C, below(8) == 0 ? 0x3FFFFF0u : 0x3DA4000u);
        for (uint32_t r : {0x2924u, 0x2926u, 0x2928u, 0x292Au}) set(r, word());
        set(0x2920, static_cast<uint16_t>(below(400) - 40));
        set(0x2922, static_cast<uint16_t>(below(320) - 40));
    }
};

TEST_F(DisplayReference, RandomLayoutsComposeTheSameLcd) {
    random_memory(0x2000000, 0x80000);
    random_memory(0x3DA4000, 0x1000);
    random_memory(0x3DA8000, 0x100000);
    random_memory(0x3FFF000, 0x1000);
    for (int layout = 0; layout < 60; layout++) {
        SCOPED_TRACE(layout);
        random_tables();
        random_yuv_layer();
        random_rgb_layer();
        random_cursor();
        // Writes back the value the register already holds, so the chosen address stays. It comes
        // last, once the whole layout is set.
        hw->reg_write16(nullptr, 0x2910, host_register(0x2910));  // the flip
        // Stops at the first layout that differs, and the trace above gives its number.
        ASSERT_TRUE(host_lcd() == reference_lcd(tables));
    }
}

}  // namespace
