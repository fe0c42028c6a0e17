// Pictures from files: PNG in its colour types, BMP, and the 16-bit blits.
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/picture.h"
#include "handheld/hw_palette.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

// Builds small PNG and BMP files from known pixels, loads them at several depths and compares the
// converted pixels with the packing functions' results. The PNG files are written through libpng,
// while the BMP files are assembled byte by byte so that single header fields can be damaged.
// Failed loads are checked for their message and, in several tests, for leaving the image record
// as it was. The last tests draw from 16-bit sheets in memory and read the screen layer back.
// Pixel blocks that a loader hands out are freed by the tests.
struct Pixel {
    uint8_t r, g, b, a;
};

// A 3 x 2 picture: red, green, blue / white, black, a grey with alpha 0.
const Pixel picture_pixels[6] = {{255, 0, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},
                                 {255, 255, 255, 255}, {0, 0, 0, 255}, {90, 90, 90, 0}};

// The defaults describe the 3 x 2 picture in 8-bit RGB. Tests override leading members by
// position, as in {PNG_COLOR_TYPE_RGB, 16}, so the order of the members matters.
struct PngLayout {
    int colour_type = PNG_COLOR_TYPE_RGB;
    int bit_depth = 8;
    int interlace = PNG_INTERLACE_NONE;
    int width = 3, height = 2;
};

class Pictures : public FrontendTest {
protected:
    // Writes the six picture pixels in the given layout and returns the file's path. A larger size
    // repeats them, and a name used again replaces the earlier file.
    std::string write_png(const char* name, const PngLayout& layout) {
        const std::string path = dir + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.colour_type, layout.interlace,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        const bool palette = layout.colour_type == PNG_COLOR_TYPE_PALETTE;
        // libpng writes the palette together with the header, so it has to be set before
        // png_write_info. Entry i is the colour of picture pixel i, without its alpha.
        if (palette) {
            png_color colours[6];
            for (int i = 0; i < 6; i++) colours[i] = {picture_pixels[i].r, picture_pixels[i].g, picture_pixels[i].b};
            png_set_PLTE(png, info, colours, 6);
        }
        png_write_info(png, info);
        // Only palette, RGB and RGBA are laid out here; another colour type would get three
        // channels and rows of the wrong length.
        const int channels = palette ? 1 : layout.colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
        const int bytes = layout.bit_depth / 8;
        std::vector<std::vector<uint8_t>> rows(layout.height, std::vector<uint8_t>(layout.width * channels * bytes));
        for (int y = 0; y < layout.height; y++)
            for (int x = 0; x < layout.width; x++) {
                // Columns repeat every 3 and rows every 2, so a larger picture still uses only the
                // six pixels: x = 4, y = 3 gives (9 + 1) % 6 = 4.
                const int i = (y * 3 + x % 3) % 6;
                const Pixel& p = picture_pixels[i];
                // For a palette picture the first value is the index; with one channel the other
                // three are never copied.
                const uint8_t values[4] = {palette ? uint8_t(i) : p.r, p.g, p.b, p.a};
                // A 16-bit channel holds the same byte twice, 90 becoming 0x5A5A. Byte order then
                // makes no difference, and cutting the channel back to 8 bits gives 90 again.
                for (int c = 0; c < channels; c++)
                    for (int k = 0; k < bytes; k++) rows[y][(x * channels + c) * bytes + k] = values[c];
            }
        std::vector<png_bytep> pointers;
        for (auto& row : rows) pointers.push_back(row.data());
        // png_write_image goes through all the passes of an interlaced file itself, so the rows
        // are complete ones in either case.
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // The data may sit in the stream's buffer until it is closed, so the path is returned only
        // after this.
        std::fclose(file);
        return path;
    }
    // Loads with the loader's messages captured.
    int load(const std::string& path, ImageRect* image, int depth, std::string* printed = nullptr) {
        ::testing::internal::CaptureStdout();
        // Only this call's output is captured. The text is dropped when the caller passes no
        // string for it.
        const int result = png_load_image(path.c_str(), image, depth, 1);
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        return result;
    }
};

// What a 32-bit load should hold: 0 for a pixel with alpha 0, the packed YUV value for any other.
uint32_t yuv(const Pixel& p) { return p.a == 0 ? 0 : rgb_to_yuv(p.r, p.g, p.b); }

TEST_F(Pictures, PngColourTypesAtEachDepth) {
    struct {
        const char* name;
        PngLayout layout;
        bool alpha_counts;
    } cases[] = {
        {"RGB", {}, false},
        {"RGBA", {PNG_COLOR_TYPE_RGB_ALPHA}, true},
        {"RGB interlaced", {PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7}, false},
        {"RGBA interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7}, true},
        {"RGB of 16-bit channels", {PNG_COLOR_TYPE_RGB, 16}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_png("picture.png", c.layout);
        // Depth 32 is read back as 32-bit YUV values, depths 16 and 15 as 16-bit words packed 565
        // and 555.
        for (int depth : {32, 16, 15}) {
            SCOPED_TRACE(depth);
            ImageRect image{};
            ASSERT_EQ(load(path, &image, depth), 0);
            EXPECT_EQ(image.width, 3);
            EXPECT_EQ(image.height, 2);
            EXPECT_EQ(image.solid, 1);
            for (int i = 0; i < 6; i++) {
                Pixel p = picture_pixels[i];
                // An RGB file carries no alpha, so the sixth pixel is expected as grey 90; from an
                // RGBA file its alpha of 0 makes it 0.
                if (!c.alpha_counts) p.a = 255;
                if (depth == 32) EXPECT_EQ(static_cast<uint32_t*>(image.pixels)[i], yuv(p)) << i;
                else if (depth == 16) EXPECT_EQ(static_cast<uint16_t*>(image.pixels)[i], p.a ? pack_rgb565(p.r, p.g, p.b) : 0);
                else EXPECT_EQ(static_cast<uint16_t*>(image.pixels)[i], p.a ? pack_rgb555(p.r, p.g, p.b, 0) : 0);
            }
            // The block belongs to the caller, and each pass of the loop loads a new one.
            std::free(image.pixels);
        }
    }
}

// The same palette file is loaded twice: at 16 bits each index becomes its colour, while at 32
// bits the load still reports success.
TEST_F(Pictures, PalettePngIsExpandedAt16BitsOnly) {
    const std::string path = write_png("palette.png", {PNG_COLOR_TYPE_PALETTE});
    ImageRect image{};
    ASSERT_EQ(load(path, &image, 16), 0);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(static_cast<uint16_t*>(image.pixels)[i],
                  pack_rgb565(picture_pixels[i].r, picture_pixels[i].g, picture_pixels[i].b));
    std::free(image.pixels);
    ASSERT_EQ(load(path, &image, 32), 0);
    for (int i = 0; i < 6; i++) EXPECT_EQ(static_cast<uint32_t*>(image.pixels)[i], 0u) << "not converted: zeros";
    std::free(image.pixels);
}

TEST_F(Pictures, DepthEightReadsTheSizeOnly) {
    ImageRect image{};
    image.pixels = &image;  // a marker the loader must leave alone
    ASSERT_EQ(load(write_png("rgb.png", {}), &image, 8), 0);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.pixels, &image);
}

TEST_F(Pictures, PngFailuresSayWhyAndLeaveTheRecord) {
    // At 64 x 64 there is enough compressed data for a cut at half the length to fall behind the
    // header, inside the pixels.
    const std::string good = write_png("good.png", {PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 64, 64});
    const std::vector<uint8_t> bytes = read_file(good);
    // 20 bytes are the 8-byte signature, the length and type of the first chunk (8 more) and the
    // width, so the header chunk breaks off before the height.
    std::vector<uint8_t> header_cut(bytes.begin(), bytes.begin() + 20);
    std::vector<uint8_t> data_cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    struct {
        const char* name;
        std::string path;
        std::string message;  // "%s" stands for the path
    } cases[] = {
        {"missing", dir + "/missing.png", " File %s could not be opened for reading\n"},
        {"not a PNG", write_file(dir + "/text.png", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}),
         " File %s is not recognized as a PNG file\n"},
        {"shorter than a signature", write_file(dir + "/short.png", {0x89, 'P', 'N'}),
         " File %s is not recognized as a PNG file\n"},
        {"cut in the header", write_file(dir + "/header.png", header_cut), " Error during init_io\n"},
        {"cut in the pixels", write_file(dir + "/pixels.png", data_cut), "[read_png_file] Error during read_image\n"},
        {"too wide", write_png("wide.png", {PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 5000, 1}),
         " Error during init_io\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sevens are markers: a failed load must not write even the size it may already have
        // read. There are no pixels to free afterwards.
        ImageRect image{7, 7, 7, 7, 7, nullptr};
        std::string printed;
        ::testing::internal::CaptureStderr();  // libpng's own words
        EXPECT_EQ(load(c.path, &image, 32, &printed), 1);
        ::testing::internal::GetCapturedStderr();
        std::string message = c.message;
        // Messages that do not mention the path have no "%s" and are compared as they stand.
        const size_t at = message.find("%s");
        if (at != std::string::npos) message.replace(at, 2, c.path);
        EXPECT_EQ(printed, message);
        EXPECT_EQ(image.width, 7);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// An uncompressed BMP, bottom-up rows padded to 4 bytes, with an information
// header of `info_size` bytes (40, or the later forms' 108 and 124).
std::vector<uint8_t> bmp_file(int width, int height, int bits, const std::vector<uint8_t>& rows_top_down,
                              const std::vector<uint8_t>& palette = {}, uint32_t info_size = 40) {
    // Rows are rounded up to whole 32-bit units: 3 pixels of 8 bits make (24 + 31) / 32 * 4 = 4
    // bytes, one of them padding.
    const int stride = (width * bits + 31) / 32 * 4;
    // The file header takes 14 bytes and the information header follows it, so the palette starts
    // at 54, 122 or 138 for sizes 40, 108 and 124.
    const uint32_t palette_offset = 14 + info_size;
    const uint32_t data_offset = palette_offset + static_cast<uint32_t>(palette.size());
    // Everything starts as zero, which covers the row padding and the fields not set below; a
    // compression field of 0 means uncompressed.
    std::vector<uint8_t> file(data_offset + stride * height, 0);
    // BMP numbers are little-endian; writing byte by byte gives that order on any host.
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, data_offset);
    put32(14, info_size);
    put32(18, width);
    // A positive height is what marks the rows as stored bottom-up.
    put32(22, height);
    file[26] = 1;
    file[28] = static_cast<uint8_t>(bits);
    put32(34, stride * height);
    // The number of palette entries at 4 bytes each: 12 bytes give 3, no palette gives 0.
    put32(46, static_cast<uint32_t>(palette.size() / 4));
    std::copy(palette.begin(), palette.end(), file.begin() + palette_offset);
    const int row_bytes = width * bits / 8;
    // The input rows come without padding and top row first. With height 2, row 0 goes one stride
    // behind the start of the pixel data and row 1 goes to the start.
    for (int y = 0; y < height; y++)
        std::copy(rows_top_down.begin() + y * row_bytes, rows_top_down.begin() + (y + 1) * row_bytes,
                  file.begin() + data_offset + (height - 1 - y) * stride);
    return file;
}

TEST_F(Pictures, BmpPaletteAndTrueColour) {
    // Palette: 0 black, 1 red, 2 blue (entries are blue, green, red, spare).
    const std::vector<uint8_t> palette = {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    // Each row takes 4 bytes in the file but 3 in the loaded picture, so the comparison below also
    // shows that the padding is left out.
    const std::string indexed = write_file(dir + "/i.bmp", bmp_file(3, 2, 8, {1, 2, 0, 2, 2, 1}, palette));
    ImageRect image{};
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(bmp_load_image(indexed.c_str(), &image, 8, 0), 0);
    EXPECT_EQ(std::memcmp(image.pixels, "\1\2\0\2\2\1", 6), 0) << "top row first";
    std::free(image.pixels);
    // At 16 bits the index goes through the palette: entry 1 is stored as 0, 0, 255 with blue
    // first, which is red.
    ASSERT_EQ(bmp_load_image(indexed.c_str(), &image, 16, 0), 0);
    const uint16_t* p16 = static_cast<uint16_t*>(image.pixels);
    EXPECT_EQ(p16[0], pack_rgb565(255, 0, 0));
    EXPECT_EQ(p16[1], pack_rgb565(0, 0, 255));
    std::free(image.pixels);

    // True colour is stored blue, green, red, so 10, 20, 30 must come out as red 30, green 20,
    // blue 10.
    const std::string rgb = write_file(dir + "/t.bmp", bmp_file(1, 2, 24, {10, 20, 30, 40, 50, 60}));
    ASSERT_EQ(bmp_load_image(rgb.c_str(), &image, 15, 1), 0);
    p16 = static_cast<uint16_t*>(image.pixels);
    EXPECT_EQ(p16[0], pack_rgb555(30, 20, 10, 0));
    EXPECT_EQ(p16[1], pack_rgb555(60, 50, 40, 0));
    std::free(image.pixels);

    // Conversion from 24 bits down to 8-bit indexes is refused.
    EXPECT_EQ(bmp_load_image(rgb.c_str(), &image, 8, 1), 1);
    std::vector<uint8_t> cut = read_file(rgb);
    // Four bytes are exactly one padded row, so the header promises two rows and the data holds
    // one.
    cut.resize(cut.size() - 4);
    EXPECT_EQ(bmp_load_image(write_file(dir + "/cut.bmp", cut).c_str(), &image, 16, 1), 1);
    EXPECT_EQ(bmp_load_image(write_file(dir + "/no.bmp", {'P', 'K', 3, 4}).c_str(), &image, 16, 1), 1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Can't convert 24bpp bmp to 8bpp rect yet."), std::string::npos);
    // The first two bytes are read as a little-endian number: 'P' is 0x50 and 'K' is 0x4B, and
    // 0x4B50 is 19280.
    EXPECT_NE(printed.find("Error. Not a bitmap file. First two bytes were: 19280"), std::string::npos);
}

TEST_F(Pictures, BmpPaletteFollowsTheInformationHeaderWhateverItsSize) {
    // One red pixel through palette entry 1; every header but the first holds
    // fields the loader does not use, all of them 0xEE.
    const std::vector<uint8_t> palette = {0, 0, 0, 0, 0, 0, 255, 0};
    for (uint32_t info_size : {40u, 108u, 124u}) {
        SCOPED_TRACE(info_size);
        std::vector<uint8_t> file = bmp_file(1, 1, 8, {1}, palette, info_size);
        // Byte 54 is where the 40-byte form ends. For that form the range is empty; for 108 it
        // covers bytes 54 to 121, and a loader that looked for the palette at 54 would read 0xEE.
        std::fill(file.begin() + 54, file.begin() + 14 + info_size, 0xEE);
        ImageRect image{};
        ::testing::internal::CaptureStdout();
        // The streamed part is evaluated only when the assertion fails, so the capture is ended
        // exactly once: there on failure, by the call after it on success.
        ASSERT_EQ(bmp_load_image(write_file(dir + "/red.bmp", file).c_str(), &image, 16, 1), 0)
            << ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(static_cast<uint16_t*>(image.pixels)[0], pack_rgb565(255, 0, 0));
        std::free(image.pixels);
    }

    const std::vector<uint8_t> good = bmp_file(1, 1, 8, {1}, palette);
    // The good file has 54 + 8 + 4 = 66 bytes, so a header size of 66 would put the palette at 80,
    // beyond the end. 0xFFFFFFF8 plus 14 wraps to 6 in 32 bits and would look like a small offset.
    struct {
        const char* name;
        uint32_t info_size;
    } refused[] = {{"shorter than the first form", 12}, {"past the end of the file", uint32_t(good.size())},
                   {"a size that wraps", 0xFFFFFFF8}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = good;
        // Only the size field at offset 14 is replaced, least significant byte first; the rest
        // stays as in the good file, so the refusal comes from this field.
        for (int i = 0; i < 4; i++) file[14 + i] = uint8_t(c.info_size >> (8 * i));
        ImageRect image{7, 7, 7, 7, 7, nullptr};
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(bmp_load_image(write_file(dir + "/odd.bmp", file).c_str(), &image, 16, 1), 1);
        EXPECT_NE(::testing::internal::GetCapturedStdout().find("information header of"), std::string::npos);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// A FIFO without a writer would block a plain open for ever.
TEST_F(Pictures, LoadersRefuseWhatIsNotARegularFile) {
    const std::string fifo = dir + "/marquee.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ImageRect image{7, 7, 7, 7, 7, nullptr};
    std::string printed;
    // Nothing ever opens the FIFO for writing, so the loader has to return without waiting for a
    // writer.
    EXPECT_EQ(load(fifo, &image, 32, &printed), 1);
    EXPECT_EQ(printed, " File " + fifo + " is not a regular file\n");
    EXPECT_EQ(load(dir, &image, 32, &printed), 1) << "a directory";
    EXPECT_EQ(printed, " File " + dir + " is not a regular file\n");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(bmp_load_image(fifo.c_str(), &image, 16, 1), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error. " + fifo + " is not a regular file.\n");
    // All three refused loads used this record, and none may have changed it.
    EXPECT_EQ(image.width, 7);
}

TEST_F(Pictures, Blit16SkipsZeroUnlessSolidAndStaysOnScreen) {
    uint16_t sheet[4 * 2] = {1, 0, 3, 4, 5, 6, 0, 8};
    // With x = 318 and a width of 4, only columns 0 and 1 fit on the screen. solid is 0, so pixels
    // of value 0 are left out.
    ImageRect image{318, 10, 4, 2, 0, sheet};
    // The display runs at 8 bits per pixel: the 16-bit view holds 120 rows.
    uint16_t* screen = hw_rgb_layer.ptr_a;
    // 0xEEEE occurs nowhere in the sheet, so a pixel that still holds it was not written.
    for (int i = 10 * 320; i < 12 * 320; i++) screen[i] = 0xEEEE;
    image_blit16(&image);
    EXPECT_EQ(screen[10 * 320 + 318], 1);
    EXPECT_EQ(screen[10 * 320 + 319], 0xEEEE) << "0 skipped";
    EXPECT_EQ(screen[11 * 320 + 318], 5);
    // Position 11 * 320 is also 10 * 320 + 320, where column 2 of the first row, value 3, would
    // land without clipping.
    EXPECT_EQ(screen[11 * 320 + 0], 0xEEEE) << "clipped, not wrapped";
    image.solid = 1;
    image.x = 0;
    // The part's first column goes to image.x itself: column 1 lands at x = 0 and column 2 at x =
    // 1. solid is now 1, so the zeros overwrite the 0xEEEE.
    image_blit16_part(&image, 1, 0, 1, 2);  // columns 1 and 2 of rows 0 and 1
    EXPECT_EQ(screen[10 * 320 + 0], 0);
    EXPECT_EQ(screen[10 * 320 + 1], 3);
    EXPECT_EQ(screen[11 * 320 + 1], 0);
}

TEST_F(Pictures, SplitTilesAndDrawOne) {
    // The sheet is on the heap because a successful split takes it over and puts the first tile in
    // its place; the test then releases only the tiles.
    uint16_t* sheet = static_cast<uint16_t*>(std::malloc(4 * 2 * sizeof(uint16_t)));
    const uint16_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(sheet, values, sizeof values);
    ImageRect image{0, 0, 4, 2, 1, sheet};
    // Five tiles across 4 pixels would be 4 / 5 = 0 wide. The refusal leaves the record with its
    // sheet, which the next call still needs.
    EXPECT_EQ(image_split_tiles(&image, 5, 1), nullptr) << "tiles narrower than a pixel";
    EXPECT_EQ(image.pixels, sheet);
    // Two by two tiles of 2 x 1 pixels, numbered row by row: {1, 2}, {3, 4}, {5, 6}, {7, 8}. The
    // record now describes a single tile.
    uint16_t** tiles = image_split_tiles(&image, 2, 2);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.pixels, tiles[0]);
    EXPECT_EQ(tiles[1][0], 3);
    EXPECT_EQ(tiles[2][1], 6);
    EXPECT_EQ(tiles[3][0], 7);
    // image.pixels is the same block as tiles[0], so it must not be freed separately. The array of
    // pointers is a block of its own and goes last.
    for (int i = 0; i < 4; i++) std::free(tiles[i]);
    std::free(tiles);

    uint16_t cells[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
    ImageRect sprite{0, 0, 4, 2, 1, cells};
    // The tile is drawn straight from the unsplit sheet: cell 3 starts at column 2 of row 1, value
    // 7. The call also stores the position in the record.
    image_blit16_tile(&sprite, 100, 50, 2, 2, 7);  // 7 mod 4: cell 3, the lower right
    EXPECT_EQ(sprite.x, 100);
    EXPECT_EQ(hw_rgb_layer.ptr_a[50 * 320 + 100], 7);
    EXPECT_EQ(hw_rgb_layer.ptr_a[50 * 320 + 101], 8);
}

}  // namespace
