// A fresh working directory for one test, with the "saves" and "data"
// folders the machine and the settings expect; removed afterwards.
#pragma once

#include <filesystem>
#include <string>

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
