/*
 * Gives a harness process its own working folder, writes and removes files for it, and stops it on
 * trouble. A static path marks that the folder is set up and tells the exit handler what to
 * delete. A failed write is reported and returned to the caller, while setup errors and missing
 * cartridges abort.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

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

std::string fuzz_testrom(const char* name) {
    const std::string path = std::string(TOLVERN_TESTROM_DIR) + "/" + name + ".sms";
    if (!std::filesystem::is_regular_file(path)) fuzz_harness_fault("a test cartridge is missing; build the testroms target");
    return path;
}

void fuzz_harness_fault(const char* what) {
    std::fprintf(stderr, "fuzz harness: %s\n", what);
    std::abort();
}
