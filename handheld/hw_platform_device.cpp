// The handheld's own platform: plain system calls and volatile accesses of
// the mapped register window.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "handheld/hw_platform.h"

namespace {

int device_open(const char* path, int flags) { return ::open(path, flags); }
int device_ioctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}
int device_fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int device_usleep(unsigned microseconds) { return ::usleep(microseconds); }
int device_execl(const char* path, const char* arg0) {
    return ::execl(path, arg0, static_cast<char*>(nullptr));
}
int device_fcloseall() { return ::fcloseall(); }
void device_spin_wait() {}

uint16_t reg_read16(volatile void* window, uint32_t offset) {
    // The offset counts bytes, so it is added before the cast: 0x106E as a uint16_t index would
    // land at byte 0x20DC.
    return *reinterpret_cast<volatile uint16_t*>(static_cast<volatile uint8_t*>(window) + offset);
}
void reg_write16(volatile void* window, uint32_t offset, uint16_t value) {
    *reinterpret_cast<volatile uint16_t*>(static_cast<volatile uint8_t*>(window) + offset) = value;
}
uint32_t reg_read32(volatile void* window, uint32_t offset) {
    return *reinterpret_cast<volatile uint32_t*>(static_cast<volatile uint8_t*>(window) + offset);
}
void reg_write32(volatile void* window, uint32_t offset, uint32_t value) {
    *reinterpret_cast<volatile uint32_t*>(static_cast<volatile uint8_t*>(window) + offset) = value;
}

const HwPlatform device_platform = {
    device_open, ::close,      ::read,     ::write,     device_ioctl,
    device_fcntl, ::mmap,      ::munmap,   device_usleep, ::system,
    device_execl, ::chdir,     device_fcloseall, ::puts,      device_spin_wait,
    reg_read16,  reg_write16,  reg_read32, reg_write32,
};

}  // namespace

const HwPlatform* hw_platform_default() { return &device_platform; }
