#include "machine/machine.h"

#include "machine/mem.h"
#include "z80/z80.h"

#include <cstdio>
#include <cstring>

MachineState machine;
PadInput pad_input;
uint8_t bus_pullup;

namespace {

// Games that, with the FM chip on, run only on a Japanese console.
constexpr uint32_t fm_domestic_crcs[] = {0x679e1676, 0x22cca9bb, 0x79ec738b, 0x42012b7d,
                                         0xca500a43, 0xc999f353, 0xda7762af};

bool is_fm_domestic(uint32_t crc) {
    for (uint32_t listed : fm_domestic_crcs)
        if (listed == crc) return true;
    return false;
}

void install_ports(void (*write)(int, int), int (*read)(int)) {
    z80_port_write = write;
    z80_port_read = read;
}

}  // namespace

// The data bus floats high during an interrupt acknowledge: IM 0 runs RST 38h
// and IM 2 takes 0xFF as the vector's low byte.
int irq_acknowledge_value(int) { return 0xFF; }

void machine_core_reset() {
    z80_reset();
    z80_clear_cycle_total();  // the H counter counts from here
    z80_set_interrupt_line(Z80_IRQ_LINE, 0);
    std::memset(machine.work_ram, 0, sizeof machine.work_ram);
    machine.mem_control = 0xAB;
    machine.io_control = 0xFF;
    machine.paused = 0;
    machine.save_ram_used = 0;
    machine.fm_detect = 0;
    mem_reset(bus_pullup);
}

int machine_core_init() {
    // Without its flag tables the CPU cannot run: the game is not started.
    if (!z80_init(0, 0, nullptr, irq_acknowledge_value)) {
        puts("Not enough memory for the CPU's flag tables");
        return 0;
    }
    machine_core_reset();
    z80_write_byte = cart.mapper == MAPPER_CODEMASTERS ? mem_write_codemasters : mem_write_sega;
    bus_pullup = 0;

    // The FM chip exists only in the Japanese Master System, so with FM on
    // every game runs on one, a Game Gear image included.
    if (machine.fm_setting != FM_OFF) {
        machine.console = CONSOLE_SMS_JP;
        if (is_fm_domestic(cart.crc)) machine.territory = TERRITORY_DOMESTIC;
    }

    switch (machine.console) {
    case CONSOLE_SMS_JP: install_ports(port_write_ms_jp, port_read_ms_jp); break;
    case CONSOLE_GG:
        install_ports(port_write_gg, port_read_gg);
        bus_pullup = 0xFF;
        break;
    default: install_ports(port_write_ms, port_read_ms); break;
    }
    return 1;
}

void machine_core_stop() {}
