// The hardware layer's only way to the platform: device files, memory
// mappings, processes and the registers of the system-on-chip window.
//
// The device build fills this table with the plain system calls and volatile
// accesses; the host build fills it with the virtual handheld (host/). It is
// chosen once, before hw_init, and never changes afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct HwPlatform {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    int (*fcntl)(int fd, int command, int argument);
    void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    int (*munmap)(void* address, size_t length);
    int (*usleep)(unsigned microseconds);
    int (*system)(const char* command);
    // Replaces the process with `path`, argument list { arg0 } alone.
    int (*execl)(const char* path, const char* arg0);
    // The menu program is started from its own directory, and only once the
    // change into it has succeeded.
    int (*chdir)(const char* path);
    // Closes every open stdio stream before the process is replaced; a host
    // keeps its own recording files out of this.
    int (*fcloseall)();
    // The hardware layer's own line on the console (its banner): standard
    // output on the device; a host may keep it to itself.
    int (*puts)(const char* line);
    // The caller spins until another thread moves something in memory (the
    // game loop on the sound ring): the device spins on, so this returns at
    // once there; a host may give the processor up for a moment.
    void (*spin_wait)();

    // Registers of the 64 KB window that hw_init mapped at `window`, by byte offset.
    uint16_t (*reg_read16)(volatile void* window, uint32_t offset);
    void (*reg_write16)(volatile void* window, uint32_t offset, uint16_t value);
    uint32_t (*reg_read32)(volatile void* window, uint32_t offset);
    void (*reg_write32)(volatile void* window, uint32_t offset, uint32_t value);
};

// The table in use; null until hw_platform_select.
extern const HwPlatform* hw_platform;

// Chooses the table once at start-up (main, a test or a tool).
void hw_platform_select(const HwPlatform* platform);

// The build's own table: the device's system calls, or the virtual handheld.
const HwPlatform* hw_platform_default();
