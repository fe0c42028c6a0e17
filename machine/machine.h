// The emulated console around the CPU: the machine record, console and option
// codes, the pads, the core set-up and the I/O port handlers of each console
// type, and the machine's face towards the front end (init, reset, power,
// one frame at a time).
#pragma once

#include <cstdint>

// Console codes: bit 0x40 marks the Game Gear, bit 0x20 the Master System types.
enum : uint8_t {
    CONSOLE_SMS = 0x20,
    CONSOLE_SMS_JP = 0x21,  // Japanese Master System with the FM chip
    CONSOLE_GG = 0x40,
    CONSOLE_GG_BIT = 0x40,
    CONSOLE_SMS_BIT = 0x20,
};

enum : uint8_t { FM_OFF = 0, FM_CORE_A = 1, FM_CORE_B = 2 };
enum : uint8_t { TERRITORY_DOMESTIC = 0, TERRITORY_EXPORT = 1 };
enum : uint8_t { DISPLAY_NTSC = 0, DISPLAY_PAL = 1 };

constexpr int MACHINE_WORK_RAM_BYTES = 8192;

// The console record. Its layout is the one a save state stores (8220 bytes,
// little-endian, at these offsets); the state code writes it field by field.
struct MachineState {
    uint8_t work_ram[MACHINE_WORK_RAM_BYTES];  // CPU 0xC000-0xFFFF, mirrored
    uint8_t paused;          // 1 while the pause input is held
    uint8_t save_ram_used;   // cartridge RAM mapped or battery file loaded
    uint8_t territory;       // TERRITORY_*
    uint8_t console;         // CONSOLE_*
    uint8_t display;         // DISPLAY_*: 262 or 313 lines
    uint8_t fm_detect;       // last byte written to port 0xF2
    uint8_t fm_setting;      // FM_*
    uint8_t mem_control;     // port 0x3E; bit 2 makes the pad ports read open bus
    uint8_t io_control;      // port 0x3F
    uint8_t reserved[3];
    uint8_t ext_data;        // Game Gear port 1: link data
    uint8_t ext_direction;   // Game Gear port 2: link direction, 1 = input
    uint8_t serial_tx;       // Game Gear port 3
    uint8_t serial_rx;       // Game Gear port 4
    uint8_t serial_control;  // Game Gear port 5, bits 0-2 always clear
    uint8_t padding[3];
    int32_t device[2];       // controller type of each port; 1 = pad
};
static_assert(sizeof(MachineState) == 8220, "MachineState is a save-state block");

extern MachineState machine;

// Pads, written by the front end after every emulated frame.
enum : int {
    PAD_UP = 0x01,
    PAD_DOWN = 0x02,
    PAD_LEFT = 0x04,
    PAD_RIGHT = 0x08,
    PAD_BUTTON1 = 0x10,
    PAD_BUTTON2 = 0x20,
};
enum : int { SYSTEM_START = 0x01, SYSTEM_PAUSE = 0x02, SYSTEM_RESET = 0x04 };

struct PadInput {
    int pad[2];          // player 1 and 2, PAD_* bits held
    uint8_t analog[2];   // set to 0x7F by the front end; not read
    int system;          // SYSTEM_* bits held
};

extern PadInput pad_input;

// The byte an undriven data bus reads: 0 on the Master System, 0xFF on the Game Gear.
extern uint8_t bus_pullup;

// Pin levels and directions of the two controller ports for each territory and
// I/O-control value: TR A, TR B, TH A, TH B levels, then their directions (1 = input).
struct IoPins {
    uint8_t level_tr_a, level_tr_b, level_th_a, level_th_b;
    uint8_t input_tr_a, input_tr_b, input_th_a, input_th_b;
};
extern IoPins io_pin_table[2][256];
extern const IoPins* io_pin_current;

// Core set-up: CPU init, hooks, the FM override, port handlers and pull-up by
// console. 0 when the CPU's tables cannot be allocated.
int machine_core_init();
// CPU reset, work RAM, control bytes and the default memory map.
void machine_core_reset();
void machine_core_stop();
int irq_acknowledge_value(int line);

// Controller ports and the Game Gear's own ports.
void io_init();
void io_reset();
void io_stop();
void io_control_write(int value);
void io_set_device(int port, int type);
int pad_port_read(int port);
int open_bus_read();
int gg_port_read(int port);
void gg_port_write(int port, int value);

// Port handlers per console type; machine_core_init installs one pair.
void port_write_ms(int port, int value);
int port_read_ms(int port);
void port_write_ms_jp(int port, int value);
int port_read_ms_jp(int port);
void port_write_gg(int port, int value);
int port_read_gg(int port);

// Frame loop budgets, set by machine_init from frame_bitmap.cpu_speed.
extern int scanline_cycles;
extern int irq_delay_cycles;
extern const int frame_irq_line[3];

// Once per game, after the loader and the front end have filled cart, machine,
// frame_bitmap and the audio configuration. 1 when the game can start, 0 when
// the CPU could not be set up (nothing else is touched then).
int machine_init();
// Every reset: CPU, memory, ports, VDP, renderer, sound, then the battery-RAM file.
void machine_reset();
void machine_power_on();
// Writes the battery-RAM file when the game used cartridge RAM: 0 when that
// write failed.
int machine_power_off();
void machine_shutdown();
// Runs one frame of 262 or 313 scanlines; skip_render != 0 runs it without drawing.
int machine_run_frame(int skip_render);
