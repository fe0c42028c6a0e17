// A marquee whose header declares a huge picture: a small file that would
// take far more memory than the handheld has if it were decoded. It is
// refused by its header, before its rows or pixels are allocated; this
// program's C allocator remembers the largest request.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/picture.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "handheld/hw_display.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/video.h"
#include "tests/common/largest_malloc.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

constexpr size_t SMALL_REQUEST = 1 << 20;

class PictureMemory : public FrontendTest {
  protected:
    // An RGB picture of one grey, written a row at a time; its path from the
    // start directory.
    std::string blank_png(int w, int h) {
        const std::string name = "marquees/" + std::to_string(w) + "x" + std::to_string(h) + ".png";
        FILE* file = std::fopen((dir + "/" + name).c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const std::vector<uint8_t> row(3 * static_cast<size_t>(w), 0x80);
        for (int y = 0; y < h; y++)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return name;
    }
};

TEST_F(PictureMemory, AMarqueeOfAnotherSizeIsRefusedByItsHeader) {
    const std::string huge = blank_png(4096, 4096);
    const std::string fitting = blank_png(320, 240);
    machine.console = CONSOLE_SMS;
    cart.crc = 0x12345678;
    settings.fullscreen = 0;
    const struct {
        const char* name;
        std::string path;
        bool shown;
    } cases[] = {
        {"4096 x 4096", huge, false},
        {"320 x 240", fitting, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(settings.marquee_path, c.path.c_str());
        screen_restore_layers();
        largest_malloc::largest = 0;
        ::testing::internal::CaptureStdout();
        game_screen_setup();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        const size_t largest = largest_malloc::largest;
        if (c.shown) {
            EXPECT_GE(largest, 320u * 240 * 4) << "the watch sees the reader's pixels";
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_LT(largest, SMALL_REQUEST);
            EXPECT_EQ(printed,
                      " Marquee " + c.path + " is 4096 x 4096, not 320 x 240; not shown\n");
        }
    }

    ImageRect image{};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(png_load_image_of_size((dir + "/" + huge).c_str(), &image, 32, 1, 320, 240), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(image.width, 4096);
    EXPECT_EQ(image.height, 4096);
    EXPECT_EQ(image.pixels, nullptr);
}

} // namespace
