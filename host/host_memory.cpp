// Physical memory of the virtual handheld: the frame buffers, the second
// core's memory with the cursor and YUV buffers above it (0x3000000 to
// 0x3FFFFFF), and the 64 KB register window at 0xC0000000. Each is a memory
// file, so that every mapping the program makes of the same physical range
// shares its bytes, and an unmapped range is really gone.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host_internal.h"

struct HostMemory {
    int ram_fd = -1;
    int window_fd = -1;
    uint8_t* ram = nullptr;     // the host's own view of RAM
    uint8_t* window = nullptr;  // and of the register window
};
static HostMemory host_memory;

static int memory_file(const char* name, size_t bytes, uint8_t** view) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        host_message("cannot create the handheld's %s: %s", name, std::strerror(errno));
        std::fflush(nullptr);
        _exit(2);  // the host lock is held: no exit handlers
    }
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        host_message("cannot map the handheld's %s: %s", name, std::strerror(errno));
        std::fflush(nullptr);
        _exit(2);  // the host lock is held: no exit handlers
    }
    *view = static_cast<uint8_t*>(map);
    return fd;
}

static void memory_clear(int fd, size_t bytes) {
    // Drops the pages: every mapping reads zeros again, without touching 32 MB.
    fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

void memory_reset_locked() {
    if (host_memory.ram_fd < 0) {
        host_memory.ram_fd = memory_file("ram", HOST_RAM_BYTES, &host_memory.ram);
        host_memory.window_fd = memory_file("registers", HOST_WINDOW_BYTES, &host_memory.window);
        return;
    }
    memory_clear(host_memory.ram_fd, HOST_RAM_BYTES);
    memory_clear(host_memory.window_fd, HOST_WINDOW_BYTES);
}

static void* memory_map_file(int fd, uint64_t file_offset, size_t length, int protection, int flags) {
    if ((file_offset & 0xFFF) != 0 || length == 0) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // The program's own flags decide shared or private, as on the device.
    return mmap(nullptr, length, protection, flags, fd, static_cast<off_t>(file_offset));
}

void* memory_map_mem_locked(size_t length, int protection, int flags, uint64_t physical) {
    if (physical >= HOST_RAM_PHYS && physical - HOST_RAM_PHYS < HOST_RAM_BYTES &&
        length <= HOST_RAM_BYTES - (physical - HOST_RAM_PHYS))
        return memory_map_file(host_memory.ram_fd, physical - HOST_RAM_PHYS, length, protection, flags);
    if (physical == HOST_WINDOW_PHYS && length <= HOST_WINDOW_BYTES)
        return memory_map_file(host_memory.window_fd, 0, length, protection, flags);
    errno = ENXIO;
    return MAP_FAILED;
}

void* memory_map_fb_locked(int fb, size_t length, int protection, int flags, uint64_t offset) {
    if (offset >= HOST_FB_BYTES || length > HOST_FB_BYTES - offset) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return memory_map_file(host_memory.ram_fd, HOST_FB_PHYS[fb] - HOST_RAM_PHYS + offset, length, protection,
                           flags);
}

const uint8_t* memory_at(uint32_t physical, size_t length) {
    if (physical < HOST_RAM_PHYS || physical - HOST_RAM_PHYS >= HOST_RAM_BYTES ||
        length > HOST_RAM_BYTES - (physical - HOST_RAM_PHYS))
        return nullptr;
    return host_memory.ram + (physical - HOST_RAM_PHYS);
}

uint8_t* memory_window() { return host_memory.window; }
