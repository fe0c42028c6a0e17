/*
 * Makes the input for the cartridge tests: byte patterns, images forged to a given CRC-32, and the
 * files that hold them. forged_image starts from patterned_image and checks its result with
 * crc_of. ScratchDir owns a fresh temporary folder, and what it writes there is deleted with the
 * object.
 */
#include "tests/cart/cart_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <zip.h>
#include <zlib.h>

// Computes one entry of the reflected CRC-32 table: index 0 gives 0, and 128 shifts down to 1 in
// seven steps, so the eighth gives 0xEDB88320.
static uint32_t crc_table(uint32_t index) {
    uint32_t value = index;
    for (int bit = 0; bit < 8; bit++) value = value & 1 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    return value;
}

// The CRC register runs table[(r ^ b) & 0xFF] ^ (r >> 8); each table entry has
// its own top byte, so the four indexes that reach the wanted register follow
// backwards from it, and the bytes that select them forwards.
std::vector<uint8_t> forged_image(size_t size, uint32_t crc) {
    // The size must be at least 4: size - 4 is unsigned and would wrap.
    std::vector<uint8_t> data = patterned_image(size);
    // zlib returns the register complemented, so ~ recovers the raw register.
    uint32_t start = ~uint32_t(crc32(0L, data.data(), uInt(size - 4)));
    uint32_t wanted = ~crc;
    uint32_t by_top[256];
    for (uint32_t i = 0; i < 256; i++) by_top[crc_table(i) >> 24] = i;
    uint32_t index[4];
    // Each step back leaves the register's low byte unknown, so after four lookups no known byte
    // remains.
    for (int k = 3; k >= 0; k--) {
        index[k] = by_top[wanted >> 24];
        wanted = (wanted ^ crc_table(index[k])) << 8;
    }
    uint32_t reg = start;
    for (int k = 0; k < 4; k++) {
        uint8_t byte = uint8_t((reg ^ index[k]) & 0xFF);
        data[size - 4 + k] = byte;
        reg = crc_table((reg ^ byte) & 0xFF) ^ (reg >> 8);
    }
    if (crc_of(data) != crc) throw std::logic_error("CRC forge failed");
    return data;
}

std::vector<uint8_t> patterned_image(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i++) data[i] = uint8_t(i * 7 + i / 251);
    return data;
}

uint32_t crc_of(const std::vector<uint8_t>& data, size_t from) {
    return uint32_t(crc32(0L, data.data() + from, uInt(data.size() - from)));
}

ScratchDir::ScratchDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/tolvern-cart-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    root_ = pattern;
}

ScratchDir::~ScratchDir() { std::filesystem::remove_all(root_); }

std::string ScratchDir::write(const std::string& name, const std::vector<uint8_t>& data) const {
    std::string full = path(name);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    FILE* file = std::fopen(full.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + full);
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
    return full;
}

std::string ScratchDir::write_zip(const std::string& name, const std::vector<ZipMember>& members) const {
    std::string full = path(name);
    zipFile zip = zipOpen(full.c_str(), APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("cannot create " + full);
    for (const ZipMember& member : members) {
        zip_fileinfo info = {};
        int method = member.stored ? 0 : Z_DEFLATED;
        zipOpenNewFileInZip2(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                             Z_DEFAULT_COMPRESSION, member.stored ? 1 : 0);
        zipWriteInFileInZip(zip, member.data.data(), unsigned(member.data.size()));
        // A raw member's size and CRC go into the archive as given, which lets a test declare
        // false ones.
        if (member.stored) zipCloseFileInZipRaw(zip, member.declared_size, member.stored_crc);
        else zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return full;
}
