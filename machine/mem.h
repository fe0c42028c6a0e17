// The console's 64 KB address space as the CPU sees it: the cartridge record,
// the page map every reset builds, the bank registers of the three cartridge
// mappers and the memory-write handlers installed in the CPU's write hook.
#pragma once

#include <cstdint>

enum : int {
    MAPPER_NONE = 0,
    MAPPER_SEGA = 1,
    MAPPER_CODEMASTERS = 2,
    MAPPER_KOREAN = 3,
};

constexpr int CART_PAGE_BYTES = 16384;     // one bank of the image
constexpr int CART_SAVE_RAM_BYTES = 32768; // battery-backed cartridge RAM
constexpr int MEM_PAGE_BYTES = 1024;       // one entry of the CPU page tables

struct CartState {
    uint8_t* rom;        // the image, header removed; owned by the loader
    uint32_t rom_size;   // bytes of `rom` that may be read; set by the loader with `rom`
    uint8_t page_count;  // whole 16 KB pages of the image
    uint32_t crc;        // CRC-32 of the image
    int mapper;          // MAPPER_*
    uint8_t save_ram[CART_SAVE_RAM_BYTES];
    uint8_t bank_regs[4];  // control register, then bank registers 1 to 3, as last written
};

extern CartState cart;

// Every store to a ROM area lands here; never read through the read table.
extern uint8_t unmapped_write_page[MEM_PAGE_BYTES];
// What an address without memory behind it reads: the bus pull-up value.
extern uint8_t unmapped_read_page[MEM_PAGE_BYTES];

// Applies `value` to bank register `reg` (0-3) and rewrites the pages it controls.
void bank_register_write(int reg, int value);

// The memory-write handlers; exactly one is installed in z80_write_byte.
void mem_write_unbanked(int address, int value);
void mem_write_sega(int address, int value);
void mem_write_codemasters(int address, int value);
void mem_write_korean(int address, int value);

// Installs the handler for cart.mapper: Codemasters, Korean, unbanked for
// MAPPER_NONE, the Sega handler for any other value.
void mem_select_write_handler();

// The default map: the image's first 32 KB at 0x0000-0x7FFF and its first 16 KB
// again at 0x8000-0xBFFF (ROM pages ignore writes), work RAM mirrored over
// 0xC000-0xFFFF. Pages past the end of a short image read the bus pull-up.
void mem_build_default_map();

// What every core reset does here: pull-up pages filled with `pullup`, the
// default map, the bank registers' reset values (not applied) and the handler.
void mem_reset(uint8_t pullup);
