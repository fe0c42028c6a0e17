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

// Writes `size` bytes to "<path>.tmp", flushes them to storage, renames the
// file over `path` and flushes the folder's entry: 1 when the whole file is in
// place and on storage, 0 on any error with errno saying why and
// file_write_fault naming the step and the file it failed on. A failure before
// the rename keeps the old file, if any, whole and removes the temporary one.
int file_write_replace(const char* path, const uint8_t* data, size_t size);
// What the last failed file_write_replace met, for a message after the
// file's own name: "saves/x.st0.tmp cannot be created: Is a directory".
const char* file_write_fault();

// The file-system calls file_write_replace makes, each answering as its
// system call does (-1 with errno on failure). Filled with the system's own
// calls; a test may put others in to see their order or make one fail.
struct FileWriteCalls {
    int (*create)(const char* path);  // a new or emptied file, open for writing
    long (*write)(int fd, const void* data, size_t size);
    int (*flush)(int fd);  // the file's data, or a folder's entries, onto storage
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*remove)(const char* path);
    int (*open_folder)(const char* path);  // a folder, open to be flushed
};
extern FileWriteCalls file_write_calls;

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
