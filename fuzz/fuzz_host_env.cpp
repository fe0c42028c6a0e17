// The virtual handheld's settings from the environment, read as host_reset
// reads them. Input: "NAME=VALUE" lines for the variables it reads (others
// are left out). Only the reading is fuzzed: the settings it accepts act on
// the PC itself (a WAV file written where it names, a time limit that ends
// the process, a throttle against real time).
#include <cstdlib>
#include <string>

#include "host/host.h"

static const char* const variables[] = {"TOLVERN_HOST",         "TOLVERN_HOST_SPEED",   "TOLVERN_HOST_INPUT",
                                        "TOLVERN_HOST_SNAPSHOT", "TOLVERN_HOST_WAV",    "TOLVERN_HOST_BATTERY",
                                        "TOLVERN_HOST_TIMEOUT_MS", "DISPLAY",           "WAYLAND_DISPLAY"};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* name : variables) unsetenv(name);
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line.find('\0') != std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        for (const char* known : variables)
            if (name == known) setenv(known, line.c_str() + equals + 1, 1);
    }
    std::string error;
    host_environment_valid(&error);
    return 0;
}
