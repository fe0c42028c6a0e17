// The hardware layer's own functions on the virtual handheld: what hw_init,
// the display calls, the sound thread and the buttons make of it. One
// hw_init for the whole process, as in the program.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

#include "handheld/hw.h"
#include "host/host.h"

namespace {

// Runs the hardware layer against the virtual handheld and checks the outcome from the host's
// side: LCD pixels, registers, mixer, clock and sound counters. The environment resets the host
// and selects its platform table before hw_init, so that the set-up already goes through that
// table. The tests share this one set-up and whatever state it is in. The start-up test therefore
// stands first, before the others draw, and the picture test switches its layers off again at the
// end.
class HandheldOnHost : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("TOLVERN_HOST", "headless", 1);
        unsetenv("TOLVERN_HOST_INPUT");
        unsetenv("TOLVERN_HOST_TIMEOUT_MS");
        host_reset();
        hw_platform_select(host_platform());
        ASSERT_EQ(hw_init(1000, 8, 44100, 16, 1, 60, 1), 0);
    }
};
// Registered while statics are initialised, so it is in place before the tests run; googletest
// owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const handheld_on_host =
    ::testing::AddGlobalTestEnvironment(new HandheldOnHost);

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;

uint32_t lcd_at(const std::vector<uint32_t>& lcd, int x, int y) { return lcd[y * 320 + x]; }

TEST(HandheldOnHost, StartUpLeavesABlackScreenAndTheDevicesSetUp) {
    const std::vector<uint32_t> lcd = host_lcd();
    EXPECT_EQ(std::count(lcd.begin(), lcd.end(), 0u), 320 * 240);
    // A timer of 7372800 counts a second makes 7372.8 a millisecond, cut to a whole number.
    EXPECT_EQ(hw_timer_unit, 7372);
    EXPECT_EQ(host_register(0x290C), 320);
    EXPECT_EQ(host_register(0x28DA), 0x2AB);
    EXPECT_EQ(host_mixer_pcm(), 0x5050);
    EXPECT_EQ(host_register(0x2920), 152) << "the arrow cursor, centred";
}

// A picture that names its quadrants: red left, green right, a black hole in
// the middle (the colour key), 256 x 192 in the back buffer's top-left corner.
void draw_game_picture() {
    uint8_t* buffer = hw_rgb_layer.current;
    // Clearing the full buffer leaves key black outside 256 x 192, so a picture left unscaled
    // would show the marquee at 319, 239 instead of green.
    std::memset(buffer, 0, 320 * 240);
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 256; x++) buffer[y * 320 + x] = x < 128 ? 1 : 2;
    // Columns 96-159 of rows 72-119; scaled by 1.25, the hole covers 120-199 by 90-149 on the LCD.
    for (int y = 72; y < 120; y++) std::memset(buffer + y * 320 + 96, 0, 64);
}

// A file that cannot be read gives an empty vector, which never equals a full LCD.
std::vector<uint32_t> read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> pixels(320 * 240);
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    // The alpha byte goes, since the LCD words it is compared with hold only the colour.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

TEST(HandheldOnHost, GameFullScreenOverTheMarqueeWithTheBatteryIcon) {
    hw_palette_set(255, 0, 0, 1);
    hw_palette_set(0, 255, 0, 2);
    hw_palette_upload();
    draw_game_picture();

    // The marquee: white above, blue below, shown where the game is black.
    hw_rgb_color_key(0, 0, 0);
    hw_rgb_regions(16, -1, -1, -1, 319, 239);
    hw_yuv_regions(0, -1, -1, -1, 319, 239);
    hw_yuv_scale(0, 320, 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            hw_yuv_layers[0].ptr_b[y * 320 + x] = y < 120 ? rgb_to_yuv(255, 255, 255) : rgb_to_yuv(0, 0, 255);
    hw_yuv_flip(0);
    hw_rgb_scale(256, 192);

    // The battery icon: value 1 white at full alpha, value 0 black at alpha 0.
    uint8_t icon[256] = {};
    // Moved to 298, 3 this block covers 298-311 by 8-13, so 303, 10 is white while 313, 5 falls on
    // a transparent value 0.
    for (int y = 5; y <= 10; y++)
        for (int x = 0; x <= 13; x++) icon[y * 16 + x] = 1;
    hw_cursor_image(icon, 16, 1, 255, 255, 255, 15, 0, 0, 0, 0, 0);
    hw_cursor_move(298, 3);
    hw_cursor_show(1);
    // The flip comes last because the LCD is composed only then, from the layers, scale and cursor
    // set before it.
    hw_flip(0);

    const std::vector<uint32_t> lcd = host_lcd();
    struct Point {
        int x, y;
        uint32_t colour;
    };
    // At a scale of 1.25, x 150 comes from column 120 (red) and x 170 from column 136 (green), on
    // either side of the edge at 128.
    const Point points[] = {
        {0, 0, RED},        {150, 30, RED},     {170, 30, GREEN},   {319, 239, GREEN},  // full screen
        {137, 100, WHITE},  {175, 137, BLUE},                                             // through the key
        {303, 10, WHITE},   {313, 5, GREEN},                                              // the icon
    };
    for (const Point& p : points) EXPECT_EQ(lcd_at(lcd, p.x, p.y), p.colour) << p.x << "," << p.y;

    const std::string path = ::testing::TempDir() + "handheld_game.png";
    ASSERT_TRUE(host_snapshot(path));
    EXPECT_EQ(read_png(path), lcd);

    // The next tests use the same set-up, so the marquee and the cursor do not stay on.
    hw_rgb_regions(17, -1, -1, -1, 319, 239);
    hw_yuv_regions(-1, -1, -1, -1, 319, 239);
    hw_cursor_show(0);
}

TEST(HandheldOnHost, SoundThreadPacesTheGameLoopFrameByFrame) {
    hw_sound_open(44100, 16, 1, 60);
    // 44100 / 60 is 735 samples a frame, at four bytes for a 16-bit stereo pair.
    EXPECT_EQ(hw_sound_buffer.frame_bytes, 2940);
    hw_sound_pause(0);
    // The game loop: one frame emulated for every slot played, buttons read
    // once a frame.
    std::vector<uint64_t> clock_at_poll;
    int rd = 0;
    while (clock_at_poll.size() < 40) {
        for (int n = 10;;) {
            const int pos = sound_ring_pos.load();
            // The slot before the ring position, wrapping from 0 to 7, is the one to catch up
            // with. With pos 3 and rd 0, wr is 2 and two frames run, for slots 1 and 2.
            const int wr = pos == 0 ? 7 : pos - 1;
            if (wr == rd) break;
            rd = (rd + 1) % 8;
            hw_read_buttons();
            clock_at_poll.push_back(host_clock_ns());
            if (rd == wr) break;
            // The position is read again on each pass and can move on meanwhile; after ten frames
            // in a row the loop gives up the backlog and jumps to the newest slot.
            if (--n == 0) {
                rd = wr;
                break;
            }
        }
    }
    hw_sound_pause(1);
    hw_delay_ms(120);
    // The first polls come in a burst, so only later gaps are measured; one nanosecond of
    // tolerance covers 16666666.67 falling on a whole-number clock.
    for (size_t i = 20; i < clock_at_poll.size(); i++)
        EXPECT_NEAR(static_cast<double>(clock_at_poll[i] - clock_at_poll[i - 1]), 1e9 / 60, 1.0) << i;
    EXPECT_GE(host_dsp_state().syncs, 30u) << "one slot played for every frame after the first burst";
}

TEST(HandheldOnHost, ButtonsTimerBatteryAndVolume) {
    host_buttons_hold(HW_BUTTON_UP_LEFT);
    EXPECT_EQ(hw_read_buttons(), HW_BUTTON_UP | HW_BUTTON_LEFT) << "a lone diagonal reads as its two directions";
    host_buttons_hold(HW_BUTTON_START | HW_BUTTON_STICK | HW_BUTTON_VOLUME_UP);
    EXPECT_EQ(hw_read_buttons(), HW_BUTTON_START | HW_BUTTON_STICK | HW_BUTTON_VOLUME_UP);
    host_buttons_hold(0);

    const uint64_t start = host_clock_ns();
    const uint32_t ticks = hw_ticks_ms();
    hw_delay_ms(250);
    // Because the unit is cut to 7372, 250 ms may end about 27 microseconds early, at 249972873
    // ns.
    EXPECT_GE(host_clock_ns() - start, 250u * 7372 * 1000000000ull / 7372800);
    EXPECT_LT(host_clock_ns() - start, 250000000u + 5000u);
    EXPECT_EQ(hw_ticks_ms() - ticks, 250u);

    host_battery(700);
    EXPECT_EQ(hw_battery_read(), 700);
    hw_set_volume(100, 100);
    EXPECT_EQ(host_mixer_pcm(), 0x5050);
    // The left volume is in the low byte and the right in the high one: 100 gave 0x50 (80) above,
    // and 132 stops at 0x64 (100).
    hw_set_volume(0, 132);
    EXPECT_EQ(host_mixer_pcm(), 0x0064) << "right silent, left at most 100";
}

}  // namespace
