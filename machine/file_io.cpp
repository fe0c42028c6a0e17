#include "machine/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor of the regular file `path` and its stat record, or -1 with
// the reason in `why`.
int open_regular(const char* path, struct stat* info, FileReadResult* why) {
    // Non-blocking so that a FIFO without a writer cannot hang the open.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = FILE_READ_MISSING;
        return -1;
    }
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        close(fd);
        *why = FILE_READ_NOT_REGULAR;
        return -1;
    }
    return fd;
}

FileReadResult read_file(const char* path, uint8_t* buffer, size_t capacity, size_t* size,
                         bool longer_allowed) {
    *size = 0;
    struct stat info;
    FileReadResult refused = FILE_READ_OK;
    int fd = open_regular(path, &info, &refused);
    if (fd < 0) return refused;
    if (!longer_allowed && static_cast<unsigned long long>(info.st_size) > capacity) {
        close(fd);
        return FILE_READ_TOO_LONG;
    }
    // The file may change while it is read: never read past capacity, and
    // refuse it when it has grown beyond.
    FileReadResult result = FILE_READ_OK;
    size_t total = 0;
    while (total < capacity) {
        ssize_t got = read(fd, buffer + total, capacity - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) result = FILE_READ_ERROR;
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    if (result == FILE_READ_OK && total == capacity && !longer_allowed) {
        uint8_t probe;
        ssize_t extra = read(fd, &probe, 1);
        if (extra != 0) result = extra < 0 ? FILE_READ_ERROR : FILE_READ_TOO_LONG;
    }
    close(fd);
    if (result == FILE_READ_OK) *size = total;
    return result;
}

}  // namespace

FileReadResult file_read_whole(const char* path, uint8_t* buffer, size_t capacity, size_t* size) {
    return read_file(path, buffer, capacity, size, false);
}

FileReadResult file_read_start(const char* path, uint8_t* buffer, size_t capacity, size_t* size) {
    return read_file(path, buffer, capacity, size, true);
}

FILE* file_open_regular(const char* path, FileReadResult* why) {
    struct stat info;
    FileReadResult refused = FILE_READ_OK;
    int fd = open_regular(path, &info, &refused);
    FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && file == nullptr) {
        close(fd);
        refused = FILE_READ_ERROR;
    }
    if (why != nullptr) *why = file != nullptr ? FILE_READ_OK : refused;
    return file;
}

int file_write_replace(const char* path, const uint8_t* data, size_t size) {
    char temp[FILE_PATH_BYTES];
    int length = std::snprintf(temp, sizeof temp, "%s.tmp", path);
    if (length < 0 || static_cast<size_t>(length) >= sizeof temp) {
        errno = ENAMETOOLONG;
        return 0;
    }
    FILE* file = std::fopen(temp, "wb");
    if (!file) return 0;
    errno = 0;
    bool ok = std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp, path) == 0) return 1;
    if (ok) error = errno;
    std::remove(temp);
    errno = error != 0 ? error : EIO;  // why, for the caller's message
    return 0;
}
