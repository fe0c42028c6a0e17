/*
 * Starts a program as a child process in a prepared directory, waits for it with a polling loop,
 * then gathers its exit status and output. Everything passes through files in that directory: the
 * script goes in, and the redirected streams, PNG snapshots and WAV recording come out. The two
 * readers turn those last files into pixels and samples, and return an empty result when the file
 * can't be read.
 */
#include "tests/e2e/run_program.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

constexpr auto REAL_TIME_LIMIT = std::chrono::seconds(20);
constexpr char VIRTUAL_TIME_LIMIT_MS[] = "60000";

std::string make_start_dir() {
    std::string pattern = ::testing::TempDir() + "tolvernXXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    for (const char* sub : {"data", "saves", "marquees"}) fs::create_directory(pattern + "/" + sub);
    return pattern;
}

// A file that can't be opened gives an empty string, which read_wav's length check then turns into
// an empty Wav.
static std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramRun run_program(const RunSetup& setup) {
    const std::string script = setup.dir + "/input.txt", out = setup.dir + "/stdout.txt", err = setup.dir + "/stderr.txt";
    std::ofstream(script) << setup.script;
    // This list is the child's whole environment; nothing is inherited from the test process.
    std::vector<std::string> env = {"TOLVERN_HOST=headless", "TOLVERN_HOST_INPUT=" + script,
                                    "TOLVERN_HOST_SNAPSHOT=" + setup.dir,
                                    std::string("TOLVERN_HOST_TIMEOUT_MS=") + VIRTUAL_TIME_LIMIT_MS,
                                    "PATH=/usr/bin:/bin"};
    if (setup.record_wav) env.push_back("TOLVERN_HOST_WAV=" + setup.dir + "/sound.wav");
    if (setup.verbose) env.push_back("TOLVERN_HOST_VERBOSE=1");
    std::vector<std::string> words = {setup.program};
    words.insert(words.end(), setup.args.begin(), setup.args.end());
    // The pointers are taken only once both string vectors are complete, because growth could move
    // the strings and leave them dangling.
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    for (std::string& entry : env) envp.push_back(entry.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The output files are opened before chdir, so a relative dir still resolves from the old
        // directory; a relative program path is looked up from the new one.
        if (out_fd < 0 || err_fd < 0 || chdir(setup.dir.c_str()) != 0) _exit(126);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + REAL_TIME_LIMIT;
    int status = 0;
    // Signal 0 means none is wanted, so it counts as already sent.
    bool signalled = setup.signal == 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (!signalled && fs::exists(setup.dir + "/" + setup.signal_when)) {
            kill(child, setup.signal);
            signalled = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie stays behind.
            waitpid(child, &status, 0);
            ADD_FAILURE() << setup.program << " still ran after 20 s of real time";
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Death by a signal leaves run.status at -1, while a failed start shows as 126 or 127.
    if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = read_text(out);
    run.err = read_text(err);
    return run;
}

Snapshot read_snapshot(const std::string& path) {
    Snapshot shot;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return shot;
    // Must be set before PNG_IMAGE_SIZE, which derives three bytes per pixel from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return shot;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        shot.pixels.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return shot;
}

static uint32_t le32(const std::string& s, size_t at) {
    // The uint8_t casts stop sign extension: bytes 44 AC 00 00 give 0xAC44, or 44100.
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

Wav read_wav(const std::string& path) {
    Wav wav;
    const std::string bytes = read_text(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wav;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        // Clamped to the bytes present, so a cut-off chunk can't be read past the end.
        const size_t size = std::min<size_t>(le32(bytes, at + 4), bytes.size() - at - 8);
        if (id == "fmt " && size >= 16) {
            wav.channels = uint8_t(bytes[at + 10]) | uint8_t(bytes[at + 11]) << 8;
            wav.rate = static_cast<int>(le32(bytes, at + 12));
            wav.bits = uint8_t(bytes[at + 22]) | uint8_t(bytes[at + 23]) << 8;
        } else if (id == "data" && wav.bits == 16) {
            // Samples need an earlier "fmt " chunk saying 16 bits; an odd last byte is dropped.
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, wav.samples.size() * 2);
        }
        // Chunks are padded to even length: size 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return wav;
}
