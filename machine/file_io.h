// Reading and writing whole files that come from outside or must survive a
// crash: a reader that takes only regular files of a bounded size, a writer
// that goes through a temporary name and a rename, and little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// A path with its terminator, as long as the system takes one (PATH_MAX):
// every buffer that holds a path of a file or directory has this size.
constexpr int FILE_PATH_BYTES = 4096;

enum FileReadResult {
    FILE_READ_OK = 0,
    FILE_READ_MISSING,    // cannot be opened
    FILE_READ_NOT_REGULAR,  // a directory, FIFO or device
    FILE_READ_TOO_LONG,   // longer than the buffer
    FILE_READ_ERROR,      // the read itself failed
};

// Reads the regular file `path` into `buffer` (at most `capacity` bytes) and
// puts its length in `size`. A file longer than `capacity` is not read.
FileReadResult file_read_whole(const char* path, uint8_t* buffer, size_t capacity, size_t* size);
// The same, but a longer file gives its first `capacity` bytes.
FileReadResult file_read_start(const char* path, uint8_t* buffer, size_t capacity, size_t* size);

// The regular file `path` as a stream for reading, opened without blocking on
// a FIFO or a device: null when it cannot be opened (FILE_READ_MISSING in
// `why`) or is not a regular file (FILE_READ_NOT_REGULAR).
FILE* file_open_regular(const char* path, FileReadResult* why = nullptr);

// Writes `size` bytes to "<path>.tmp", then renames it over `path`: 1 when the
// whole file is in place, 0 on any error (the old file, if any, stays) with
// errno saying why.
int file_write_replace(const char* path, const uint8_t* data, size_t size);

// Little-endian fields of the stored records.
inline void le_put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void le_put32(uint8_t* p, uint32_t v) {
    le_put16(p, uint16_t(v));
    le_put16(p + 2, uint16_t(v >> 16));
}
inline uint16_t le_get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le_get32(const uint8_t* p) { return le_get16(p) | uint32_t(le_get16(p + 2)) << 16; }
inline void le_put_float(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    le_put32(p, bits);
}
inline float le_get_float(const uint8_t* p) {
    uint32_t bits = le_get32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
