#include "fuzz/fuzz_support.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

static std::string start_folder;

static void remove_start_folder() {
    std::error_code ignored;
    if (!start_folder.empty()) std::filesystem::remove_all(start_folder, ignored);
}

void fuzz_enter_start_folder() {
    if (!start_folder.empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-start-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) fuzz_harness_fault("no start folder in the temporary folder");
    start_folder = pattern;
    std::atexit(remove_start_folder);
    for (const char* sub : {"data", "saves", "marquees"}) std::filesystem::create_directory(start_folder + "/" + sub);
    if (chdir(start_folder.c_str()) != 0) fuzz_harness_fault("cannot enter the start folder");
}

bool fuzz_write_file(const char* path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path, "wb");
    bool written = file != nullptr && (size == 0 || std::fwrite(data, 1, size, file) == size);
    // fclose stands first so that the file is closed even after a failed write; it also flushes,
    // so a full disk may show only here.
    if (file != nullptr) written = std::fclose(file) == 0 && written;
    // The PC's own trouble (a full disk, a folder taken away) is no fault of
    // the program: the input is passed over, with a word why.
    if (!written) std::fprintf(stderr, "fuzz harness: %s cannot be written: %s\n", path, std::strerror(errno));
    return written;
}

void fuzz_remove_file(const char* path) { std::remove(path); }

// The CRC register's four steps are worked back from the target (the top
// byte of each table entry is unique), then the bytes that take the register
// through them are found going forward.
void fuzz_force_crc32(uint8_t* data, size_t size, uint32_t target) {
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int bit = 0; bit < 8; bit++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    uint8_t steps[4];
    uint32_t state = ~target;
    for (int j = 3; j >= 0; j--) {
        int entry = 0;
        while ((table[entry] >> 24) != (state >> 24)) entry++;
        steps[j] = uint8_t(entry);
        state = (state ^ table[entry]) << 8;
    }
    uint32_t reg = ~uint32_t(crc32(0L, data, uInt(size - 4)));
    for (int j = 0; j < 4; j++) {
        data[size - 4 + j] = uint8_t((reg ^ steps[j]) & 0xff);
        reg = (reg >> 8) ^ table[steps[j]];
    }
    if (uint32_t(crc32(0L, data, uInt(size))) != target) fuzz_harness_fault("the CRC-32 was not forced");
}

std::string fuzz_testrom(const char* name) {
    const std::string path = std::string(TOLVERN_TESTROM_DIR) + "/" + name + ".sms";
    if (!std::filesystem::is_regular_file(path)) fuzz_harness_fault("a test cartridge is missing; build the testroms target");
    return path;
}

void fuzz_harness_fault(const char* what) {
    std::fprintf(stderr, "fuzz harness: %s\n", what);
    std::abort();
}
