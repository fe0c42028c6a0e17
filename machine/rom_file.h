// Opening cartridge files from outside: only regular files, never blocking on
// a FIFO or a device.
#pragma once

#include <cstddef>
#include <cstdint>

// A descriptor of the regular file `path` and its size, or -1.
int rom_file_open(const char* path, uint64_t* size);
// Reads exactly `size` bytes; false on a short read or an error.
bool rom_file_read_exact(int fd, uint8_t* buffer, size_t size);

// The stored CRC-32 of a zip archive's first member, or 0.
uint32_t rom_zip_member_crc(const char* path);
