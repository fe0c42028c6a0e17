// A halted CPU takes the passes left in its budget in one step. The run loop
// that fetches the HALT again on every pass is kept here as the reference:
// both run the same random scenarios (programs that halt in different ways,
// budgets, interrupt line changes, NMIs, R values) and must leave the same
// registers, cycle counters, memory and bus activity after every call.
#include <cstring>
#include <random>

#include "tests/z80/z80_test_machine.h"
#include "z80/z80_ops_main.h"

namespace {

// The run loop with every pass over a HALT fetched and executed on its own.
void reference_execute(int64_t cycles) {
    z80_cycles_requested = cycles;
    z80_cycles_left = cycles;
    z80_in_execute = 1;
    if (z80_regs.nmi_pending) z80_take_nmi();
    while (z80_cycles_left > 0) {
        if (z80_regs.irq_line && z80_regs.iff1 && !z80_regs.ei_delay) {
            z80_take_interrupt();
            z80_regs.ei_delay = 0;
            if (z80_cycles_left <= 0) break;
        }
        z80_regs.ei_delay = 0;
        z80_step_r();
        uint8_t op = z80_fetch();
        z80_cycles_left -= z80_cycles_main[op];
        switch (op) {
#define Z80_CASE(n)                                                                                \
    case n: z80_opcode<&Z80Registers::hl, n>(); break;
            Z80_EACH_BYTE(Z80_CASE)
#undef Z80_CASE
        }
    }
    z80_cycle_total += z80_cycles_requested - z80_cycles_left;
    z80_in_execute = 0;
}

// Ways into a HALT at 0x1000, each looping back to it after an interrupt.
const std::vector<uint8_t> programs[] = {
    {0x76, 0x18, 0xFD},                   // HALT; JR back
    {0xFB, 0x76, 0x18, 0xFC},             // EI; HALT; JR back
    {0xF3, 0x76, 0x18, 0xFC},             // DI; HALT: only an NMI ends it
    {0xDD, 0x76, 0x18, 0xFC},             // HALT under a DD prefix
    {0x00, 0x00, 0x0C, 0x76, 0x18, 0xFA}, // NOP; NOP; INC C; HALT; JR back
};

constexpr int SCENARIOS = 400;
constexpr int CALLS = 40;                // calls of the run loop per scenario
constexpr int STORED_HALTED_OFFSET = 56; // the halted byte in the stored register block

struct Step {
    int irq_line; // the level before the call
    bool nmi;     // an NMI edge before the call
    int64_t budget;
};

struct Scenario {
    int program;
    bool handler_enables; // the interrupt handler ends with EI
    Z80Registers start;
    std::vector<Step> steps;
};

// What a call leaves behind.
struct Outcome {
    uint8_t registers[Z80_STORED_BLOCK_SIZE];
    int64_t cycles_left, cycle_total;
    size_t writes;
    int acknowledges;
    bool operator==(const Outcome& o) const {
        return std::memcmp(registers, o.registers, sizeof registers) == 0 &&
               cycles_left == o.cycles_left && cycle_total == o.cycle_total && writes == o.writes &&
               acknowledges == o.acknowledges;
    }
};

class HaltTest : public Z80Machine {
  protected:
    static Scenario random_scenario(std::mt19937& random) {
        auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        Scenario s{};
        s.program = below(static_cast<int>(std::size(programs)));
        s.handler_enables = below(2) == 0;
        Z80Registers& r = s.start;
        r.pc = below(3) == 0 ? 0x1000 + below(3) : 0x1000;
        r.sp = 0xF000;
        r.r = static_cast<uint8_t>(random());
        r.r_bit7 = below(2) ? 0x80 : 0;
        r.iff1 = r.iff2 = static_cast<uint8_t>(below(2));
        r.halted = static_cast<uint8_t>(below(2));
        r.interrupt_mode = static_cast<uint8_t>(below(3));
        r.i = 0x80;
        r.irq_line = static_cast<uint8_t>(below(2));
        r.ei_delay = static_cast<uint8_t>(below(2));
        const int budget_ranges[] = {1, 9, 300, 3000};
        int level = r.irq_line;
        for (int k = 0; k < CALLS; k++) {
            if (below(4) == 0) level = !level;
            const bool nmi = below(20) == 0;
            const int64_t budget = below(10) == 0 ? 0 : 1 + below(budget_ranges[below(4)]);
            s.steps.push_back({level, nmi, budget});
        }
        return s;
    }

    // Runs a scenario with one of the two loops; what each call left, and the memory at the end.
    static std::vector<Outcome> play(const Scenario& s, void (*execute)(int64_t),
                                     std::vector<uint8_t>& ram) {
        power_on();
        acknowledge_calls = 0;
        load(0x1000, programs[s.program]);
        if (s.handler_enables)
            load(0x0038, {0x3C, 0xFB, 0xC9}); // INC A; EI; RET
        else
            load(0x0038, {0x3C, 0xC9});   // INC A; RET
        load(0x0066, {0x04, 0xED, 0x45}); // INC B; RETN
        load(0x80FF, {0x38, 0x00});       // the IM 2 vector
        const auto acknowledge = z80_regs.irq_acknowledge;
        z80_regs = s.start;
        z80_regs.irq_acknowledge = acknowledge;
        std::vector<Outcome> outcomes;
        for (const Step& step : s.steps) {
            z80_set_interrupt_line(Z80_IRQ_LINE, step.irq_line);
            if (step.nmi) {
                z80_set_interrupt_line(Z80_NMI_LINE, 0);
                z80_set_interrupt_line(Z80_NMI_LINE, 1);
            }
            execute(step.budget);
            Outcome o;
            z80_write_stored_block(o.registers);
            o.cycles_left = z80_cycles_left;
            o.cycle_total = z80_cycle_total;
            o.writes = writes.size();
            o.acknowledges = acknowledge_calls;
            outcomes.push_back(o);
        }
        ram.assign(memory, memory + sizeof memory);
        return outcomes;
    }
};

TEST_F(HaltTest, PassesTakenAtOnceMatchPassesFetchedOneByOne) {
    std::mt19937 random(16);
    int halted_calls = 0;
    for (int n = 0; n < SCENARIOS; n++) {
        const Scenario s = random_scenario(random);
        std::vector<uint8_t> ram, reference_ram;
        const std::vector<Outcome> got = play(s, z80_execute, ram);
        const std::vector<BusAccess> got_writes = writes;
        const std::vector<Outcome> expected = play(s, reference_execute, reference_ram);
        for (size_t k = 0; k < got.size(); k++) {
            ASSERT_TRUE(got[k] == expected[k]) << "scenario " << n << ", call " << k;
            halted_calls += got[k].registers[STORED_HALTED_OFFSET] != 0;
        }
        ASSERT_EQ(got_writes, writes) << "scenario " << n;
        ASSERT_TRUE(ram == reference_ram) << "scenario " << n;
    }
    // The scenarios really spend most of their calls halted.
    EXPECT_GT(halted_calls, SCENARIOS * CALLS / 2);
}

// The figures of a long halt, and an interrupt line that rises between calls.
TEST_F(HaltTest, LongHaltKeepsEveryPassCountedAndWakesAtTheNextCall) {
    load(0x1000, {0x76});
    z80_regs.pc = 0x1000;
    z80_regs.r = 0xF0;
    z80_regs.sp = 0xF000;
    z80_regs.interrupt_mode = 1;
    z80_regs.iff1 = z80_regs.iff2 = 1;
    EXPECT_EQ(run(100001), 100004); // 25,001 passes
    EXPECT_EQ(z80_cycles_left, -3);
    EXPECT_EQ(z80_regs.r, static_cast<uint8_t>(0xF0 + 25001));
    EXPECT_EQ(z80_regs.halted, 1);
    EXPECT_EQ(z80_regs.pc, 0x1000u);
    z80_set_interrupt_line(Z80_IRQ_LINE, 1);
    EXPECT_EQ(run(13), 13);
    EXPECT_EQ(z80_regs.pc, 0x0038u);
    EXPECT_EQ(memory[0xEFFE] | memory[0xEFFF] << 8, 0x1001);
}

} // namespace
