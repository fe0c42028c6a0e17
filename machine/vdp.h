// The video display processor's programming model: VRAM and CRAM, the sixteen
// registers, the two-byte control protocol, the data port with its read-ahead
// buffer, status and interrupt flags, display height and table bases, and the
// V and H counters.
#pragma once

#include <array>
#include <cstdint>

constexpr int VDP_VRAM_BYTES = 16384;
constexpr int VDP_CRAM_BYTES = 64;

// Stored in save states: 16516 bytes, little-endian, at these offsets; the
// state code writes it field by field.
struct VdpState {
    uint8_t vram[VDP_VRAM_BYTES];
    uint8_t cram[VDP_CRAM_BYTES];  // Master System: bytes 0-31; Game Gear: 32 LE words
    uint8_t regs[16];
    uint8_t status;                // bit 7 frame interrupt, 6 sprite overflow, 5 collision
    uint8_t first_byte;            // first control byte of a command
    uint8_t second_byte_pending;
    uint8_t read_buffer;           // data-port read-ahead
    uint8_t access_code;           // 0-3
    uint8_t padding0;
    uint16_t address;              // 14 bits
    int32_t legacy_bases[5];       // table bases of the other display modes; not read
    int32_t name_table_base;
    int32_t sprite_table_base;
    int32_t line;                  // scanline being run
    int32_t line_counter;          // line-interrupt down-counter
    uint8_t height;                // 192, 224 or 240
    uint8_t height_mode;           // 0, 1, 2
    uint8_t display_mode;          // mode bits; not read
    uint8_t frame_irq_pending;
    uint8_t line_irq_pending;
    uint8_t padding1;
    uint16_t cram_word_latch;      // Game Gear CRAM word being assembled
};
static_assert(sizeof(VdpState) == 16516, "VdpState is a save-state block");

extern VdpState vdp;

// V counter tables by display * 4 + height_mode; NTSC 262 entries, PAL 313.
extern const uint8_t* const vcount_tables[8];
constexpr int VDP_HCOUNT_ENTRIES = 342;
extern const std::array<uint8_t, VDP_HCOUNT_ENTRIES> hcount_table;

void vdp_port_write(int port, int value);     // Master System: data (even), control (odd)
void vdp_port_write_gg(int port, int value);  // Game Gear: CRAM written in 16-bit words
int vdp_port_read(int port);                  // data (even) or status (odd)
int vdp_counter_read(int port);               // V counter (even) or H counter (odd)
void vdp_register_write(int reg, int value);

// What registers 0 to 2 make of the display: its height, the height mode and
// the name table's base, with the mode bits.
struct VdpMode {
    uint8_t height;
    uint8_t height_mode;
    uint8_t display_mode;
    int32_t name_table_base;
};
VdpMode vdp_mode_of(const uint8_t* regs);
// Applies vdp_mode_of to the record, the viewport and the other modes' bases.
void vdp_update_mode();
void vdp_reset();
void vdp_start();
void vdp_stop();
