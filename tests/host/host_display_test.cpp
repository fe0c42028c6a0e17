// The display controller composes the LCD at each flip from what the hardware
// layer writes: the RGB layer through the palette and scaler, its regions and
// colour key over the YUV layer, the cursor on top.
#include <fcntl.h>
#include <linux/fb.h>
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "tests/host/host_fixture.h"

namespace {

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, YELLOW = 0xFFFF00, WHITE = 0xFFFFFF,
                   MAGENTA = 0xFF00FF, BLACK = 0;
constexpr uint32_t YUV_A1_PHYS = 0x3DA8000, CURSOR_PHYS = 0x3DA4000;

// The YUV word of a colour, as the hardware layer's conversion makes it.
uint32_t yuv_word(int r, int g, int b) {
    const int y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    const int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    const int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
    return static_cast<uint32_t>((y & 255) | (u & 255) << 8 | (y & 255) << 16 | (v & 255) << 24);
}

class DisplayController : public VirtualHandheld {
protected:
    uint8_t* fb = nullptr;  // frame buffer 0 as the program maps it
    uint32_t fb_phys = 0;
    uint16_t palette_words[512] = {};

    void SetUp() override {
        VirtualHandheld::SetUp();
        prepare();
    }
    // Frame buffer 0 mapped and the RGB layer set up as hw_init leaves it at 8 bpp.
    void prepare() {
        const int fd = hw->open("/dev/fb0", O_RDWR);
        ASSERT_GE(fd, 0);
        fb_fix_screeninfo fix{};
        ASSERT_EQ(hw->ioctl(fd, FBIOGET_FSCREENINFO, &fix), 0);
        fb_phys = static_cast<uint32_t>(fix.smem_start);
        void* map = hw->mmap(nullptr, 153600, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ASSERT_NE(map, MAP_FAILED);
        fb = static_cast<uint8_t*>(map);
        w16(0x290C, 320);                // 320 bytes a line at 8 bpp
        w16(0x28DA, (1 << 9) | 0xAB);    // one byte a pixel, region 1 on
        scale(320, 240);
        region1(17);
        set_colour(0, 0, 0, 0);
    }

    void set_colour(int index, uint32_t rgb) {
        set_colour(index, static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 255), static_cast<int>(rgb & 255));
    }
    void set_colour(int index, int r, int g, int b) {
        palette_words[2 * index] = static_cast<uint16_t>(g << 8 | b);
        palette_words[2 * index + 1] = static_cast<uint16_t>(r);
        w16(0x2958, 0);
        for (uint16_t word : palette_words) w16(0x295A, word);
    }
    void scale(int w, int h) {
        w16(0x2906, static_cast<uint16_t>(1024 * w / 320));
        w32(0x2908, static_cast<uint32_t>(320 * h / 240));
    }
    // Region 1 over the whole LCD in `mode` (17 opaque, 16 colour key, 0-15
    // alpha), the others off; -1 switches it off too.
    void region1(int mode) {
        set_bits(0x2880, 0x7C);
        if (mode < 0) {
            clear_bits(0x28DA, 1);
            return;
        }
        w16(0x28DE, static_cast<uint16_t>((r16(0x28DE) & ~15) | std::min(mode, 15)));
        const int code = mode == 17 ? 0 : mode == 16 ? 1 : 2;
        w16(0x28DC, static_cast<uint16_t>((r16(0x28DC) & ~3) | code));
        w16(0x28E2, 0);
        w16(0x28E4, 319);
        w16(0x28E6, 0);
        w16(0x28E8, 239);
        set_bits(0x28DA, 3);
        clear_bits(0x28DA, 4 | 16 | 64);
    }
    void flip(uint32_t phys) {
        w16(0x2912, static_cast<uint16_t>(phys));
        w16(0x290E, static_cast<uint16_t>(phys));
        w16(0x2914, static_cast<uint16_t>(phys >> 16));
        w16(0x2910, static_cast<uint16_t>(phys >> 16));
    }
    void fill(int x0, int y0, int x1, int y1, uint8_t index) {  // inclusive, rows 320 bytes apart
        for (int y = y0; y <= y1; y++) std::memset(fb + y * 320 + x0, index, static_cast<size_t>(x1 - x0 + 1));
    }
    // The YUV layer's sub-region A1 on over the whole LCD, showing `phys`.
    void yuv_a1(uint32_t phys) {
        w16(0x2886, 0x1000);
        w16(0x288A, 0x280);
        w16(0x288C, 0);
        set_bits(0x2880, 1);
        clear_bits(0x2882, 0x3FF);
        w16(0x2896, 0);
        w16(0x2898, 319);
        w16(0x289A, 0);
        w16(0x289C, 239);
        w16(0x289E, 239);
        for (uint32_t r = 0x28A0; r < 0x28A8; r += 4) {
            w16(r, static_cast<uint16_t>(phys));
            w16(r + 2, static_cast<uint16_t>(phys >> 16));
        }
    }
    // White on the left half, blue on the right, as the marquee set-up copies it.
    void yuv_picture(uint32_t phys) {
        uint8_t* words = host_physical(phys, 307200);
        ASSERT_NE(words, nullptr);
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) {
                const uint32_t word = x < 160 ? yuv_word(255, 255, 255) : yuv_word(0, 0, 255);
                std::memcpy(words + (y * 320 + x) * 4, &word, 4);
            }
    }
    static uint32_t at(const std::vector<uint32_t>& lcd, int x, int y) { return lcd[y * 320 + x]; }
};

TEST_F(DisplayController, PictureOf256By192IsScaledToTheWholeLcd) {
    set_colour(1, RED);
    set_colour(2, GREEN);
    set_colour(3, BLUE);
    set_colour(4, YELLOW);
    set_colour(5, WHITE);
    set_colour(6, MAGENTA);
    fill(0, 0, 319, 239, 6);  // beyond the picture
    fill(0, 0, 127, 95, 1);
    fill(128, 0, 255, 95, 2);
    fill(0, 96, 127, 191, 3);
    fill(128, 96, 255, 191, 4);
    fill(255, 0, 255, 191, 5);  // the picture's last column and row
    fill(0, 191, 255, 191, 5);
    scale(256, 192);
    flip(fb_phys);

    const std::vector<uint32_t> lcd = host_lcd();
    struct Point {
        int x, y;
        uint32_t colour;
    };
    for (const Point& p : {Point{0, 0, RED}, Point{150, 110, RED}, Point{170, 10, GREEN}, Point{10, 130, BLUE},
                           Point{318, 230, YELLOW}, Point{319, 0, WHITE}, Point{0, 239, WHITE}, Point{319, 239, WHITE}})
        EXPECT_EQ(at(lcd, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    EXPECT_EQ(std::count(lcd.begin(), lcd.end(), MAGENTA), 0) << "nothing beyond 256 x 192 is shown";

    scale(320, 240);  // the same buffer 1:1 shows what lies beyond
    flip(fb_phys);
    EXPECT_EQ(at(host_lcd(), 300, 10), MAGENTA);
}

TEST_F(DisplayController, RegionModesMixTheRgbLayerOverTheYuvPicture) {
    yuv_picture(YUV_A1_PHYS);
    yuv_a1(YUV_A1_PHYS);
    set_colour(1, RED);
    fill(0, 0, 319, 239, 1);
    fill(100, 60, 219, 179, 0);  // black: the colour key
    w16(0x2902, 0);
    w16(0x2904, 0);
    struct Case {
        int mode;
        uint32_t red_part, black_left, black_right;
    };
    const Case cases[] = {
        {17, RED, BLACK, BLACK},            // opaque
        {16, RED, WHITE, BLUE},             // black lets the YUV picture through
        {5, 0xFFAAAA, 0xAAAAAA, 0x0000AA},  // five fifteenths of the RGB layer
        {-1, WHITE, WHITE, BLUE},           // region off: the RGB layer is not shown
    };
    for (const Case& c : cases) {
        region1(c.mode);
        flip(fb_phys);
        const std::vector<uint32_t> lcd = host_lcd();
        EXPECT_EQ(at(lcd, 50, 30), c.red_part) << "mode " << c.mode;
        EXPECT_EQ(at(lcd, 120, 100), c.black_left) << "mode " << c.mode;
        EXPECT_EQ(at(lcd, 200, 100), c.black_right) << "mode " << c.mode;
    }
}

TEST_F(DisplayController, YuvSubRegionOffShowsBlackAndFlagsMoveTheAddress) {
    yuv_picture(YUV_A1_PHYS);
    region1(-1);
    yuv_a1(YUV_A1_PHYS);
    flip(fb_phys);
    EXPECT_EQ(at(host_lcd(), 10, 10), WHITE);
    // Half a line on (the address a flip shows with flag bit 1): the left
    // edge shows the picture's middle.
    yuv_a1(YUV_A1_PHYS + 640);
    flip(fb_phys);
    EXPECT_EQ(at(host_lcd(), 10, 10), BLUE);
    clear_bits(0x2880, 1);
    flip(fb_phys);
    EXPECT_EQ(at(host_lcd(), 10, 10), BLACK);
}

// Block A split at line 0x289C: sub-region 1 above and on it, sub-region 2
// from it down, its own first line shown on the split line.
TEST_F(DisplayController, SubRegionTwoBeginsOnTheSplitLine) {
    constexpr uint32_t YUV_A2_PHYS = YUV_A1_PHYS + 2 * 0x96000;
    uint8_t* a1 = host_physical(YUV_A1_PHYS, 307200);
    uint8_t* a2 = host_physical(YUV_A2_PHYS, 307200);
    ASSERT_NE(a1, nullptr);
    ASSERT_NE(a2, nullptr);
    for (int i = 0; i < 320 * 240; i++) {
        const uint32_t white = yuv_word(255, 255, 255), a2_word = i < 320 ? yuv_word(0, 0, 255) : yuv_word(255, 255, 0);
        std::memcpy(a1 + 4 * i, &white, 4);
        std::memcpy(a2 + 4 * i, &a2_word, 4);  // its first line blue, the rest yellow
    }
    region1(-1);
    struct Case {
        bool a1_on, a2_on;
        uint16_t split;
        uint32_t above, on_split, below, last;
    };
    const Case cases[] = {
        {true, false, 239, WHITE, WHITE, WHITE, WHITE},  // the marquee: A1 down to the last line
        {true, true, 100, WHITE, BLUE, YELLOW, YELLOW},
        {false, true, 100, BLACK, BLUE, YELLOW, YELLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "A1 " << c.a1_on << " A2 " << c.a2_on << " split " << c.split);
        yuv_a1(YUV_A1_PHYS);
        if (!c.a1_on) clear_bits(0x2880, 1);
        if (c.a2_on) set_bits(0x2882, 1 << 4);
        w16(0x2888, 0x1000);
        w16(0x288E, 0x280);
        w16(0x2890, 0);
        w16(0x289C, c.split);
        for (uint32_t r = 0x28A8; r < 0x28B0; r += 4) {
            w16(r, static_cast<uint16_t>(YUV_A2_PHYS));
            w16(r + 2, static_cast<uint16_t>(YUV_A2_PHYS >> 16));
        }
        flip(fb_phys);
        const std::vector<uint32_t> lcd = host_lcd();
        EXPECT_EQ(at(lcd, 10, c.split - 1), c.above);
        EXPECT_EQ(at(lcd, 10, c.split), c.on_split);
        if (c.split < 239) {
            EXPECT_EQ(at(lcd, 10, c.split + 1), c.below);
        }
        EXPECT_EQ(at(lcd, 10, 239), c.last);
    }
}

TEST_F(DisplayController, CursorShowsItsTwoColoursWithTheirAlphas) {
    set_colour(1, RED);
    fill(0, 0, 319, 239, 1);
    // 16 x 16: the top half code 0 (colour 1), the bottom-left quarter code 1
    // (colour 2), the rest code 2 (transparent).
    uint8_t* image = host_physical(CURSOR_PHYS, 64);
    ASSERT_NE(image, nullptr);
    std::memset(image, 0, 64);
    for (int n = 0; n < 256; n++) {
        const int row = n / 16, column = n % 16;
        const int code = row < 8 ? 0 : column < 8 ? 1 : 2;
        image[n / 4] = static_cast<uint8_t>(image[n / 4] | code << (2 * (n % 4)));
    }
    w16(0x2924, 255 | 255 << 8);  // colour 1 white
    w16(0x2926, 255);
    w16(0x2928, 0);               // colour 2 blue
    w16(0x292A, 255);
    for (uint32_t r : {0x292Cu, 0x2930u}) {
        w16(r, static_cast<uint16_t>(CURSOR_PHYS));
        w16(r + 2, static_cast<uint16_t>(CURSOR_PHYS >> 16));
    }
    w16(0x2920, 152);
    w16(0x2922, 112);
    struct Case {
        bool on;
        int alpha1;
        uint32_t top, bottom_left, bottom_right, outside;
    };
    const Case cases[] = {
        {true, 15, WHITE, BLUE, RED, RED},
        {true, 5, 0xFF5555, BLUE, RED, RED},  // white at five fifteenths over red
        {true, 0, RED, BLUE, RED, RED},
        {false, 15, RED, RED, RED, RED},
    };
    for (const Case& c : cases) {
        w16(0x291E, static_cast<uint16_t>(c.alpha1 << 12 | 15 << 8 | 16));
        w16(0x2880, static_cast<uint16_t>(c.on ? r16(0x2880) | 1 << 9 : r16(0x2880) & ~(1 << 9)));
        flip(fb_phys);
        const std::vector<uint32_t> lcd = host_lcd();
        EXPECT_EQ(at(lcd, 152, 112), c.top) << "alpha " << c.alpha1 << " on " << c.on;
        EXPECT_EQ(at(lcd, 167, 119), c.top);
        EXPECT_EQ(at(lcd, 152, 127), c.bottom_left);
        EXPECT_EQ(at(lcd, 167, 127), c.bottom_right);
        EXPECT_EQ(at(lcd, 151, 112), c.outside);
        EXPECT_EQ(at(lcd, 152, 128), c.outside);
    }
}

TEST_F(DisplayController, SixteenBitLayerAndPaletteChangesShowOnlyAtTheNextFlip) {
    set_colour(1, RED);
    fill(0, 0, 319, 239, 1);
    flip(fb_phys);
    set_colour(1, GREEN);
    EXPECT_EQ(at(host_lcd(), 5, 5), RED) << "the LCD changes only when a flip composes it";
    flip(fb_phys);
    EXPECT_EQ(at(host_lcd(), 5, 5), GREEN);

    w16(0x28DA, static_cast<uint16_t>((r16(0x28DA) & ~0x600) | 2 << 9));  // two bytes a pixel
    w16(0x290C, 640);
    w32(0x2908, 640);
    for (int i = 0; i < 320 * 240; i++) {
        fb[2 * i] = 0x1F;  // RGB565 blue
        fb[2 * i + 1] = 0;
    }
    flip(fb_phys);
    EXPECT_EQ(at(host_lcd(), 319, 239), BLUE);
}

TEST_F(DisplayController, GammaRampAppliesToTheComposedColours) {
    set_colour(1, 0x804020);
    fill(0, 0, 319, 239, 1);
    // Each component through a ramp that halves it: words (g << 8) | b, then r.
    w16(0x295C, 0);
    for (int i = 0; i < 256; i++) {
        w16(0x295E, static_cast<uint16_t>((i / 2) << 8 | i / 2));
        w16(0x295E, static_cast<uint16_t>(i / 2));
    }
    flip(fb_phys);
    EXPECT_EQ(at(host_lcd(), 0, 0), 0x402010u);
}

std::vector<uint32_t> read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(image.width * image.height);
    if (image.width != 320 || image.height != 240 ||
        !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

TEST_F(DisplayController, HeadlessSnapshotsHoldTheComposedLcd) {
    const std::string folder = temporary_folder();
    set_colour(1, RED);
    set_colour(2, BLUE);
    fill(0, 0, 319, 239, 1);
    fill(0, 0, 159, 119, 2);
    flip(fb_phys);
    ASSERT_TRUE(host_snapshot(folder + "/direct.png"));
    EXPECT_EQ(read_png(folder + "/direct.png"), host_lcd());

    // Through the input script: the LCD as it stood when the clock passed 10 ms.
    setenv("TOLVERN_HOST_SNAPSHOT", folder.c_str(), 1);
    const std::string script = folder + "/input";
    std::ofstream(script) << "10 snapshot scripted\n";
    setenv("TOLVERN_HOST_INPUT", script.c_str(), 1);
    host_reset();
    prepare();
    set_colour(1, GREEN);
    fill(0, 0, 319, 239, 1);
    flip(fb_phys);
    EXPECT_NE(access((folder + "/scripted.png").c_str(), F_OK), 0) << "not before 10 ms";
    hw->usleep(9000);
    EXPECT_NE(access((folder + "/scripted.png").c_str(), F_OK), 0);
    const std::vector<uint32_t> shown = host_lcd();
    hw->usleep(2000);
    EXPECT_EQ(read_png(folder + "/scripted.png"), shown);
    EXPECT_EQ(at(shown, 0, 0), GREEN);
}

}  // namespace
