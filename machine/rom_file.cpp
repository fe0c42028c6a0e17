/*
 * Checks the file type on the open descriptor, not the path, so the file tested is the one later
 * read, and gathers partial reads into one complete result.
 */
#include "machine/rom_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int rom_file_open(const char* path, uint64_t* size) {
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        close(fd);
        return -1;
    }
    *size = uint64_t(info.st_size);
    return fd;
}

bool rom_file_read_exact(int fd, uint8_t* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before `size` bytes, which counts as failure.
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}
