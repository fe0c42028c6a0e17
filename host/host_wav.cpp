// The WAV recording of everything the program played: written through plain
// descriptors (the program closes every stdio stream before it exits) into a
// temporary file that becomes the named file once its header is complete.
// A name that is a device or a FIFO (/dev/null, a pipe to a player) is
// written in place, its header as it stood at the start: renaming over it
// would replace the device with a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host_internal.h"

struct HostWav {
    std::string path;
    int fd = -1;
    bool in_place = false;  // a device or FIFO: no temporary file, no rename
    int rate = 0, bits = 0, channels = 0;
    uint64_t data_bytes = 0;
    bool warned_format = false;
};
static HostWav host_wav;

constexpr uint32_t WAV_HEADER_BYTES = 44;
// Keeps both 32-bit sizes in the header from wrapping: the larger, 36 + data, reaches at most
// 0xFFFFFFF7.
constexpr uint64_t WAV_DATA_LIMIT = 0xFFFFFFFFull - WAV_HEADER_BYTES;

static void put16(uint8_t* at, uint32_t v) {
    // Low byte first, as WAV wants: 44100 (0xAC44) is stored as 44 AC.
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
static void put32(uint8_t* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

static bool write_all(int fd, const void* data, size_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        const ssize_t done = write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or a write without progress would loop forever.
        if (done <= 0) return false;
        bytes += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

static void wav_header(uint8_t* h) {
    // Bytes per frame: 2 channels of 16 bits give 4, so 44100 Hz needs 176400 bytes per second.
    const uint32_t block = static_cast<uint32_t>(host_wav.channels * host_wav.bits / 8);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, static_cast<uint32_t>(36 + host_wav.data_bytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, static_cast<uint32_t>(host_wav.channels));
    put32(h + 24, static_cast<uint32_t>(host_wav.rate));
    put32(h + 28, static_cast<uint32_t>(host_wav.rate) * block);
    put16(h + 32, block);
    put16(h + 34, static_cast<uint32_t>(host_wav.bits));
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, static_cast<uint32_t>(host_wav.data_bytes));
}

// A regular file (or a link to one) or a name not yet taken: only such a
// name is replaced by the finished recording.
static bool names_a_file_or_nothing(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return S_ISREG(info.st_mode);
    return errno == ENOENT && lstat(path.c_str(), &info) != 0;  // a dangling link is left alone
}

void wav_open(const std::string& path) {
    // Must come before the reset, which would otherwise lose the open descriptor of an earlier
    // recording.
    wav_close();
    host_wav = HostWav{};
    host_wav.path = path;
}

void wav_append(int rate, int bits, int channels, const void* data, size_t count) {
    if (host_wav.path.empty()) return;
    if (host_wav.fd < 0) {
        host_wav.in_place = !names_a_file_or_nothing(host_wav.path);
        // A FIFO without a reader is refused at once rather than waited for.
        const std::string target = host_wav.in_place ? host_wav.path : host_wav.path + ".tmp";
        host_wav.fd = host_wav.in_place ? open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)
                                        : open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (host_wav.fd >= 0 && host_wav.in_place) fcntl(host_wav.fd, F_SETFL, 0);
        if (host_wav.fd < 0) {
            host_message("cannot write %s: %s", target.c_str(), std::strerror(errno));
            host_wav.path.clear();
            return;
        }
        host_wav.rate = rate;
        host_wav.bits = bits;
        host_wav.channels = channels;
        uint8_t header[WAV_HEADER_BYTES];
        wav_header(header);
        write_all(host_wav.fd, header, sizeof header);
    }
    if (rate != host_wav.rate || bits != host_wav.bits || channels != host_wav.channels) {
        if (!host_wav.warned_format)
            host_message("the sound format changed to %d Hz, %d bits, %d channels: the WAV keeps the first format "
                         "and leaves the rest out", rate, bits, channels);
        host_wav.warned_format = true;
        return;
    }
    if (host_wav.data_bytes + count > WAV_DATA_LIMIT) return;
    if (write_all(host_wav.fd, data, count)) host_wav.data_bytes += count;
}

void wav_close() {
    if (host_wav.fd < 0 && !host_wav.path.empty()) {
        const int16_t none = 0;  // nothing was played: an empty recording in the usual format
        wav_append(44100, 16, 2, &none, 0);
    }
    if (host_wav.fd < 0) return;
    const std::string path = host_wav.path, temporary = path + ".tmp";
    host_wav.path.clear();  // finished: later writes are not recorded
    if (host_wav.in_place) {
        close(host_wav.fd);
        host_wav.fd = -1;
        return;
    }
    uint8_t header[WAV_HEADER_BYTES];
    wav_header(header);
    const bool ok = pwrite(host_wav.fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    close(host_wav.fd);
    host_wav.fd = -1;
    if (!ok) {
        host_message("cannot finish %s: %s", path.c_str(), std::strerror(errno));
    } else if (!names_a_file_or_nothing(path)) {
        host_message("cannot finish %s: it became something other than a file; the recording is in %s", path.c_str(),
                     temporary.c_str());
    } else if (rename(temporary.c_str(), path.c_str()) != 0) {
        host_message("cannot finish %s: %s", path.c_str(), std::strerror(errno));
    }
}
