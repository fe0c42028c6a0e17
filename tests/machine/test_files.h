// Files around a test: a fresh working directory with the "saves" and
// "data" folders the machine and the settings expect (removed afterwards),
// whole files in and out, and the project's own cartridges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/tolvern-test-XXXXXX";
        path_ = mkdtemp(pattern);
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directory(path_ / "saves");
        std::filesystem::create_directory(path_ / "data");
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

#ifdef TOLVERN_TESTROM_DIR
// An assembled cartridge of testroms/, built with the tests.
inline std::vector<uint8_t> testrom(const char* name) {
    return read_file(std::filesystem::path(TOLVERN_TESTROM_DIR) / name);
}
#endif
