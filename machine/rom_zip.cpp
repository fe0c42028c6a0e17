// Zip archives: the image is the archive's first member.
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <unzip.h>

#include "machine/rom.h"
#include "machine/rom_file.h"

int rom_file_is_zip(const char* path) {
    uint64_t size;
    int fd = rom_file_open(path, &size);
    if (fd < 0) return 0;
    uint8_t magic[2];
    bool zip = size >= 2 && rom_file_read_exact(fd, magic, 2) && magic[0] == 'P' && magic[1] == 'K';
    close(fd);
    return zip ? 1 : 0;
}

// Opens the archive at its first member and reads that member's entry.
static unzFile zip_open_first(const char* path, unz_file_info* info, char* name) {
    // The archive reader opens the path itself and would block on a FIFO.
    uint64_t file_size;
    int fd = rom_file_open(path, &file_size);
    if (fd < 0) return nullptr;
    close(fd);
    unzFile zip = unzOpen(path);
    if (!zip) return nullptr;
    if (unzGoToFirstFile(zip) != UNZ_OK ||
        unzGetCurrentFileInfo(zip, info, name, ROM_ZIP_NAME_BYTES - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
        unzClose(zip);
        return nullptr;
    }
    name[ROM_ZIP_NAME_BYTES - 1] = '\0';
    return zip;
}

uint8_t* rom_load_from_zip(const char* path, char* name_out, int* size_out) {
    unz_file_info info;
    char name[ROM_ZIP_NAME_BYTES] = {};
    unzFile zip = zip_open_first(path, &info, name);
    if (!zip) return nullptr;
    // The declared size is the archive's word: refuse what no image can be
    // before allocating for it.
    uLong size = info.uncompressed_size;
    if (size == 0 || size > ROM_MAX_FILE_BYTES || unzOpenCurrentFile(zip) != UNZ_OK) {
        unzClose(zip);
        return nullptr;
    }
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size));
    bool whole = false;
    if (buffer) {
        uLong done = 0;
        int got = 1;
        while (done < size && got > 0) {
            got = unzReadCurrentFile(zip, buffer + done, unsigned(size - done));
            if (got > 0) done += uLong(got);
        }
        whole = done == size;
    }
    // Closing the member checks its CRC-32 once everything has been read.
    if (unzCloseCurrentFile(zip) != UNZ_OK) whole = false;
    unzClose(zip);
    if (!whole) {
        std::free(buffer);
        return nullptr;
    }
    std::memcpy(name_out, name, ROM_ZIP_NAME_BYTES);
    *size_out = int(size);
    return buffer;
}

uint32_t rom_zip_member_crc(const char* path) {
    unz_file_info info;
    char name[ROM_ZIP_NAME_BYTES];
    unzFile zip = zip_open_first(path, &info, name);
    if (!zip) return 0;
    unzClose(zip);
    return uint32_t(info.crc);
}
