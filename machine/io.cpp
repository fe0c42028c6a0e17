/*
 * Answers CPU reads of the controller ports and of the Game Gear's own ports, and keeps the
 * registers behind them. io_init works out the pin levels for every territory and control value
 * once; after that a control write only moves io_pin_current to another entry, and pad_port_read
 * overlays that entry's output pins on the pad bits. Pads, link port and control registers live in
 * the shared machine and pad_input records, so the table must be built before the first pad read.
 */
#include "machine/machine.h"

#include "sound/audio.h"
#include "z80/z80.h"

IoPins io_pin_table[2][256];
const IoPins* io_pin_current = &io_pin_table[TERRITORY_EXPORT][0xFF];

namespace {

// An export console drives an output pin with its output bit; a Japanese
// console reads every output pin as 0 and every input as 1.
uint8_t pin_level(int territory, int value, int direction_bit, int output_bit) {
    // With value 0xFD, direction bit 1 is clear and output bit 5 is set: TH A reads 1 on an export
    // console, 0 on a domestic one.
    int input = value >> direction_bit & 1;
    if (territory == TERRITORY_DOMESTIC) return uint8_t(input);
    return uint8_t(input ? 1 : value >> output_bit & 1);
}

// The territory is sampled here, so changing it takes effect only at the next control write or
// reset.
const IoPins& pins_for(int value) {
    return io_pin_table[machine.territory == TERRITORY_DOMESTIC ? 0 : 1][value & 0xFF];
}

int set_bit(int byte, int bit, int level) { return (byte & ~(1 << bit)) | (level & 1) << bit; }

// Link port read-back: inputs read 1, outputs the data written; bit 7 is data.
int link_read_back() {
    // Direction 0x0F with data 0xA5 gives 0xAF: the low four bits read 1 as inputs, the rest come
    // from the data.
    int direction = machine.ext_direction & 0x7F;
    return (((machine.ext_data & ~direction) | direction) & 0x7F) | (machine.ext_data & 0x80);
}

}  // namespace

void io_init() {
    for (int t = 0; t < 2; t++) {
        for (int v = 0; v < 256; v++) {
            IoPins& p = io_pin_table[t][v];
            p.input_tr_a = uint8_t(v & 1);
            p.input_th_a = uint8_t(v >> 1 & 1);
            p.input_tr_b = uint8_t(v >> 2 & 1);
            p.input_th_b = uint8_t(v >> 3 & 1);
            p.level_tr_a = pin_level(t, v, 0, 4);
            p.level_th_a = pin_level(t, v, 1, 5);
            p.level_tr_b = pin_level(t, v, 2, 6);
            p.level_th_b = pin_level(t, v, 3, 7);
        }
    }
    // Comes after the table is filled and picks the entry by machine.territory, which must be
    // settled by then.
    io_reset();
}

// All pins and link lines become inputs, so the pads show through unaltered and the link reads
// 0x7F.
void io_reset() {
    machine.io_control = 0xFF;
    io_pin_current = &pins_for(0xFF);
    machine.ext_data = 0x7F;
    machine.ext_direction = 0xFF;
    machine.serial_tx = 0;
    machine.serial_rx = 0xFF;
    machine.serial_control = 0;
}

void io_stop() {}

void io_control_write(int value) {
    machine.io_control = uint8_t(value);
    io_pin_current = &pins_for(value);
}

void io_set_device(int port, int type) {
    if (port == 0 || port == 1) machine.device[port] = type;
}

// The mask wraps PC 0 round to 0xFFFF, which is page 63, offset 0x3FF.
int open_bus_read() {
    // The data bus still holds the last byte fetched: the one before PC.
    int address = (int(z80_regs.pc) - 1) & 0xFFFF;
    return z80_read_pages[address >> 10][address & 0x3FF] | bus_pullup;
}

// Pad bits are active low: a held button clears its bit.
int pad_port_read(int port) {
    if (machine.mem_control & 0x04) return open_bus_read();
    const IoPins& pins = *io_pin_current;
    bool gg = machine.console & CONSOLE_GG_BIT;
    int result = 0xFF;

    if ((port & 1) == 0) {
        result &= ~(pad_input.pad[0] & 0x3F);
        if (gg) {
            result = (result & 0x3F) | (link_read_back() & 3) << 6;
        } else {
            if (pad_input.pad[1] & PAD_UP) result &= ~0x40;
            if (pad_input.pad[1] & PAD_DOWN) result &= ~0x80;
        }
        // A TR A pin set as output replaces player 1's button 2 in bit 5.
        if (!pins.input_tr_a) result = set_bit(result, 5, pins.level_tr_a);
        return result;
    }

    if (gg) {
        int r = link_read_back();
        // Link bits 2-5 land in bits 0-3 and link bit 6 in bit 7; bits 4-6 start at 1.
        result = 0x70 | (r >> 2 & 0x0F) | (r & 0x40) << 1;
    } else {
        result &= ~(pad_input.pad[1] >> 2 & 0x0F);  // left, right, button 1, button 2
        if (!pins.input_tr_b) result = set_bit(result, 3, pins.level_tr_b);
        if (!pins.input_th_b) result = set_bit(result, 7, pins.level_th_b);
        if (pad_input.system & SYSTEM_RESET) result &= ~0x10;
    }
    if (!pins.input_th_a) result = set_bit(result, 6, pins.level_th_a);
    return result;
}

int gg_port_read(int port) {
    switch (port & 0xFF) {
    case 0: {
        // Start is active low too: an export NTSC console with Start released reads 0xC0.
        int result = 0xE0;
        if (pad_input.system & SYSTEM_START) result &= ~0x80;
        if (machine.territory == TERRITORY_DOMESTIC) result &= ~0x40;
        if (machine.display == DISPLAY_NTSC) result &= ~0x20;
        return result;
    }
    case 1: return link_read_back();
    case 2: return machine.ext_direction;
    case 3: return machine.serial_tx;
    case 4: return machine.serial_rx;
    case 5: return machine.serial_control;
    default: return 0xFF;
    }
}

void gg_port_write(int port, int value) {
    switch (port & 0xFF) {
    case 1: machine.ext_data = uint8_t(value); break;
    case 2: machine.ext_direction = uint8_t(value); break;
    case 3: machine.serial_tx = uint8_t(value); break;
    case 5: machine.serial_control = uint8_t(value & 0xF8); break;
    case 6: psg_stereo_port_write(value); break;
    default: break;  // ports 0 and 4 are read-only
    }
}
