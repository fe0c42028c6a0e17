// A 64 KB RAM machine around the Z80 core for the unit tests: the page table
// points into one array, the hooks record every write and port access, and a
// table of instruction cases sets registers, runs and checks them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "z80/z80_internal.h"

struct BusAccess {
    int address; // memory address or 16-bit port
    int value;
    bool operator==(const BusAccess&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const BusAccess& access) {
    return out << std::hex << "{0x" << access.address << ", 0x" << access.value << "}" << std::dec;
}

// What a case sets before it runs and checks afterwards. CYCLES is the growth
// of the cycle total, R and all others the values themselves; MEM names a byte
// at `address`.
enum class Reg {
    PC,
    SP,
    AF,
    BC,
    DE,
    HL,
    IX,
    IY,
    WZ,
    AF2,
    BC2,
    DE2,
    HL2,
    A,
    F,
    B,
    C,
    D,
    E,
    H,
    L,
    I,
    R,
    R_BIT7,
    IFF1,
    IFF2,
    IM,
    HALTED,
    EI_DELAY,
    MEM,
    CYCLES,
    EFFECTIVE_ADDRESS,
};

struct RegValue {
    Reg reg;
    uint32_t value;
    uint16_t address = 0; // MEM only
};

struct InstructionCase {
    std::string name{};
    std::vector<uint8_t> code{}; // placed at ORIGIN, where PC starts
    int64_t budget = 1;          // 1 runs exactly one instruction
    std::vector<RegValue> before{};
    std::vector<RegValue> after{};
    // When given, the exact sequence of hook calls.
    std::optional<std::vector<BusAccess>> writes{};
    std::optional<std::vector<BusAccess>> port_writes{};
    std::optional<std::vector<int>> port_reads{};
};

constexpr uint16_t ORIGIN = 0x1000;

class Z80Machine : public ::testing::Test {
  protected:
    static inline uint8_t memory[0x10000];
    static inline std::vector<BusAccess> writes;
    static inline std::vector<BusAccess> port_writes;
    static inline std::vector<int> port_reads;
    static inline uint8_t port_input = 0xFF;
    static inline int acknowledge_calls = 0;
    static inline int acknowledge_value = 0xFF;

    void SetUp() override;
    // A fresh CPU (z80_init, z80_reset) on cleared memory and logs; the hooks stay.
    static void power_on();
    static int acknowledge(int line);

    static void load(uint16_t address, std::initializer_list<uint8_t> bytes);
    static void load(uint16_t address, const std::vector<uint8_t>& bytes);
    static void set(const RegValue& value);
    static uint32_t get(const RegValue& value, int64_t cycles_run);
    // Runs z80_execute once and returns the cycles it added to the total.
    static int64_t run(int64_t budget);
    static void run_cases(const std::vector<InstructionCase>& cases);
};
