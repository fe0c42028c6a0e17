// Cartridge files made by the tests: images with a chosen CRC-32, plain files
// and zip archives in a scratch folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An image of `size` bytes whose last four bytes are chosen so that its CRC-32
// is `crc`.
std::vector<uint8_t> forged_image(size_t size, uint32_t crc);
// A recognisable image: byte i is (i * 7 + i / 251) & 0xFF.
std::vector<uint8_t> patterned_image(size_t size);
uint32_t crc_of(const std::vector<uint8_t>& data, size_t from = 0);

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    std::string write(const std::string& name, const std::vector<uint8_t>& data) const;

    struct ZipMember {
        std::string name;
        std::vector<uint8_t> data;
        bool stored = false;        // written raw with the CRC and size below
        uint32_t stored_crc = 0;
        uint32_t declared_size = 0;
    };
    std::string write_zip(const std::string& name, const std::vector<ZipMember>& members) const;

private:
    std::string root_;
};
