// The register window, the mappings and descriptors that hw_init makes, and
// the failure reports: what every unit of the hardware layer may reach,
// apart from start-up itself.
#include "handheld/hw_regs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "handheld/hw_coprocessor.h"
#include "handheld/hw_device.h"

int hw_fds[HW_FD_SLOTS];
volatile void* hw_regs;
uint8_t* hw_cursor_mem;
uint32_t hw_cursor_phys;
uint8_t* hw_coprocessor_mem;

// Devices already reported, so that a failing one is named only once.
static const char* hw_reported[16];

void hw_report_failure(const char* device, const char* call) {
    int saved_errno = errno;
    for (const char*& name : hw_reported) {
        if (name && std::strcmp(name, device) == 0) return;
        if (!name) {
            name = device;
            std::fprintf(stderr, "hardware: %s: %s failed: %s\n", device, call,
                         std::strerror(saved_errno));
            return;
        }
    }
}

