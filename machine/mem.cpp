#include "machine/mem.h"

#include "machine/machine.h"
#include "z80/z80.h"

#include <cstring>

CartState cart;
uint8_t unmapped_write_page[MEM_PAGE_BYTES];
uint8_t unmapped_read_page[MEM_PAGE_BYTES];

namespace {

constexpr int PAGES_PER_BANK = CART_PAGE_BYTES / MEM_PAGE_BYTES;  // 16

// Page p of the CPU map reading 1 KB `kb` of the image; the pull-up page where
// the image (shorter than the default map or not loaded) has nothing there.
const uint8_t* image_page(uint32_t kb) {
    uint32_t end = (kb + 1) * MEM_PAGE_BYTES;
    if (!cart.rom || end > cart.rom_size) return unmapped_read_page;
    return cart.rom + kb * MEM_PAGE_BYTES;
}

void map_rom_bank(int first_page, int last_page, int bank) {
    for (int p = first_page; p <= last_page; p++)
        z80_read_pages[p] = image_page(uint32_t(bank) * PAGES_PER_BANK + (p & 15));
}

void map_save_ram(int first_page, int last_page, int base) {
    for (int p = first_page; p <= last_page; p++) {
        uint8_t* page = cart.save_ram + base + (p & 15) * MEM_PAGE_BYTES;
        z80_read_pages[p] = page;
        z80_write_pages[p] = page;
    }
    machine.save_ram_used = 1;
}

void map_rom_writes(int first_page, int last_page) {
    for (int p = first_page; p <= last_page; p++) z80_write_pages[p] = unmapped_write_page;
}

void map_work_ram() {
    for (int p = 48; p < 64; p++) {
        uint8_t* page = machine.work_ram + (p & 7) * MEM_PAGE_BYTES;
        z80_read_pages[p] = page;
        z80_write_pages[p] = page;
    }
}

// A bank number brought into the image by the modulo. An image without a whole
// page never reaches the mappers (the loader refuses it); should one, bank 0
// reads the pull-up through image_page.
int bank_in_image(int value) { return cart.page_count ? value % cart.page_count : 0; }

// Bits 0-1 of the control register shift the bank by 24, 16 or 8 pages.
int shifted_bank(int bank, int control) {
    int n = control & 3;
    return n ? bank_in_image(bank + (4 - n) * 8) : bank;
}

void store(int address, int value) {
    z80_write_pages[address >> 10][address & 0x3FF] = uint8_t(value);
}

}  // namespace

void bank_register_write(int reg, int value) {
    int bank = shifted_bank(bank_in_image(value), cart.bank_regs[0]);
    cart.bank_regs[reg] = uint8_t(value);
    bool codemasters = cart.mapper == MAPPER_CODEMASTERS;

    switch (reg) {
    case 0:
        if (value & 0x08) {
            map_save_ram(32, 47, value & 0x04 ? 0x4000 : 0);
        } else {
            map_rom_bank(32, 47, shifted_bank(bank_in_image(cart.bank_regs[3]), value));
            map_rom_writes(32, 47);
        }
        if (value & 0x10)
            map_save_ram(48, 63, 0);
        else
            map_work_ram();
        break;
    case 1:
        // The first 1 KB always shows the start of the image, except with the
        // Codemasters mapper, whose bank 0 register covers it too.
        map_rom_bank(codemasters ? 0 : 1, 15, bank);
        break;
    case 2:
        map_rom_bank(16, 31, bank);
        if (codemasters) {
            if (value & 0x80) {
                map_save_ram(40, 47, 0);
            } else {
                map_rom_bank(40, 47, bank_in_image(cart.bank_regs[3]));
                map_rom_writes(40, 47);
            }
        }
        break;
    case 3:
        if (cart.bank_regs[0] & 0x08) break;
        map_rom_bank(32, codemasters && (cart.bank_regs[2] & 0x80) ? 39 : 47, bank);
        break;
    }
}

void mem_write_unbanked(int address, int value) { store(address, value); }

void mem_write_sega(int address, int value) {
    // The registers sit in the last four bytes of the address space, and the
    // store still reaches the RAM behind them.
    if (address >= 0xFFFC) bank_register_write(address & 3, value);
    store(address, value);
}

void mem_write_codemasters(int address, int value) {
    switch (address) {
    case 0x0000: bank_register_write(1, value); break;
    case 0x4000: bank_register_write(2, value); break;
    case 0x8000: bank_register_write(3, value); break;
    default: store(address, value); break;
    }
}

void mem_write_korean(int address, int value) {
    if (address == 0xA000)
        bank_register_write(3, value);
    else
        store(address, value);
}

void mem_select_write_handler() {
    switch (cart.mapper) {
    case MAPPER_CODEMASTERS: z80_write_byte = mem_write_codemasters; break;
    case MAPPER_KOREAN: z80_write_byte = mem_write_korean; break;
    case MAPPER_NONE: z80_write_byte = mem_write_unbanked; break;
    default: z80_write_byte = mem_write_sega; break;
    }
}

void mem_build_default_map() {
    for (int p = 0; p < 48; p++) z80_read_pages[p] = image_page(p & 0x1F);
    map_rom_writes(0, 47);
    map_work_ram();
}

void mem_reset(uint8_t pullup) {
    std::memset(unmapped_write_page, pullup, sizeof unmapped_write_page);
    std::memset(unmapped_read_page, pullup, sizeof unmapped_read_page);
    mem_build_default_map();
    bool split = cart.mapper == MAPPER_CODEMASTERS || cart.mapper == MAPPER_KOREAN;
    const uint8_t defaults[4] = {0, 0, 1, uint8_t(split ? 0 : 2)};
    std::memcpy(cart.bank_regs, defaults, sizeof defaults);
    mem_select_write_handler();
}
