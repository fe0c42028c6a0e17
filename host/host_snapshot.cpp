// PNG snapshots of the LCD, written into a temporary file that is renamed
// once complete.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "host/host_internal.h"

// Turns LCD frames of 32-bit pixels into RGB PNG files. snapshot_defer_locked only copies the
// current frame into the shared job list, so the display may change afterwards, and touches no
// file. host_snapshot writes at once: it fetches a frame and hands it to snapshot_write_png, which
// runs png_encode on the temporary file and then renames it.
void snapshot_defer_locked(const std::string& name) {
    const uint32_t* lcd = display_lcd_locked();
    host_core().snapshot_jobs.push_back(
        {host_config.snapshot_dir + "/" + name, std::vector<uint32_t>(lcd, lcd + HOST_LCD_W * HOST_LCD_H)});
}

static bool png_encode(FILE* file, const uint32_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // One test covers both failures: info is also null when png could not be created, and the
    // destroy call accepts that.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(HOST_LCD_W * 3);
    // libpng reports an error, a failed write included, by jumping back here. The row buffer is
    // built before this point, so the return still frees it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, HOST_LCD_W, HOST_LCD_H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < HOST_LCD_H; y++) {
        for (int x = 0; x < HOST_LCD_W; x++) {
            const uint32_t v = pixels[y * HOST_LCD_W + x];
            // The top byte is dropped: 0x00123456 becomes the bytes 12 34 56.
            row[3 * x] = static_cast<png_byte>(v >> 16);
            row[3 * x + 1] = static_cast<png_byte>(v >> 8);
            row[3 * x + 2] = static_cast<png_byte>(v);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool snapshot_write_png(const std::string& path, const uint32_t* pixels) {
    const size_t slash = path.rfind('/');
    // Creates the last directory level only. A failure is left to show up in fopen, since the
    // directory usually exists.
    if (slash != std::string::npos && slash > 0) mkdir(path.substr(0, slash).c_str(), 0755);
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        host_message("cannot write %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    const bool encoded = png_encode(file, pixels);
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        host_message("cannot write %s", path.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool host_snapshot(const std::string& path) {
    const std::vector<uint32_t> lcd = host_lcd();
    return snapshot_write_png(path, lcd.data());
}
