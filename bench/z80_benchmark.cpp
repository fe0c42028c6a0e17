// Speed of the Z80 core: emulated Z80 MHz (cycles per host microsecond) for a
// loop of unprefixed instructions and for a mix of prefixed ones, run in
// scanline-sized calls as the frame loop does. x_realtime is the number of
// emulated seconds per host second at the console's 3.58 MHz.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "z80/z80.h"

namespace {

constexpr int LINE_CYCLES = 227;
constexpr int LINES_PER_FRAME = 262;
constexpr double CONSOLE_HZ = 3'579'545.0;

uint8_t memory[0x10000];
uint8_t rom_write_sink[Z80_PAGE_SIZE];

// clang-format off
// Loads, ALU, INC, a write, PUSH/POP, CALL/RET and a DJNZ loop.
const std::vector<uint8_t> unprefixed_loop = {
    0x21, 0x00, 0xC0,  // LD HL,0xC000
    0x11, 0x00, 0xD0,  // LD DE,0xD000
    0x01, 0x00, 0x00,  // LD BC,0
    0x7E,              // loop: LD A,(HL)
    0x80,              // ADD A,B
    0x12,              // LD (DE),A
    0x23,              // INC HL
    0x1C,              // INC E
    0xA9,              // XOR C
    0x4F,              // LD C,A
    0xC5,              // PUSH BC
    0xC1,              // POP BC
    0xCD, 0x20, 0x00,  // CALL 0x0020
    0x10, 0xF2,        // DJNZ loop
    0xC3, 0x09, 0x00,  // JP loop
    0, 0, 0, 0, 0, 0,  // up to 0x0020
    0x07,              // RLCA
    0xC9,              // RET
};

// Indexed loads and ALU, DD CB and CB forms, 16-bit ADC/SBC, NEG and LDI.
const std::vector<uint8_t> prefixed_mix = {
    0xDD, 0x21, 0x00, 0xC0,  // LD IX,0xC000
    0xFD, 0x21, 0x00, 0xD0,  // LD IY,0xD000
    0x21, 0x00, 0xE0,        // LD HL,0xE000
    0x11, 0x00, 0xE1,        // LD DE,0xE100
    0xDD, 0x7E, 0x01,        // loop: LD A,(IX+1)
    0xFD, 0x86, 0x02,        // ADD A,(IY+2)
    0xDD, 0x77, 0x03,        // LD (IX+3),A
    0xDD, 0xCB, 0x00, 0x5E,  // BIT 3,(IX+0)
    0xFD, 0xCB, 0x01, 0xCE,  // SET 1,(IY+1)
    0xCB, 0x00,              // RLC B
    0xCB, 0x39,              // SRL C
    0xED, 0x5A,              // ADC HL,DE
    0xED, 0x42,              // SBC HL,BC
    0xDD, 0x23,              // INC IX
    0xED, 0x44,              // NEG
    0x01, 0x01, 0x00,        // LD BC,1
    0xED, 0xA0,              // LDI
    0xFD, 0x2C,              // INC IYl
    0xC3, 0x0E, 0x00,        // JP loop
};

// clang-format on

void write_byte(int address, int value) {
    z80_write_pages[address >> 10][address & 0x3FF] = static_cast<uint8_t>(value);
}
int port_read(int) {
    return 0xFF;
}
void port_write(int, int) {}

// The console's layout: ROM below 0xC000 (writes go to a sink), RAM above.
void set_up(const std::vector<uint8_t>& program) {
    z80_init(0, 0, nullptr, [](int) { return 0xFF; });
    std::memset(memory, 0, sizeof memory);
    std::memcpy(memory, program.data(), program.size());
    for (int page = 0; page < Z80_PAGE_COUNT; page++) {
        z80_read_pages[page] = memory + page * Z80_PAGE_SIZE;
        z80_write_pages[page] = page < 48 ? rom_write_sink : memory + page * Z80_PAGE_SIZE;
    }
    z80_write_byte = write_byte;
    z80_port_read = port_read;
    z80_port_write = port_write;
    z80_reset();
    z80_clear_cycle_total();
}

// The figures of the last run of each benchmark, printed plainly at the end.
double unprefixed_mhz;
double prefixed_mhz;

void run_frames(benchmark::State& state, const std::vector<uint8_t>& program, double& mhz) {
    set_up(program);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int line = 0; line < LINES_PER_FRAME; line++)
            z80_execute(LINE_CYCLES);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cycles = static_cast<double>(z80_cycles_elapsed());
    mhz = cycles / seconds / 1e6;
    state.counters["emulated_MHz"] = mhz;
    state.counters["x_realtime"] = cycles / seconds / CONSOLE_HZ;
}

void BM_Z80Unprefixed(benchmark::State& state) {
    run_frames(state, unprefixed_loop, unprefixed_mhz);
}
void BM_Z80PrefixedMix(benchmark::State& state) {
    run_frames(state, prefixed_mix, prefixed_mhz);
}

BENCHMARK(BM_Z80Unprefixed);
BENCHMARK(BM_Z80PrefixedMix);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("unprefixed loop: %.0f emulated Z80 MHz (%.0fx the console)\n", unprefixed_mhz,
                unprefixed_mhz * 1e6 / CONSOLE_HZ);
    std::printf("prefixed mix:    %.0f emulated Z80 MHz (%.0fx the console)\n", prefixed_mhz,
                prefixed_mhz * 1e6 / CONSOLE_HZ);
    return 0;
}
