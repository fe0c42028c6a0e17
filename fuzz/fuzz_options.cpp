// The command line of direct mode as main reads it (settings_from_command_line
// and the default keys), then the demo cartridge started through game_start
// with those settings and played for a few frames. Input: the options after
// the image, one a line.
#include <string>
#include <vector>

#include "frontend/options.h"
#include "frontend/settings.h"
#include "fuzz/fuzz_handheld.h"
#include "machine/rom.h"

constexpr int FRAMES = 3;
constexpr size_t MAX_OPTIONS = 64;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_handheld_start();
    fuzz_choose_demo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = {"tolvern", rom_path};
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size() && words.size() < MAX_OPTIONS + 2;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Arguments end at their first NUL, as they do on a real command line.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    fuzz_front_end_reset();
    settings_from_command_line(static_cast<int>(argv.size() - 1), argv.data());
    settings_default_keys(settings.players);
    fuzz_play(FRAMES);
    return 0;
}
