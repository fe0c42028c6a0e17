// The in-game screen: placement and scale of the picture, the marquee with
// its black window, where text goes, the messages and the frame-rate text.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/osd.h"
#include "frontend/run_state.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"
#include "handheld/hw_timer.h"
#include "host/host.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/state.h"
#include "machine/video.h"
#include "tests/frontend/frontend_fixture.h"
#include "tests/frontend/screen_text.h"

namespace {

// The TALL variants are the same consoles with a taller picture. The set-up tells them apart by
// the cartridge's CRC alone, which use() supplies.
enum Game { SMS, SMS_TALL, GG, GG_TALL };

struct ScreenSetup {
    Game game;
    int orig, expand, full;
    int gw;  // frame_bitmap.gg_window as main sets it: orig on a Game Gear
};

class Screen : public FrontendTest {
protected:
    // Puts one case's console, cartridge and settings in place, and must run before
    // game_screen_setup or present_frame. It leaves settings.marquee_path alone, so a test may
    // choose a marquee once for many cases.
    void use(const ScreenSetup& s) {
        machine.console = s.game == GG || s.game == GG_TALL ? CONSOLE_GG : CONSOLE_SMS;
        cart.crc = s.game == GG_TALL ? tall_gg_crc : s.game == SMS_TALL ? tall_screen_crcs[3] : 0x12345678;
        settings.gg_size_orig = s.orig;
        settings.gg_expand = s.expand;
        settings.fullscreen = s.full;
        // A fresh FrameBitmap keeps the offsets of the case before from passing into this one. It
        // also loses the pixel pointer, so the two lines below must follow the reset.
        frame_bitmap = FrameBitmap{};
        frame_bitmap.gg_window = s.gw;
        frame_bitmap.pixels = hw_rgb_layer.current;
    }
    // The scale registers as hw_rgb_scale sets them on the LCD at 8 bpp.
    static void expect_scale(int w, int h) {
        // Both factors are integer divisions. A picture 256 wide gives 1024 * 256 / 320 = 819 and
        // one 320 wide gives 1024. Vertically 192 lines give 320 * 192 / 240 = 256, and the value
        // is split over two registers, low half first.
        EXPECT_EQ(host_register(0x2906), 1024 * w / 320);
        const uint32_t vertical = host_register(0x2908) | uint32_t(host_register(0x290A)) << 16;
        EXPECT_EQ(vertical, static_cast<uint32_t>(320 * h / 240));
    }
    // A 320 x 240 PNG of one colour, or of the given size; its path from the
    // start directory.
    std::string marquee_file(uint8_t r, uint8_t g, uint8_t b, int w = 320, int h = 240) {
        // The name holds only the size, so a second call with the same size replaces the earlier
        // file, whatever its colour.
        const std::string name = "marquees/" + std::to_string(w) + "x" + std::to_string(h) + ".png";
        const std::string path = dir + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // One row of three bytes a pixel serves for every line, because the picture has a single
        // colour.
        std::vector<uint8_t> row(3 * w);
        for (int x = 0; x < w; x++) {
            row[3 * x] = r;
            row[3 * x + 1] = g;
            row[3 * x + 2] = b;
        }
        for (int y = 0; y < h; y++) png_write_row(png, row.data());
        png_write_end(png, nullptr);
        // libpng writes through the open file until png_write_end returns, so the file is closed
        // last. Only then is the picture complete for the loader.
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return name;
    }
};

struct PlacementCase {
    const char* name;
    ScreenSetup setup;
    int x, y, w, h;  // offsets and the scaled size
};

// At 1:1 a 256 x 192 picture is centred: (320 - 256) / 2 = 32 and (240 - 192) / 2 = 24. The 160 x
// 144 Game Gear window starts 24 lines down in its picture, so its y offset is (240 - 144) / 2 -
// 24 = 24. Expanded, a 240 x 180 area fills the LCD: x is (240 - 160) / 2 = 40 and y is (180 -
// 144) / 2 - 24 = -6. Negative offsets are therefore expected values.
const PlacementCase placement_cases[] = {
    {"1:1", {SMS, 1, 0, 0, 0}, 32, 24, 320, 240},
    {"1:1 tall", {SMS_TALL, 1, 0, 0, 0}, 32, 8, 320, 240},
    {"1:1 Game Gear window", {GG, 1, 0, 0, 1}, 80, 24, 320, 240},
    {"1:1 Game Gear whole picture", {GG, 0, 0, 0, 0}, 32, 24, 320, 240},
    {"1:1 Game Gear whole picture, expand", {GG, 0, 1, 0, 0}, 32, 24, 320, 240},
    {"1:1 tall Game Gear window", {GG_TALL, 1, 0, 0, 1}, 80, 16, 320, 240},
    {"1:1 Game Gear expanded", {GG, 1, 1, 0, 1}, 40, -6, 240, 180},
    {"1:1 tall Game Gear expanded", {GG_TALL, 1, 1, 0, 1}, 40, -14, 240, 180},
    {"1:1 expand on a Master System", {SMS, 1, 1, 0, 0}, 32, 24, 320, 240},
    {"full", {SMS, 1, 0, 1, 0}, 0, 0, 256, 192},
    {"full tall", {SMS_TALL, 1, 0, 1, 0}, 0, 0, 256, 225},
    {"full Game Gear window", {GG, 1, 0, 1, 1}, 16, -24, 192, 144},
    {"full Game Gear whole picture", {GG, 0, 0, 1, 0}, 0, 0, 256, 192},
    {"full tall Game Gear window", {GG_TALL, 1, 0, 1, 1}, 16, -24, 192, 161},
    {"full tall Game Gear, window off", {GG_TALL, 1, 0, 1, 0}, 0, 0, 256, 192},
    {"full tall Game Gear whole picture", {GG_TALL, 0, 0, 1, 0}, 0, 0, 256, 209},
    {"a screen mode of 2 is 1:1", {SMS, 1, 0, 2, 0}, 32, 24, 320, 240},
};

TEST_F(Screen, PlacementAndScaleForEachMode) {
    for (const PlacementCase& c : placement_cases) {
        SCOPED_TRACE(c.name);
        use(c.setup);
        game_screen_setup();
        EXPECT_EQ(frame_bitmap.x_offset, c.x);
        EXPECT_EQ(frame_bitmap.y_offset, c.y);
        expect_scale(c.w, c.h);
    }
}

struct MarqueeCase {
    const char* name;
    ScreenSetup setup;
    int x0, x1, y0, y1;  // the black window, inclusive
};

// Expanded cases are in LCD pixels after the 4/3 enlargement. The Game Gear's 144 lines become
// 192, from 18 * 4 / 3 = 24 to 215, and its 160 columns become 213, from 54 to 266. The expand
// setting changes nothing on a Master System or with the whole picture shown, as two of the cases
// check.
const MarqueeCase marquee_cases[] = {
    {"tall Game Gear expanded", {GG_TALL, 1, 1, 0, 1}, 54, 266, 13, 227},
    {"tall Game Gear window", {GG_TALL, 1, 0, 0, 1}, 80, 239, 39, 200},
    {"tall Game Gear whole picture", {GG_TALL, 0, 0, 0, 0}, 32, 287, 15, 224},
    {"Game Gear expanded", {GG, 1, 1, 0, 1}, 54, 266, 24, 215},
    {"Game Gear window", {GG, 1, 0, 0, 1}, 80, 239, 48, 191},
    {"Game Gear whole picture", {GG, 0, 1, 0, 0}, 32, 287, 24, 215},
    {"tall", {SMS_TALL, 1, 0, 0, 0}, 32, 287, 8, 231},
    {"Master System", {SMS, 1, 1, 0, 0}, 32, 287, 24, 215},
};

TEST_F(Screen, MarqueeIsBlackWhereTheGameShows) {
    std::strcpy(settings.marquee_path, marquee_file(200, 40, 40).c_str());
    const uint32_t black = rgb_to_yuv(0, 0, 0), red = rgb_to_yuv(200, 40, 40);
    for (const MarqueeCase& c : marquee_cases) {
        SCOPED_TRACE(c.name);
        use(c.setup);
        // The pointer has to be taken before the set-up, which fills this buffer and then flips:
        // afterwards ptr_b names the other one.
        const uint32_t* picture = hw_yuv_layers[0].ptr_b;  // the back buffer the set-up fills
        game_screen_setup();
        EXPECT_NE(hw_yuv_layers[0].ptr_b, picture) << "the marquee buffer is shown";
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) {
                // The RGB layer is keyed on black, so black pixels of the game let the marquee
                // layer show. Only a black window there keeps them black, and a window one pixel
                // too small would leak marquee colour at the edge.
                const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                // Stops at the first wrong pixel, as a shifted window would otherwise report
                // thousands of them.
                ASSERT_EQ(picture[y * 320 + x], inside ? black : red) << x << "," << y;
            }
        EXPECT_EQ(host_register(0x2880) & 1, 1) << "YUV region A1 on";
        EXPECT_EQ(host_register(0x28DC) & 3, 1) << "RGB region 1 keyed on black";
    }
}

TEST_F(Screen, NoMarqueeUnlessAWhole320x240PictureLoads) {
    // The PNG files are written while this table is built, so they exist before the first case
    // runs. The last case has a picture of the right size, which leaves full screen as the only
    // reason to refuse it.
    struct {
        const char* name;
        std::string path;
        int full;
    } cases[] = {
        {"none chosen", MARQUEE_NONE, 0},
        {"missing file", "marquees/missing.png", 0},
        {"other size", marquee_file(1, 2, 3, 200, 100), 0},
        {"full screen", marquee_file(1, 2, 3), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with the layers off, so that the register checks below speak for this
        // case's set-up.
        screen_restore_layers();
        use({SMS, 1, 0, c.full, 0});
        std::strcpy(settings.marquee_path, c.path.c_str());
        uint32_t* back = hw_yuv_layers[0].ptr_b;
        // A marker in the back buffer. If it survives and ptr_b has not moved, the set-up neither
        // drew a marquee nor flipped the layer.
        back[0] = 0x1234;
        game_screen_setup();
        EXPECT_EQ(hw_yuv_layers[0].ptr_b, back);
        EXPECT_EQ(back[0], 0x1234u);
        EXPECT_EQ(host_register(0x2880) & 1, 0) << "YUV layer stays off";
        EXPECT_EQ(host_register(0x28DC) & 3, 0) << "RGB region 1 stays opaque";
    }
}

TEST_F(Screen, RestoreLayersTurnsMarqueeAndCursorOff) {
    std::strcpy(settings.marquee_path, marquee_file(9, 9, 9).c_str());
    use({SMS, 1, 0, 0, 0});
    // Switches on the region and key bits that the marquee test finds set, so finding them clear
    // below is the work of screen_restore_layers.
    game_screen_setup();
    screen_restore_layers();
    EXPECT_EQ(host_register(0x2880) & 1, 0);
    EXPECT_EQ(host_register(0x2880) & 0x200, 0) << "cursor hidden";
    EXPECT_EQ(host_register(0x28DC) & 3, 0);
}

struct TextCase {
    const char* name;
    ScreenSetup setup;
    int x, y;
};

// With a window, text starts at the window's corner and not at the picture's: an offset of 24 plus
// the 24 hidden lines gives 48, and -6 plus 24 gives 18 when expanded. The test never calls
// game_screen_setup, so the position must follow from the console, CRC, settings and gg_window,
// not from the offsets.
const TextCase text_cases[] = {
    {"full Game Gear window", {GG, 1, 0, 1, 1}, 16, 0},
    {"full", {SMS, 1, 0, 1, 0}, 0, 0},
    {"tall Game Gear expanded", {GG_TALL, 1, 1, 0, 1}, 40, 10},
    {"tall Game Gear expanded, window off", {GG_TALL, 1, 1, 0, 0}, 32, 24},
    {"tall Game Gear window", {GG_TALL, 1, 0, 0, 1}, 80, 40},
    {"tall Game Gear whole picture", {GG_TALL, 0, 0, 0, 0}, 32, 16},
    {"Game Gear expanded", {GG, 1, 1, 0, 1}, 40, 18},
    {"Game Gear expand, window off", {GG, 0, 1, 0, 0}, 32, 24},
    {"tall", {SMS_TALL, 1, 0, 0, 0}, 32, 8},
    {"tall with a window", {SMS_TALL, 1, 0, 0, 1}, 80, 48},
    {"Game Gear window", {GG, 1, 0, 0, 1}, 80, 48},
    {"Master System", {SMS, 1, 0, 0, 0}, 32, 24},
};

TEST_F(Screen, TextPositionForEachMode) {
    for (const TextCase& c : text_cases) {
        SCOPED_TRACE(c.name);
        use(c.setup);
        // Zero is neither the text value 255 nor its background 254, so after clearing only text
        // drawn by this frame can match.
        std::memset(hw_rgb_layer.current, 0, 320 * 240);
        // present_frame flips the buffers, so the one it draws on has to be remembered beforehand.
        const uint8_t* drawn = hw_rgb_layer.current;
        // Text and frame count are set directly, without a message code, so the message is drawn
        // in the very next frame.
        std::strcpy(osd_message.text, "Hi!");
        osd_message.frames_left = 5;
        present_frame();
        EXPECT_TRUE(text_in_buffer(drawn, c.x, c.y, "Hi!"));
        EXPECT_EQ(frame_bitmap.pixels, hw_rgb_layer.current) << "the renderer follows the flip";
        EXPECT_NE(frame_bitmap.pixels, drawn);
    }
}

struct MessageCase {
    int code, slot;
    const char* text;
    int frames;
};

const MessageCase message_cases[] = {
    {1, 9, "Save slot changed to 9", 20},     {2, 0, "State saved to slot 0", 100},
    {3, 4, "FAILED to save to slot 4!", 100}, {4, 7, "State loaded from slot 7", 100},
    {5, 2, "FAILED to load from slot 2!", 100}, {6, 3, "Using SMS-GG Compatibility mode", 100},
    {7, 0, "FAILED to save the battery RAM!", 100},
};

TEST_F(Screen, MessagesShowTheirTextForTheirFrames) {
    use({SMS, 1, 0, 0, 0});
    for (const MessageCase& c : message_cases) {
        SCOPED_TRACE(c.text);
        save_slot = c.slot;
        osd_message_set(c.code);
        int shown = 0;
        // 150 frames outlast the longest message by 49, so one that stays too long is caught too.
        for (int frame = 0; frame < 150; frame++) {
            std::memset(hw_rgb_layer.current, 0, 320 * 240);
            const uint8_t* drawn = hw_rgb_layer.current;
            present_frame();
            if (text_in_buffer(drawn, 32, 24, c.text)) {
                // Frame 0 only picks the code up and draws nothing of it. A 20-frame message then
                // matches in frames 1 to 20, and since shown must be frame - 1 at every match, a
                // gap would fail as well.
                EXPECT_EQ(shown, frame - 1) << "shown from the frame after the one that picked it up";
                shown++;
            }
        }
        EXPECT_EQ(shown, c.frames);
        EXPECT_EQ(osd_message.code, 0);
    }
}

TEST_F(Screen, MessageWaitsForTheOneShowing) {
    use({SMS, 1, 0, 0, 0});
    osd_message_set(OSD_STATE_SAVED);
    present_frame();  // picks code 2 up
    // The message starts with 100 frames. These ten leave 90, which the loop below uses up
    // exactly.
    for (int i = 0; i < 10; i++) present_frame();
    // The text on show still says slot 0 after this change, so a message's text is made when its
    // code is picked up and is not refreshed later.
    save_slot = 5;
    osd_message_set(OSD_SLOT_CHANGED);
    for (int i = 0; i < 90; i++) {
        EXPECT_STREQ(osd_message.text, "State saved to slot 0");
        present_frame();
    }
    EXPECT_EQ(osd_message.frames_left, 0);
    present_frame();
    EXPECT_STREQ(osd_message.text, "Save slot changed to 5");
    EXPECT_EQ(osd_message.frames_left, 20);
}

TEST_F(Screen, FrameRateCountsDrawnFramesOverOneSecond) {
    use({SMS, 1, 0, 0, 0});
    fps_display_on = 1;
    fps_frame_count = 37;  // counted while text was last up
    fps_last_time = 0;
    host_clock_advance(2000ull * 1000000);  // a window long since over
    present_frame();
    // The frame that closes a window reports the count before adding itself: 37, not 38. It
    // becomes the first frame of the next window, so with the 59 that follow the next report is
    // 60.
    EXPECT_EQ(fps_value, 37);
    EXPECT_STREQ(fps_text, "37 FPS");
    for (int i = 0; i < 59; i++) present_frame();
    EXPECT_EQ(fps_value, 37) << "the window is still open";
    host_clock_advance(1000ull * 1000000);
    const uint8_t* drawn = hw_rgb_layer.current;
    present_frame();
    EXPECT_EQ(fps_value, 60);
    EXPECT_TRUE(text_in_buffer(drawn, 32, 24, "60 FPS"));
}

// In full screen the frame-rate text starts at x 0: the first digit's left
// column reaches the LCD's first column whatever the scale.
TEST_F(Screen, FullScreenFrameRateTextKeepsItsFirstColumn) {
    const struct {
        const char* name;
        ScreenSetup setup;
    } cases[] = {
        {"full", {SMS, 1, 0, 1, 0}},
        {"full tall", {SMS_TALL, 1, 0, 1, 0}},
        {"full Game Gear whole picture", {GG, 0, 0, 1, 0}},
        {"full tall Game Gear whole picture", {GG_TALL, 0, 0, 1, 0}},
    };
    // Each character takes ten bytes, one a row, with the leftmost of its six columns in bit 5.
    // The loop below counts the rows in which the 5 has that column set.
    const uint8_t* five = hw_font_6x10 + 10 * '5';
    int left_column_rows = 0;
    for (int row = 0; row < 10; row++) left_column_rows += five[row] >> 5 & 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.setup);
        game_screen_setup();
        std::memset(hw_rgb_layer.current, 0, 320 * 240);
        const uint8_t* drawn = hw_rgb_layer.current;
        fps_display_on = 1;
        fps_value = 59;
        // Starting the window now keeps it open during the next frame, which would otherwise
        // replace the 59 with a fresh count.
        fps_last_time = hw_ticks_ms();
        present_frame();
        fps_display_on = 0;
        ASSERT_TRUE(text_in_buffer(drawn, 0, 0, "59 FPS"));
        const std::vector<uint32_t> lcd = host_lcd();
        int white = 0;
        // Twenty rows are enough for the glyph's ten at every scale used here: 192 lines on 240
        // stretch them to about 12.5. Stretching can repeat rows, so the count may exceed the
        // font's but must not fall below it.
        for (int y = 0; y < 20; y++) white += lcd[y * 320] == 0xFFFFFF;
        EXPECT_GE(white, left_column_rows) << "the 5's left column on the LCD's column 0";
    }
}

}  // namespace
