#include "machine/machine.h"

#include "machine/vdp.h"
#include "sound/audio.h"

// Every console decodes only some address lines: writes on A7, A6 and A0,
// reads on A7 and A6. The upper byte of the 16-bit port never matters.

namespace {

void decode_write(int port, int value, void (*vdp_write)(int, int)) {
    switch (port & 0xC1) {
    case 0x00: machine.mem_control = uint8_t(value); break;
    case 0x01: io_control_write(value); break;
    case 0x40:
    case 0x41: psg_port_write(value); break;
    case 0x80:
    case 0x81: vdp_write(port, value); break;
    default: break;  // 0xC0, 0xC1: nothing listens
    }
}

int decode_read(int port) {
    switch (port & 0xC0) {
    case 0x00: return open_bus_read();
    case 0x40: return vdp_counter_read(port);
    case 0x80: return vdp_port_read(port);
    default: return pad_port_read(port);
    }
}

}  // namespace

void port_write_ms(int port, int value) { decode_write(port, value, vdp_port_write); }

int port_read_ms(int port) { return decode_read(port); }

void port_write_ms_jp(int port, int value) {
    switch (port & 0xFF) {
    case 0xF0: fm_port_write(0, value); return;  // FM address latch
    case 0xF1: fm_port_write(1, value); return;  // FM data
    case 0xF2: fm_detect_write(value); return;
    default: decode_write(port, value, vdp_port_write); return;
    }
}

int port_read_ms_jp(int port) {
    if ((port & 0xFF) == 0xF2) return fm_detect_read() & 0xFF;
    return decode_read(port);
}

void port_write_gg(int port, int value) {
    // The Game Gear's own registers answer alone: a stereo write to port 6
    // must not also reach the memory-control byte.
    if ((port & 0xFF) <= 0x06)
        gg_port_write(port, value);
    else
        decode_write(port, value, vdp_port_write_gg);
}

int port_read_gg(int port) {
    int low = port & 0xFF;
    if (low <= 0x06) return gg_port_read(low);
    if ((low & 0xC0) == 0xC0) {
        // Only the two pad ports and their first mirrors answer here.
        if (low == 0xC0 || low == 0xC1 || low == 0xDC || low == 0xDD) return pad_port_read(port);
        return open_bus_read();
    }
    return decode_read(port);
}
