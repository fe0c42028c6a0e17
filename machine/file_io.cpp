#include "machine/file_io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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
    // Checks the open descriptor, not the path, so the file examined is the one read even if the
    // path is replaced meanwhile. Directories can be opened read-only and are turned away here.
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
    // Refuses early by the recorded size; the probe after the loop catches later growth.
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
        // Zero is the end of the file, so a file shorter than the buffer is a success.
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    // A full buffer does not show whether the file ended there. One more byte decides: none means
    // an exact fit.
    if (result == FILE_READ_OK && total == capacity && !longer_allowed) {
        uint8_t probe;
        ssize_t extra = read(fd, &probe, 1);
        if (extra != 0) result = extra < 0 ? FILE_READ_ERROR : FILE_READ_TOO_LONG;
    }
    close(fd);
    // On failure the size stays 0, although the buffer may already hold some bytes.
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
        // fdopen takes over the descriptor only when it succeeds.
        close(fd);
        refused = FILE_READ_ERROR;
    }
    if (why != nullptr) *why = file != nullptr ? FILE_READ_OK : refused;
    return file;
}

namespace {

// The temporary file, new or left by an earlier run. Anything else in its
// place (a FIFO, a device, a link) is refused with EEXIST: opening a FIFO
// for writing would wait for a reader for ever, and a device or a link
// would take the data elsewhere. Non-blocking for the moment between the
// look and the open; a regular file's writes do not block anyway.
int create_file(const char* path) {
    struct stat info;
    if (lstat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
    if (fd < 0) return -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}
long write_file(int fd, const void* data, size_t size) {
    return static_cast<long>(write(fd, data, size));
}
int open_folder(const char* path) {
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

char write_fault[2 * FILE_PATH_BYTES + 128];

// Records what failed and returns 0 with errno = `error` (EIO when the call
// gave no reason).
[[gnu::format(printf, 2, 3)]] int write_failed(int error, const char* format, ...) {
    if (error == 0) error = EIO;
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(write_fault, sizeof write_fault, format, args);
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof write_fault)
        std::snprintf(write_fault + length, sizeof write_fault - length, ": %s",
                      std::strerror(error));
    errno = error;
    return 0;
}

bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        long done = file_write_calls.write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = ENOSPC; // a regular file that takes nothing more is full
            return false;
        }
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// The folder holding `path`: what comes before its last '/', "." without one.
void folder_of(const char* path, char (&folder)[FILE_PATH_BYTES]) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strcpy(folder, ".");
        return;
    }
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::memcpy(folder, path, length);
    folder[length] = '\0';
}

} // namespace

FileWriteCalls file_write_calls = {create_file, write_file, fsync,      close,
                                   std::rename, unlink,     open_folder};

const char* file_write_fault() {
    return write_fault;
}

int file_write_replace(const char* path, const uint8_t* data, size_t size) {
    write_fault[0] = '\0';
    char temp[FILE_PATH_BYTES];
    int length = std::snprintf(temp, sizeof temp, "%s.tmp", path);
    if (length < 0 || static_cast<size_t>(length) >= sizeof temp)
        return write_failed(ENAMETOOLONG, "%s.tmp is longer than %zu characters", path,
                            sizeof temp - 1);
    int fd = file_write_calls.create(temp);
    if (fd < 0 && errno == EEXIST) return write_failed(EEXIST, "%s is in the way: it is not a regular file", temp);
    if (fd < 0) return write_failed(errno, "%s cannot be created", temp);
    // The data reaches storage before the rename: after a power cut the name
    // then holds either the old file or the whole new one, never an empty one.
    const char* failed_step = nullptr;
    if (!write_all(fd, data, size))
        failed_step = "cannot be written";
    else if (file_write_calls.flush(fd) != 0)
        failed_step = "cannot be flushed to storage";
    int error = errno;
    if (file_write_calls.close(fd) != 0 && failed_step == nullptr) {
        failed_step = "cannot be closed";
        error = errno;
    }
    if (failed_step == nullptr && file_write_calls.rename(temp, path) != 0) {
        failed_step = "cannot be renamed over the old file";
        error = errno;
    }
    if (failed_step != nullptr) {
        file_write_calls.remove(temp);
        return write_failed(error, "%s %s", temp, failed_step);
    }
    // The rename itself lasts only once the folder's entry is on storage too.
    char folder[FILE_PATH_BYTES];
    folder_of(path, folder);
    int folder_fd = file_write_calls.open_folder(folder);
    if (folder_fd < 0)
        return write_failed(
            errno, "the new file is in place, but its folder %s cannot be opened to flush it",
            folder);
    // A file system without folder entries to flush refuses the call (EINVAL):
    // its rename stands as it is.
    bool flushed = file_write_calls.flush(folder_fd) == 0 || errno == EINVAL;
    error = errno;
    file_write_calls.close(folder_fd);
    if (!flushed)
        return write_failed(
            error, "the new file is in place, but its folder %s cannot be flushed to storage",
            folder);
    return 1;
}
