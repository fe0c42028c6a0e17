// Uncompressed BMP pictures: a 14-byte file header, an information header
// that gives its own size (40 bytes, or 108 and 124 in the later forms, which
// only add fields at the end), for 8-bit files a palette of blue, green, red,
// spare right after it, and rows stored bottom-up, each padded to a multiple
// of 4 bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/picture.h"
#include "handheld/hw_palette.h"
#include "machine/file_io.h"

constexpr size_t BMP_FILE_HEADER_BYTES = 16;  // read together: the 14-byte header and 2 more
constexpr size_t BMP_INFO_BYTES = 40;         // the fields read, from the information header's third byte
// With 16 bytes read first, the second block starts at file offset 16, so a field at file offset n
// is at info + n - 16: the width at 18 is info + 2, the bits per pixel at 28 are info + 12.
constexpr long BMP_INFO_OFFSET = 16;
constexpr long BMP_INFO_START = 14;           // where the information header and its size begin
constexpr uint32_t BMP_INFO_MIN_SIZE = 40;    // the first form; the later ones are longer
constexpr int BMP_PALETTE_ENTRIES = 256;

// What a failed load has to give back. The file is open before bmp_fail is first called, while
// data may still be null, which free accepts. The converted pixels need no place here, because
// nothing can fail once they exist.
struct BmpFile {
    FILE* file;
    uint8_t* data;
};

static int bmp_fail(BmpFile* bmp) {
    if (bmp->file != nullptr) std::fclose(bmp->file);
    std::free(bmp->data);
    return 1;
}

// A short read counts as a failure. Each call seeks for itself, so it does not matter that
// bmp_file_size leaves the position at the end.
static bool bmp_read_at(FILE* file, long offset, void* buffer, size_t size) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(buffer, 1, size, file) == size;
}

static long bmp_file_size(FILE* file) {
    return std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
}

// Depth 8 keeps the palette indices as they are, so the caller must have ruled out 24-bit data for
// it; the other depths give 16-bit pixels.
static void bmp_convert(const uint8_t* data, size_t stride, int bits, const uint8_t palette[][4], int width,
                        int height, int depth, void* pixels) {
    for (int y = 0; y < height; y++) {
        // With a height of 3, y = 0 takes stored row 2 and y = 2 takes row 0. The stride steps
        // over the padding, which the output does not have.
        const uint8_t* row = data + static_cast<size_t>(height - 1 - y) * stride;  // bottom-up
        for (int x = 0; x < width; x++) {
            const size_t i = static_cast<size_t>(y) * width + x;
            if (depth == 8) {
                static_cast<uint8_t*>(pixels)[i] = row[x];
                continue;
            }
            const uint8_t* bgr = bits == 8 ? palette[row[x]] : row + 3 * x;
            static_cast<uint16_t*>(pixels)[i] =
                depth == 16 ? pack_rgb565(bgr[2], bgr[1], bgr[0]) : pack_rgb555(bgr[2], bgr[1], bgr[0], 0);
        }
    }
}

// Returns 0, or 1 on failure with *image left as it was. On success the malloc'ed pixels pass to
// *image; they are null for a depth other than 8, 15 or 16.
int bmp_load_image(const char* path, ImageRect* image, int depth, int solid) {
    FileReadResult why = FILE_READ_OK;
    BmpFile bmp{file_open_regular(path, &why), nullptr};
    if (bmp.file == nullptr) {
        if (why == FILE_READ_NOT_REGULAR) std::printf("Error. %s is not a regular file.\n", path);
        else std::puts("Cocked up opening filename");
        return 1;
    }
    // Zeroed so that the message below prints defined bytes even when the file is too short to
    // fill them.
    uint8_t header[BMP_FILE_HEADER_BYTES] = {};
    uint8_t info[BMP_INFO_BYTES] = {};
    if (!bmp_read_at(bmp.file, 0, header, sizeof header) || le_get16(header) != 0x4D42) {
        std::printf("Error. Not a bitmap file. First two bytes were: %d\n", le_get16(header));
        return bmp_fail(&bmp);
    }
    if (!bmp_read_at(bmp.file, BMP_INFO_OFFSET, info, sizeof info)) {
        std::puts("Error. The bitmap's header is cut short.");
        return bmp_fail(&bmp);
    }
    // The palette follows the information header, whatever its size.
    const uint32_t info_size = le_get16(header + BMP_INFO_START) | uint32_t{le_get16(info)} << 16;
    const long file_size = bmp_file_size(bmp.file);
    // The two reads above have shown that the file holds at least 56 bytes, so the subtraction
    // cannot wrap. The bound also keeps the palette offset within the file: a 40-byte header puts
    // it at 54.
    if (info_size < BMP_INFO_MIN_SIZE || file_size < 0 || info_size > uint64_t(file_size) - BMP_INFO_START) {
        std::printf("Error. A bitmap information header of %lu bytes is not supported.\n",
                    static_cast<unsigned long>(info_size));
        return bmp_fail(&bmp);
    }
    const long palette_offset = BMP_INFO_START + static_cast<long>(info_size);
    const uint32_t data_offset = le_get32(header + 10);
    const int32_t width = static_cast<int32_t>(le_get32(info + 2));
    const int32_t height = static_cast<int32_t>(le_get32(info + 6));
    const int bits = le_get16(info + 12);
    const uint32_t image_size = le_get32(info + 18);
    uint32_t palette_count = le_get32(info + 30);
    // This also turns away a negative height, the format's mark for rows stored top-down. Both
    // sides are bounded before they are multiplied into sizes.
    if (width <= 0 || height <= 0 || width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE ||
        (bits != 8 && bits != 24)) {
        std::printf("Error. Bitmap of %d x %d at %d bits per pixel is not supported.\n", width, height, bits);
        return bmp_fail(&bmp);
    }
    if (depth == 8 && bits == 24) {
        std::puts("Can't convert 24bpp bmp to 8bpp rect yet.");
        return bmp_fail(&bmp);
    }
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 = 4 words, so 16 bytes for 15 bytes of colour.
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    const size_t needed = stride * static_cast<size_t>(height);
    // The allocation follows the checked width and height; the size the file reports is only
    // printed.
    bmp.data = static_cast<uint8_t*>(std::malloc(needed));
    if (bmp.data == nullptr) {
        std::puts("Error. No space allocated for bitmap.");
        std::printf("Image size is reportedly %lu.\n", static_cast<unsigned long>(image_size));
        return bmp_fail(&bmp);
    }
    uint8_t palette[BMP_PALETTE_ENTRIES][4] = {};
    // Zero in the header means a full palette, and a larger count is cut to what the array holds.
    // Indices past a shorter palette find zeros, which is black.
    if (palette_count == 0 || palette_count > BMP_PALETTE_ENTRIES) palette_count = BMP_PALETTE_ENTRIES;
    if (!bmp_read_at(bmp.file, data_offset, bmp.data, needed) ||
        (bits == 8 && depth != 8 && !bmp_read_at(bmp.file, palette_offset, palette, 4 * palette_count))) {
        std::puts("Error. The bitmap is shorter than its header says.");
        return bmp_fail(&bmp);
    }
    void* pixels = nullptr;
    if (depth == 8 || depth == 15 || depth == 16) {
        pixels = std::malloc(static_cast<size_t>(width) * height * (depth == 8 ? 1 : 2));
        if (pixels == nullptr) {
            std::puts("Error. No space allocated for bitmap.");
            std::printf("Image size is reportedly %lu.\n", static_cast<unsigned long>(image_size));
            return bmp_fail(&bmp);
        }
        bmp_convert(bmp.data, stride, bits, palette, width, height, depth, pixels);
    }
    std::fclose(bmp.file);
    std::free(bmp.data);
    image->x = 0;
    image->y = 0;
    image->width = width;
    image->height = height;
    image->solid = solid;
    image->pixels = pixels;
    return 0;
}
