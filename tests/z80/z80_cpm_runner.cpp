// Runs a CP/M-80 .com program on the Z80 core through the real page table and
// hooks, with just enough CP/M around it: the program at 0x0100, the BDOS
// entry at 0x0005 (C = 2 prints E, C = 9 prints the string at DE up to '$')
// and a jump to 0x0000 ending the run. Prints what the program prints.
//
// For the instruction exercisers it then checks the result: "Tests complete"
// must appear and no group may report "ERROR". Prints the run time and the
// emulated MHz.
//
//   z80_cpm_runner FILE.com
//
// A missing file skips (exit 77) unless TOLVERN_REQUIRE_TESTDATA=1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "z80/z80.h"

namespace {

constexpr int SKIP_EXIT_CODE = 77;
constexpr uint16_t PROGRAM_START = 0x0100;
constexpr uint16_t BDOS_ADDRESS = 0xF000; // also the top of the program's stack
constexpr uint8_t BDOS_PORT = 0xFF;
constexpr uint8_t EXIT_PORT = 0xFE;
constexpr int64_t CYCLE_LIMIT = 200'000'000'000; // far beyond any exerciser: a hang

uint8_t memory[0x10000];
std::string printed;
bool finished;

void write_byte(int address, int value) {
    memory[address & 0xFFFF] = static_cast<uint8_t>(value);
}

int port_read(int) {
    return 0xFF;
}

void print(char c) {
    printed += c;
    std::fputc(c, stdout);
    if (c == '\n') std::fflush(stdout);
}

void port_write(int port, int) {
    if ((port & 0xFF) == EXIT_PORT) {
        finished = true;
        return;
    }
    if ((port & 0xFF) != BDOS_PORT) return;
    uint8_t function = z80_regs.bc & 0xFF;
    if (function == 2) {
        print(static_cast<char>(z80_regs.de & 0xFF));
    } else if (function == 9) {
        for (uint16_t a = z80_regs.de; memory[a] != '$' && printed.size() < (1u << 20); a++)
            print(static_cast<char>(memory[a]));
    }
}

int acknowledge(int) {
    return 0xFF;
}

bool load_program(const char* path, bool& missing) {
    FILE* file = std::fopen(path, "rb");
    missing = file == nullptr;
    if (!file) return false;
    size_t room = BDOS_ADDRESS - PROGRAM_START;
    size_t size = std::fread(memory + PROGRAM_START, 1, room, file);
    bool fits = std::fgetc(file) == EOF;
    std::fclose(file);
    if (!fits)
        std::fprintf(stderr, "%s: larger than the %zu bytes of program memory\n", path, room);
    return fits && size > 0;
}

void set_up_machine() {
    const uint8_t warm_boot[] = {0xD3, EXIT_PORT, 0x76};                        // OUT (FE),A; HALT
    const uint8_t bdos_jump[] = {0xC3, BDOS_ADDRESS & 0xFF, BDOS_ADDRESS >> 8}; // JP BDOS
    const uint8_t bdos[] = {0xD3, BDOS_PORT, 0xC9};                             // OUT (FF),A; RET
    std::memcpy(memory, warm_boot, sizeof warm_boot);
    std::memcpy(memory + 5, bdos_jump, sizeof bdos_jump);
    std::memcpy(memory + BDOS_ADDRESS, bdos, sizeof bdos);
    for (int page = 0; page < Z80_PAGE_COUNT; page++) {
        z80_read_pages[page] = memory + page * Z80_PAGE_SIZE;
        z80_write_pages[page] = memory + page * Z80_PAGE_SIZE;
    }
    z80_write_byte = write_byte;
    z80_port_read = port_read;
    z80_port_write = port_write;
    z80_reset();
    z80_clear_cycle_total();
    // SP from the BDOS address at 0x0006, with a return to the warm boot on it.
    z80_regs.sp = BDOS_ADDRESS - 2;
    memory[z80_regs.sp] = memory[z80_regs.sp + 1] = 0;
    z80_regs.pc = PROGRAM_START;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Checks the exerciser's report; prints and counts what is wrong.
int check_report() {
    int failures = 0;
    int ok_groups = 0;
    for (const std::string& line : lines_of(printed)) {
        if (line.find("ERROR") != std::string::npos) {
            std::printf("runner: failed: %s\n", line.c_str());
            failures++;
        } else if (line.find("OK") != std::string::npos) {
            ok_groups++;
        }
    }
    if (printed.find("Tests complete") == std::string::npos) {
        std::printf("runner: \"Tests complete\" missing\n");
        failures++;
    }
    std::printf("runner: %d groups OK, %d failures\n", ok_groups, failures);
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.com\n", argv[0]);
        return 2;
    }

    bool missing = false;
    if (!load_program(argv[1], missing)) {
        if (!missing) return 1;
        const char* require = std::getenv("TOLVERN_REQUIRE_TESTDATA");
        if (require && std::strcmp(require, "1") == 0) {
            std::printf("%s is missing and TOLVERN_REQUIRE_TESTDATA=1\n", argv[1]);
            return 1;
        }
        std::printf("skipped: %s not found (the shared test data is absent)\n", argv[1]);
        return SKIP_EXIT_CODE;
    }

    if (!z80_init(0, 0, nullptr, acknowledge)) {
        std::fprintf(stderr, "cannot allocate the CPU's flag tables\n");
        return 1;
    }
    set_up_machine();

    auto start = std::chrono::steady_clock::now();
    while (!finished && z80_cycles_elapsed() < CYCLE_LIMIT)
        z80_execute(1'000'000);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int64_t cycles = z80_cycles_elapsed();

    std::printf("\nrunner: %lld cycles in %.1f s, %.0f emulated MHz\n",
                static_cast<long long>(cycles), seconds, cycles / seconds / 1e6);
    if (!finished) {
        std::printf("runner: no return to CP/M within %lld cycles\n",
                    static_cast<long long>(CYCLE_LIMIT));
        return 1;
    }
    return check_report() == 0 ? 0 : 1;
}
