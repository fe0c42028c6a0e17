// Display layers, flips, scalers, regions, palette, colour and cursor.
#include <cstring>
#include <vector>

#include "tests/handheld/handheld_fixture.h"

namespace {

// Checks display calls by running them against a fake register file and comparing the values they
// leave there. The fixture initialises 8-bit mode and then empties the write log, so a test sees
// just the writes its own calls cause, while register values from setup remain. Tests usually
// preload a register with a pattern, make one call, and check both the changed bits and the
// neighbouring bits that must survive. Buffer addresses come from the layer structures, whose
// index, current pointer and physical addresses must stay in step with the registers.
class HwDisplayTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        init(8);
        fake->writes.clear();
    }
    // A 32-bit address spans two 16-bit registers, the low half at r and the high half at r + 2.
    static uint32_t pair_at(uint32_t r) { return fake->reg(r) | static_cast<uint32_t>(fake->reg(r + 2)) << 16; }
};

TEST_F(HwDisplayTest, FourFlipsShowEveryRingEntryOnceAndComeBack) {
    const int start = hw_rgb_layer.index;
    for (int i = 0; i < 4; i++) {
        // The entry shown is the one that was current before the call. Starting at index 3, the
        // flip shows entry 3 and drawing moves on to entry 0.
        const int entry = (start + i) % 4;
        hw_flip(0);
        EXPECT_EQ(pair_at(0x290E), hw_rgb_layer.phys[entry]);
        EXPECT_EQ(pair_at(0x2912), hw_rgb_layer.phys[entry]);
        EXPECT_EQ(hw_rgb_layer.current, hw_rgb_layer.virt[(entry + 1) % 4]) << "shown is not drawn into";
    }
    EXPECT_EQ(hw_rgb_layer.index, start);
    // Copy registers first, then the ones the controller latches.
    std::vector<uint32_t> order;
    for (const FakeRegWrite& w : fake->writes) order.push_back(w.offset);
    // The low halves go out before the high halves, and within each half the 0x2912 pair precedes
    // the 0x290E pair. Comparing values alone would not notice a changed order.
    EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 4),
              (std::vector<uint32_t>{0x2912, 0x290E, 0x2914, 0x2910}));
}

TEST_F(HwDisplayTest, OnlyTheRgbLayerFlips) {
    hw_flip(1);
    EXPECT_TRUE(fake->writes.empty());
}

TEST_F(HwDisplayTest, YuvFlipAddsTheFlagOffsets) {
    struct Case {
        int flags;
        uint32_t offset;
    };
    // Flag 1 adds 153600 bytes, which is 320 * 240 pixels of two bytes, and flag 2 adds 640 bytes,
    // one such line. Flag 3 adds both, 154240.
    for (Case c : {Case{0, 0}, Case{1, 153600}, Case{2, 640}, Case{3, 154240}}) {
        SCOPED_TRACE(c.flags);
        HwLayer& a2 = hw_yuv_layers[2];
        a2.flags = c.flags;
        uint32_t buffer = a2.phys[a2.index];
        hw_yuv_flip(2);
        EXPECT_EQ(pair_at(0x28A8), buffer + c.offset);
        EXPECT_EQ(pair_at(0x28AC), buffer + c.offset);
        EXPECT_EQ(a2.current, a2.virt[a2.index]);
    }
}

TEST_F(HwDisplayTest, RgbScaleFactors) {
    struct Case {
        int bpp;
        bool tv;
        uint16_t tv_lines;
        int w, h;
        uint16_t horizontal;
        uint32_t vertical;
    };
    // Horizontal is w * 1024 over the output width, rounded down: 256 * 1024 / 320 gives 819.
    // Vertical is the bytes in a 320-pixel line times h over the output height: 320 * 224 / 240
    // gives 298. On the TV the output is 670 wide and 280 high, or 232 high when 0x2818 holds 239,
    // so 640 * 192 / 280 gives 438.
    const Case cases[] = {
        {8, false, 0, 320, 240, 1024, 320},   {8, false, 0, 256, 192, 819, 256},
        {8, false, 0, 256, 224, 819, 298},    {16, false, 0, 320, 240, 1024, 640},
        {8, true, 287, 320, 240, 489, 274},   {16, true, 287, 256, 192, 391, 438},
        {8, true, 239, 320, 240, 489, 331},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bpp " << c.w << "x" << c.h << " tv " << c.tv);
        // The call takes no depth, so it has to read the bytes per pixel back from bits 9 and up.
        // The 0xAB below them must not disturb the result.
        fake->set_reg(0x28DA, static_cast<uint16_t>((c.bpp / 8) << 9 | 0xAB));
        fake->set_reg(0x2800, c.tv ? 0x100 : 0);
        fake->set_reg(0x2818, c.tv_lines);
        hw_rgb_scale(c.w, c.h);
        EXPECT_EQ(fake->reg(0x2906), c.horizontal);
        EXPECT_EQ(pair_at(0x2908), c.vertical);
    }
}

TEST_F(HwDisplayTest, YuvScaleOfEachSubRegion) {
    struct Case {
        int k;
        uint32_t horizontal, vertical, zero;
    };
    const Case cases[] = {{0, 0x2886, 0x288A, 0x288C},
                          {1, 0x28B0, 0x28B4, 0x28B6},
                          {2, 0x2888, 0x288E, 0x2890},
                          {3, 0x28B2, 0x28B8, 0x28BA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        // A nonzero seed makes the later check for 0 prove that the register was written.
        fake->set_reg(c.zero, 0x5555);
        hw_yuv_scale(c.k, 320, 240);
        // Full size gives 4096 across and 640 down. Both factors are proportional to the size, so
        // 160x120 yields exactly half of each.
        EXPECT_EQ(fake->reg(c.horizontal), 0x1000);
        EXPECT_EQ(fake->reg(c.vertical), 0x280);
        EXPECT_EQ(fake->reg(c.zero), 0);
        hw_yuv_scale(c.k, 160, 120);
        EXPECT_EQ(fake->reg(c.horizontal), 0x800);
        EXPECT_EQ(fake->reg(c.vertical), 0x140);
    }
}

TEST_F(HwDisplayTest, OpaqueRegionOverTheWholeScreen) {
    // Starting with bits 0-7 set shows which ones the call clears. 0x2FF becomes 0x2AB because the
    // enables of the three regions passed as -1 go off, while bit 9, part of the pixel depth,
    // stays.
    fake->set_reg(0x28DA, 0x2FF);
    fake->set_reg(0x28DE, 0x0000);
    fake->set_reg(0x28DC, 0x00FF);
    hw_rgb_regions(17, -1, -1, -1, 319, 239);
    EXPECT_EQ(fake->reg(0x28DA), 0x2AB) << "bits 0-1 set; 2, 4, 6 cleared; 3, 5, 7 kept";
    EXPECT_EQ(fake->reg(0x28DC) & 3, 0);
    EXPECT_EQ(fake->reg(0x28DE) & 0xF, 15);
    EXPECT_EQ(fake->reg(0x28E2), 0);
    EXPECT_EQ(fake->reg(0x28E4), 319);
    EXPECT_EQ(fake->reg(0x28E6), 0);
    EXPECT_EQ(fake->reg(0x28E8), 239);
    EXPECT_EQ(fake->reg(0x2880) & 0x7C, 0x7C);
    // These registers hold the rectangles of regions 2 to 4. A region passed as -1 gets no
    // rectangle written.
    for (const FakeRegWrite& w : fake->writes) EXPECT_FALSE(w.offset >= 0x28EA && w.offset <= 0x2900) << w.offset;
}

TEST_F(HwDisplayTest, RegionModesGiveBlendCodeAndAlpha) {
    struct Case {
        int mode;
        int blend, alpha;
    };
    // Modes 0 to 15 select blend code 2 with the mode itself as alpha. Mode 16 gives code 1 and
    // mode 17 gives code 0, both with alpha 15.
    for (Case c : {Case{16, 1, 15}, Case{5, 2, 5}, Case{0, 2, 0}, Case{15, 2, 15}, Case{17, 0, 15}}) {
        SCOPED_TRACE(c.mode);
        fake->set_reg(0x28DE, 0xFFFF);
        fake->set_reg(0x28E0, 0xFFFF);
        fake->set_reg(0x28DC, 0xFFFF);
        hw_rgb_regions(-1, c.mode, -1, c.mode, 160, 120);
        EXPECT_EQ((fake->reg(0x28DE) >> 4) & 0xF, c.alpha) << "region 2";
        EXPECT_EQ(fake->reg(0x28DE) & 0xF0F, 0xF0F) << "regions 1 and 3 untouched";
        EXPECT_EQ(fake->reg(0x28E0), 0xFFF0 | c.alpha) << "region 4";
        // Each region has a two-bit code, region 2 in bits 2-3 and region 4 in bits 6-7. Mode 5
        // therefore gives 0xFF33 | 0x08 | 0x80 = 0xFFBB, and the codes of regions 1 and 3 keep
        // their ones.
        EXPECT_EQ(fake->reg(0x28DC), 0xFF33 | c.blend << 2 | c.blend << 6);
    }
    // Split at (160, 120): region 2 the top right, region 4 the bottom right.
    EXPECT_EQ(fake->reg(0x28EA), 160);
    EXPECT_EQ(fake->reg(0x28EC), 319);
    EXPECT_EQ(fake->reg(0x28EE), 0);
    // The split line belongs to both rectangles: region 2 ends at 120 and region 4 starts there.
    EXPECT_EQ(fake->reg(0x28F0), 120);
    EXPECT_EQ(fake->reg(0x28FA), 160);
    EXPECT_EQ(fake->reg(0x28FE), 120);
    EXPECT_EQ(fake->reg(0x2900), 239);
}

TEST_F(HwDisplayTest, RegionsOnTheTvScaleToItsExtent) {
    fake->set_reg(0x2800, 0x100);
    fake->set_reg(0x2818, 287);
    hw_rgb_regions(17, 17, -1, -1, 160, 239);
    // Coordinates are inclusive, so the last column 319 maps to 669 and the split at 160 maps to
    // 335 after rounding down.
    EXPECT_EQ(fake->reg(0x28E4), 160 * 669 / 319);
    EXPECT_EQ(fake->reg(0x28E8), 279);
    EXPECT_EQ(fake->reg(0x28EC), 669);
    fake->set_reg(0x2818, 239);
    hw_rgb_regions(17, -1, -1, -1, 319, 239);
    EXPECT_EQ(fake->reg(0x28E8), 231);
}

TEST_F(HwDisplayTest, YuvRegionsForAMarquee) {
    fake->set_reg(0x2880, 0xFFFE);
    fake->set_reg(0x2882, 0xFFFF);
    const int index = hw_yuv_layers[0].index;
    hw_yuv_regions(0, -1, -1, -1, 319, 239);
    // Bit 0 goes on and bit 1 goes off, which the seed 0xFFFE shows in both directions.
    EXPECT_EQ(fake->reg(0x2880), 0xFFFD);
    EXPECT_EQ(fake->reg(0x2882), 0xFC00);
    // The five registers are left, split column, top, split line and bottom. Splitting at (319,
    // 239) gives block A the whole screen and leaves block B starting at the last column.
    const uint16_t block_a[] = {0, 319, 0, 239, 239};
    for (int i = 0; i < 5; i++) EXPECT_EQ(fake->reg(0x2896 + 2 * i), block_a[i]) << i;
    const uint16_t block_b[] = {319, 319, 0, 239, 239};
    for (int i = 0; i < 5; i++) EXPECT_EQ(fake->reg(0x28C0 + 2 * i), block_b[i]) << i;
    HwLayer& a1 = hw_yuv_layers[0];
    // Setting regions is not a flip. The index and drawing pointer stay put, and the registers get
    // the other of the two buffers.
    EXPECT_EQ(a1.index, index);
    EXPECT_EQ(a1.current, a1.virt[index]);
    EXPECT_EQ(pair_at(0x28A0), a1.phys[1 - index]) << "shows the buffer not drawn into";
}

TEST_F(HwDisplayTest, YuvRegionFlagsAndEnables) {
    fake->set_reg(0x2882, 0xA400);
    // The arguments run a1, b1, a2, b2, whereas the flag fields in 0x2882 are laid out in a
    // different order.
    hw_yuv_regions(1, 2, 3, -1, 100, 50);
    EXPECT_EQ(fake->reg(0x2880) & 3, 3);
    // a2 = 3 in bits 0-1, a1 = 1 in bits 2-3, b2 off, b1 = 2 in bits 7-8, A2 on (bit 4).
    EXPECT_EQ(fake->reg(0x2882), 0xA400 | 3 | 1 << 2 | 2 << 7 | 1 << 4);
    EXPECT_EQ(hw_yuv_layers[0].flags, 1);
    EXPECT_EQ(hw_yuv_layers[3].flags, 0);
    HwLayer& a2 = hw_yuv_layers[2];
    // Mode 3 becomes the layer's flags, so the address includes both flag offsets, 153600 + 640.
    EXPECT_EQ(pair_at(0x28A8), a2.phys[1 - a2.index] + 154240);
    EXPECT_EQ(fake->reg(0x2898), 100);
    EXPECT_EQ(fake->reg(0x289C), 50);
}

TEST_F(HwDisplayTest, ColourKeyTakesFourBitsOfEach) {
    hw_rgb_color_key(0x1F, 0x2A, 0x35);
    // Only the low nibble of each component counts: 0x2A and 0x35 pack into 0xA5, and 0x1F leaves
    // 0xF in the second register.
    EXPECT_EQ(fake->reg(0x2902), 0xA5);
    EXPECT_EQ(fake->reg(0x2904), 0xF);
    hw_rgb_color_key(0, 0, 0);
    EXPECT_EQ(fake->reg(0x2902), 0);
    EXPECT_EQ(fake->reg(0x2904), 0);
}

TEST_F(HwDisplayTest, PaletteReachesTheScreenOnlyByUpload) {
    hw_palette_set(0x12, 0x34, 0x56, 7);
    hw_palette_set(0x1FF, 0x100, 0x0FF, 255);  // words cut to 16 bits
    EXPECT_TRUE(fake->writes.empty());
    hw_palette_upload();
    auto words = fake->writes_to(0x295A);
    // An entry takes two words, green and blue first and then red, so entry 7 fills words 14 and
    // 15. For entry 255 the green value 0x100 shifts out of the first word, leaving 0x00FF.
    ASSERT_EQ(words.size(), 512u);
    EXPECT_EQ(fake->writes.front().offset, 0x2958u);
    EXPECT_EQ(words[14], 0x3456u);
    EXPECT_EQ(words[15], 0x12u);
    EXPECT_EQ(words[510], 0x00FFu);
    EXPECT_EQ(words[511], 0x1FFu);
}

TEST_F(HwDisplayTest, GammaRamp) {
    hw_set_gamma(1.0f);
    auto identity = fake->writes_to(0x295E);
    ASSERT_EQ(identity.size(), 512u);
    for (uint32_t i = 0; i < 256; i++) ASSERT_EQ(identity[2 * i], (i << 8) | i) << i;
    fake->writes.clear();
    hw_set_gamma(1.5f);  // a brighter curve: v = sqrt(i / 255) * 255 rounded
    auto ramp = fake->writes_to(0x295E);
    // The odd word of each pair holds the plain value. For i = 64, sqrt(64 / 255) * 255 is 127.7,
    // which rounds to 128.
    EXPECT_EQ(ramp[2 * 64 + 1], 128u);
    EXPECT_EQ(ramp[2 * 255 + 1], 255u);
    EXPECT_EQ(ramp[1], 0u);
}

TEST(HwColour, PackersAndYuv) {
    // One word holds two pixels of the same colour, from the low byte up Y, U, Y, V.
    EXPECT_EQ(rgb_to_yuv(255, 255, 255), 0x80EB80EBu);
    EXPECT_EQ(rgb_to_yuv(0, 0, 0), 0x80108010u);
    EXPECT_EQ(rgb_to_yuv(255, 0, 0), 0xF0525A52u);  // Y 82, U 90, V 240
    EXPECT_EQ(rgb_to_yuv(0, 0, 255), 0x6E29F029u);  // Y 41, U 240, V 110
    EXPECT_EQ(pack_rgb565(255, 255, 255), 0xFFFF);
    EXPECT_EQ(pack_rgb565(0x80, 0x40, 0x20), 0x8204);
    // Green keeps five bits here, and the freed bit 5 carries the last argument, hence 0xFFDF when
    // it is 0.
    EXPECT_EQ(pack_rgb555(255, 255, 255, 0), 0xFFDF);
    EXPECT_EQ(pack_rgb555(255, 255, 255, 1), 0xFFFF);
    EXPECT_EQ(pack_rgb555(0x80, 0x40, 0x20, 0), 0x8204);
}

TEST_F(HwDisplayTest, CursorImageCodesColoursAndCentre) {
    uint8_t icon[32 * 32];
    // Values 0 to 4 cover both colour indices passed below and three values that match neither.
    for (int i = 0; i < 32 * 32; i++) icon[i] = static_cast<uint8_t>(i % 5);
    uint8_t* memory = fake->phys_at(0x3DA4000);
    std::memset(memory, 0xEE, 300);
    hw_cursor_image(icon, 16, 1, 255, 254, 253, 15, 0, 1, 2, 3, 7);
    // Pixels 0..3 are 0, 1, 2, 3: codes 1, 0, 2, 2.
    EXPECT_EQ(memory[0], 1 | 0 << 2 | 2 << 4 | 2 << 6);
    for (int i = 0; i < 256; i++) {
        int code = (memory[i / 4] >> (2 * (i % 4))) & 3;
        int expected = icon[i] == 1 ? 0 : icon[i] == 0 ? 1 : 2;
        ASSERT_EQ(code, expected) << i;
    }
    EXPECT_EQ(memory[64], 0xEE) << "64 bytes for 16x16";
    // The two alphas, 15 and 7, fill the top nibbles and the size 16 the low byte.
    EXPECT_EQ(fake->reg(0x291E), 0xF710);
    // The cursor starts centred: (320 - 16) / 2 = 152 and (240 - 16) / 2 = 112.
    EXPECT_EQ(fake->reg(0x2920), 152);
    EXPECT_EQ(fake->reg(0x2922), 112);
    EXPECT_EQ(fake->reg(0x2924), 255 | 254 << 8);
    EXPECT_EQ(fake->reg(0x2926), 253);
    EXPECT_EQ(fake->reg(0x2928), 1 | 2 << 8);
    EXPECT_EQ(fake->reg(0x292A), 3);
    EXPECT_EQ(pair_at(0x292C), 0x3DA4000u);
    EXPECT_EQ(pair_at(0x2930), 0x3DA4000u);

    hw_cursor_image(icon, 32, 1, 0, 0, 0, 1, 0, 0, 0, 0, 2);
    // 0xEE contains code 3, which the image never uses, so any byte written here must differ from
    // the fill.
    EXPECT_NE(memory[255], 0xEE) << "256 bytes for 32x32";
    EXPECT_EQ(memory[256], 0xEE);
    EXPECT_EQ(fake->reg(0x2920), 144);
    EXPECT_EQ(fake->reg(0x2922), 104);
}

TEST_F(HwDisplayTest, CursorShowMoveAndAlpha) {
    fake->set_reg(0x2880, 0x1000);
    hw_cursor_show(1);
    EXPECT_EQ(fake->reg(0x2880), 0x1200);
    hw_cursor_show(0);
    EXPECT_EQ(fake->reg(0x2880), 0x1000);
    hw_cursor_move(298, 3);
    EXPECT_EQ(fake->reg(0x2920), 298);
    EXPECT_EQ(fake->reg(0x2922), 3);
    // The low byte is the cursor size. Changing the alphas must leave it alone.
    fake->set_reg(0x291E, 0xFF20);
    hw_cursor_alpha(3, 9);
    EXPECT_EQ(fake->reg(0x291E), 0x3920);
}

TEST_F(HwDisplayTest, LogoFadesInTheCorner) {
    hw_logo_show(1);
    hw_logo_stop();
    // A 32-pixel image in the bottom right corner starts at 320 - 32 and 240 - 32.
    EXPECT_EQ(fake->reg(0x2920), 288);
    EXPECT_EQ(fake->reg(0x2922), 208);
    EXPECT_EQ(fake->reg(0x2880) & 0x200, 0x200);
    auto steps = fake->writes_to(0x291E);
    ASSERT_EQ(steps.size(), 17u);  // the image, then 16 fade steps
    EXPECT_EQ(steps[1], 0xFF20u);
    EXPECT_EQ(steps[16], 0x1220u);
}

TEST_F(HwDisplayTest, BlitsSkipZeroUnlessSolidAndStayOnTheScreen) {
    // The rows are 1, 0, 2 and 0, 3, 0. Placed at column 318, the third pixel of each row falls
    // off the screen.
    uint8_t pixels[3 * 2] = {1, 0, 2, 0, 3, 0};
    ImageRect rect{318, 238, 3, 2, 0, pixels};
    uint8_t* screen = hw_rgb_layer.current;
    std::memset(screen, 9, 76800);
    hw_blit_rect8(&rect);
    EXPECT_EQ(screen[238 * 320 + 318], 1);
    EXPECT_EQ(screen[238 * 320 + 319], 9) << "0 skipped";
    EXPECT_EQ(screen[239 * 320 + 318], 0 + 9);
    EXPECT_EQ(screen[239 * 320 + 319], 3);
    EXPECT_EQ(screen[239 * 320 + 0], 9) << "column 320 is dropped, not wrapped";
    rect.solid = 1;
    hw_blit_rect8(&rect);
    EXPECT_EQ(screen[238 * 320 + 319], 0);

    uint16_t wide[2] = {0xF800, 0};
    ImageRect rect16{5, 7, 2, 1, 0, wide};
    hw_blit_rect16(&rect16);
    EXPECT_EQ(hw_rgb_layer.ptr_a[7 * 320 + 5], 0xF800);
    // The skipped pixel still shows the byte fill of 9, read as the 16-bit value 0x0909.
    EXPECT_EQ(hw_rgb_layer.ptr_a[7 * 320 + 6], 9 * 0x101);
}

}  // namespace
