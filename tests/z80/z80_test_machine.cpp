/*
 * Runs tables of Z80 instruction cases on a flat RAM array. The setup points the page tables and
 * hooks at static members, because the hooks are plain function pointers that carry no object.
 * Core reads go straight through the pages, while writes and port accesses pass through hooks that
 * log them. Each case powers the machine on again, puts in code and registers, makes one
 * z80_execute call and compares registers, memory and logs with the expected values.
 */
#include "tests/z80/z80_test_machine.h"

#include <cstring>

int Z80Machine::acknowledge(int line) {
    EXPECT_EQ(line, 0);
    acknowledge_calls++;
    return acknowledge_value;
}

void Z80Machine::power_on() {
    ASSERT_TRUE(z80_init(0, 0, nullptr, acknowledge));
    std::memset(memory, 0, sizeof memory);
    writes.clear();
    port_writes.clear();
    port_reads.clear();
    // The reset keeps what z80_init put in SP and AF (0xDFF0 and 0x0040), so a case that sets
    // neither A nor F starts with A = 0 and only the Z flag set.
    z80_reset();
    z80_clear_cycle_total();
}

void Z80Machine::SetUp() {
    port_input = 0xFF;
    acknowledge_calls = 0;
    acknowledge_value = 0xFF;
    for (int page = 0; page < Z80_PAGE_COUNT; page++) {
        z80_read_pages[page] = memory + page * Z80_PAGE_SIZE;
        z80_write_pages[page] = memory + page * Z80_PAGE_SIZE;
    }
    // The core writes through this hook and not through z80_write_pages, so the hook has to store
    // the byte as well as log it, or later reads would miss it.
    z80_write_byte = [](int address, int value) {
        writes.push_back({address, value});
        memory[address] = static_cast<uint8_t>(value);
    };
    z80_port_read = [](int port) {
        port_reads.push_back(port);
        return static_cast<int>(port_input);
    };
    z80_port_write = [](int port, int value) { port_writes.push_back({port, value}); };
    power_on();
}

void Z80Machine::load(uint16_t address, std::initializer_list<uint8_t> bytes) {
    // The 16-bit address wraps from 0xFFFF to 0. These stores bypass the hook and so stay out of
    // the write log.
    for (uint8_t b : bytes)
        memory[address++] = b;
}

void Z80Machine::load(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes)
        memory[address++] = b;
}

static uint32_t Z80Registers::*pair_of(Reg reg) {
    switch (reg) {
    case Reg::PC: return &Z80Registers::pc;
    case Reg::SP: return &Z80Registers::sp;
    case Reg::AF: return &Z80Registers::af;
    case Reg::BC: return &Z80Registers::bc;
    case Reg::DE: return &Z80Registers::de;
    case Reg::HL: return &Z80Registers::hl;
    case Reg::IX: return &Z80Registers::ix;
    case Reg::IY: return &Z80Registers::iy;
    case Reg::WZ: return &Z80Registers::wz;
    case Reg::AF2: return &Z80Registers::af2;
    case Reg::BC2: return &Z80Registers::bc2;
    case Reg::DE2: return &Z80Registers::de2;
    case Reg::HL2: return &Z80Registers::hl2;
    default: return nullptr;
    }
}

static uint8_t* byte_of(Reg reg) {
    switch (reg) {
    case Reg::A: return &z80_a();
    case Reg::F: return &z80_f();
    case Reg::B: return &z80_b();
    case Reg::C: return &z80_c();
    case Reg::D: return &z80_hi(z80_regs.de);
    case Reg::E: return &z80_lo(z80_regs.de);
    case Reg::H: return &z80_hi(z80_regs.hl);
    case Reg::L: return &z80_l();
    case Reg::I: return &z80_regs.i;
    case Reg::R: return &z80_regs.r;
    case Reg::R_BIT7: return &z80_regs.r_bit7;
    case Reg::IFF1: return &z80_regs.iff1;
    case Reg::IFF2: return &z80_regs.iff2;
    case Reg::IM: return &z80_regs.interrupt_mode;
    case Reg::HALTED: return &z80_regs.halted;
    case Reg::EI_DELAY: return &z80_regs.ei_delay;
    default: return nullptr;
    }
}

static const char* name_of(Reg reg) {
    // Indexed by the enum value, so the order must follow Reg entry for entry.
    static const char* const names[] = {
        "PC",   "SP",   "AF",  "BC",     "DE",       "HL",     "IX",     "IY",
        "WZ",   "AF'",  "BC'", "DE'",    "HL'",      "A",      "F",      "B",
        "C",    "D",    "E",   "H",      "L",        "I",      "R",      "R bit 7",
        "IFF1", "IFF2", "IM",  "halted", "EI delay", "memory", "cycles", "effective address",
    };
    return names[static_cast<int>(reg)];
}

void Z80Machine::set(const RegValue& v) {
    // A pair takes the value unmasked, so a case must keep it within 16 bits: the high half of a
    // slot has to stay 0.
    if (auto pair = pair_of(v.reg))
        z80_regs.*pair = v.value;
    else if (auto byte = byte_of(v.reg))
        *byte = static_cast<uint8_t>(v.value);
    else if (v.reg == Reg::MEM)
        memory[v.address] = static_cast<uint8_t>(v.value);
    else
        ADD_FAILURE() << "cannot set " << name_of(v.reg);
}

uint32_t Z80Machine::get(const RegValue& v, int64_t cycles_run) {
    if (auto pair = pair_of(v.reg)) return z80_regs.*pair;
    if (auto byte = byte_of(v.reg)) return *byte;
    if (v.reg == Reg::MEM) return memory[v.address];
    if (v.reg == Reg::CYCLES) return static_cast<uint32_t>(cycles_run);
    return z80_effective_address;
}

int64_t Z80Machine::run(int64_t budget) {
    int64_t before = z80_cycles_elapsed();
    z80_execute(budget);
    // The total includes any overshoot: a budget of 1 spent on a NOP returns 4.
    return z80_cycles_elapsed() - before;
}

void Z80Machine::run_cases(const std::vector<InstructionCase>& cases) {
    for (const InstructionCase& c : cases) {
        SCOPED_TRACE(c.name);
        power_on();
        z80_regs.pc = ORIGIN;
        z80_regs.sp = 0xF000;
        load(ORIGIN, c.code);
        // Applied in list order after the code is loaded, so an entry can override PC, SP or a
        // code byte.
        for (const RegValue& v : c.before)
            set(v);
        int64_t cycles = run(c.budget);
        for (const RegValue& v : c.after) {
            EXPECT_EQ(get(v, cycles), v.value)
                << name_of(v.reg) << " (address " << v.address << ")";
        }
        // An absent list skips the check; a present but empty one demands that no write happened.
        if (c.writes) {
            EXPECT_EQ(writes, *c.writes);
        }
        if (c.port_writes) {
            EXPECT_EQ(port_writes, *c.port_writes);
        }
        if (c.port_reads) {
            EXPECT_EQ(port_reads, *c.port_reads);
        }
    }
}
