// PNG pictures through libpng. libpng reports errors by a long jump back to
// the point set with setjmp, so everything a failure must release lives in a
// plain record owned by the caller, no C++ object lives across the jump, and
// each recovery point sits in a function of its own.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/picture.h"
#include "handheld/hw_palette.h"
#include "machine/file_io.h"

constexpr int PNG_SIGNATURE_BYTES = 8;

struct PngRead {
    FILE* file;
    png_structp png;
    png_infop info;
    png_bytep row_block;  // all rows, one after the other
    png_bytepp rows;
    png_uint_32 width, height;
    int colour_type;      // as stored in the file
    int channels;         // bytes per pixel after the transformations
    size_t row_bytes;
};

static void png_read_release(PngRead* read) {
    if (read->png != nullptr) png_destroy_read_struct(&read->png, &read->info, nullptr);
    std::free(read->rows);
    std::free(read->row_block);
    if (read->file != nullptr) std::fclose(read->file);
    *read = PngRead{};
}

// The header and the transformations: 1, or 0 when libpng gave up.
static int png_read_header(PngRead* read, int depth) {
    if (setjmp(png_jmpbuf(read->png))) return 0;
    png_init_io(read->png, read->file);
    png_set_sig_bytes(read->png, PNG_SIGNATURE_BYTES);
    png_read_info(read->png, read->info);
    read->width = png_get_image_width(read->png, read->info);
    read->height = png_get_image_height(read->png, read->info);
    read->colour_type = png_get_color_type(read->png, read->info);
    png_set_interlace_handling(read->png);
    if (read->colour_type == PNG_COLOR_TYPE_PALETTE && depth == 16) {
        png_set_palette_to_rgb(read->png);
        png_set_expand(read->png);
    }
    // Rows of 8-bit channels whatever the file holds.
    png_set_strip_16(read->png);
    png_read_update_info(read->png, read->info);
    read->channels = png_get_channels(read->png, read->info);
    read->row_bytes = png_get_rowbytes(read->png, read->info);
    return 1;
}

// Every row: 1, or 0 when libpng gave up.
static int png_read_rows(PngRead* read) {
    if (setjmp(png_jmpbuf(read->png))) return 0;
    png_read_image(read->png, read->rows);
    return 1;
}

static int png_allocate_rows(PngRead* read) {
    read->row_block = static_cast<png_bytep>(std::malloc(read->row_bytes * read->height));
    read->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * read->height));
    if (read->row_block == nullptr || read->rows == nullptr) return 0;
    for (png_uint_32 y = 0; y < read->height; y++) read->rows[y] = read->row_block + y * read->row_bytes;
    return 1;
}

static bool png_converted(int depth, int colour_type) {
    if (depth == 8) return false;
    if (colour_type == PNG_COLOR_TYPE_RGB || colour_type == PNG_COLOR_TYPE_RGB_ALPHA) return true;
    return depth == 16 && colour_type == PNG_COLOR_TYPE_PALETTE;
}

// The pixels at `depth`, a buffer of zeros for pictures that are not
// converted; null when out of memory.
static void* png_convert(const PngRead* read, int depth) {
    const size_t count = static_cast<size_t>(read->width) * read->height;
    const size_t size = depth == 32 ? 4 : 2;
    void* pixels = std::calloc(count, size);
    if (pixels == nullptr || !png_converted(depth, read->colour_type) || read->channels < 3) return pixels;
    uint32_t* words = static_cast<uint32_t*>(pixels);
    uint16_t* halves = static_cast<uint16_t*>(pixels);
    for (png_uint_32 y = 0; y < read->height; y++) {
        const png_bytep row = read->rows[y];
        for (png_uint_32 x = 0; x < read->width; x++) {
            const png_bytep p = row + x * read->channels;
            const size_t i = static_cast<size_t>(y) * read->width + x;
            if (read->channels == 4 && p[3] == 0) continue;  // transparent: 0
            if (depth == 32) words[i] = rgb_to_yuv(p[0], p[1], p[2]);
            else if (depth == 16) halves[i] = pack_rgb565(p[0], p[1], p[2]);
            else halves[i] = pack_rgb555(p[0], p[1], p[2], 0);
        }
    }
    return pixels;
}

int png_load_image(const char* path, ImageRect* image, int depth, int solid) {
    return png_load_image_of_size(path, image, depth, solid, 0, 0);
}

int png_load_image_of_size(const char* path, ImageRect* image, int depth, int solid, int width, int height) {
    PngRead read{};
    FileReadResult why = FILE_READ_OK;
    read.file = file_open_regular(path, &why);
    if (read.file == nullptr) {
        if (why == FILE_READ_NOT_REGULAR) std::printf(" File %s is not a regular file\n", path);
        else std::printf(" File %s could not be opened for reading\n", path);
        return 1;
    }
    png_byte signature[PNG_SIGNATURE_BYTES];
    if (std::fread(signature, 1, sizeof signature, read.file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        std::printf(" File %s is not recognized as a PNG file\n", path);
        png_read_release(&read);
        return 1;
    }
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (read.png == nullptr) {
        std::puts(" png_create_read_struct failed");
        png_read_release(&read);
        return 1;
    }
    read.info = png_create_info_struct(read.png);
    if (read.info == nullptr) {
        std::puts(" png_create_info_struct failed");
        png_read_release(&read);
        return 1;
    }
    png_set_user_limits(read.png, PICTURE_MAX_SIDE, PICTURE_MAX_SIDE);
    if (!png_read_header(&read, depth)) {
        std::puts(" Error during init_io");
        png_read_release(&read);
        return 1;
    }
    // A picture the reader cannot use is refused by its header, before its
    // rows and pixels take any memory.
    if (width > 0 && (read.width != static_cast<png_uint_32>(width) || read.height != static_cast<png_uint_32>(height))) {
        *image = ImageRect{};
        image->width = static_cast<int>(read.width);
        image->height = static_cast<int>(read.height);
        png_read_release(&read);
        return 2;
    }
    if (!png_allocate_rows(&read) || !png_read_rows(&read)) {
        std::puts("[read_png_file] Error during read_image");
        png_read_release(&read);
        return 1;
    }
    std::fclose(read.file);
    read.file = nullptr;
    void* pixels = nullptr;
    if (depth != 8) {
        pixels = png_convert(&read, depth);
        if (pixels == nullptr) {
            std::printf(" Not enough memory for the picture %s\n", path);
            png_read_release(&read);
            return 1;
        }
    }
    image->solid = solid;
    image->x = 0;
    image->y = 0;
    image->width = static_cast<int>(read.width);
    image->height = static_cast<int>(read.height);
    if (depth != 8) image->pixels = pixels;
    png_read_release(&read);
    return 0;
}
