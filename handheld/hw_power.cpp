// Mixer volume, battery LED (bit 4 of register 0x106E, lit when clear) and
// the battery level from "/dev/batt".
#include "handheld/hw_power.h"

#include <fcntl.h>
#include <linux/soundcard.h>

#include <cstdint>

#include "handheld/hw_device.h"
#include "handheld/hw_platform.h"
#include "handheld/hw_regs.h"

// OSS volume word: left channel in the low byte, right in the high byte.
int hw_set_volume(int a, int b) {
    int value = (b * 80 / 100) | ((a * 80 / 100) << 8);
    if (hw_fds[HW_FD_MIXER] == 0) return -1;  // the mixer could not be opened
    return hw_platform->ioctl(hw_fds[HW_FD_MIXER], SOUND_MIXER_WRITE_PCM, &value);
}

void hw_battery_led(int on) {
    if (on)
        hw_reg_clear_bits(0x106E, 1 << 4);
    else
        hw_reg_set_bits(0x106E, 1 << 4);
}

int hw_battery_read() {
    uint16_t level = 0;
    int fd = hw_platform->open("/dev/batt", O_RDONLY);
    if (fd < 0) return 0;
    if (hw_platform->read(fd, &level, sizeof level) < 0) level = 0;
    hw_platform->close(fd);
    return level;
}
