// The virtual handheld's settings from the environment, read as host_reset
// reads them. Input: "NAME=VALUE" lines for the variables it reads (others
// are left out; of a name given twice, the last line counts). Only the reading
// is fuzzed: the settings it accepts act on the PC itself (a WAV file written
// where it names, a time limit that ends the process, a throttle against real
// time).
//
// The variables are put with putenv from strings of the harness's own, one
// for each name, instead of setenv: the C library keeps every string setenv
// ever made until the process ends, so a long run would grow without bound.
#include <cstdlib>
#include <iterator>
#include <string>

#include "host/host.h"

static const char* const variables[] = {"TOLVERN_HOST",         "TOLVERN_HOST_SPEED",   "TOLVERN_HOST_INPUT",
                                        "TOLVERN_HOST_SNAPSHOT", "TOLVERN_HOST_WAV",    "TOLVERN_HOST_BATTERY",
                                        "TOLVERN_HOST_TIMEOUT_MS", "TOLVERN_HOST_VERBOSE", "DISPLAY",
                                        "WAYLAND_DISPLAY"};
constexpr size_t VARIABLES = std::size(variables);

// "NAME=VALUE" of each variable set for the current input; the environment
// points into these strings, so each is changed only while its name is unset.
static std::string assignments[VARIABLES];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* name : variables) unsetenv(name);
    bool given[VARIABLES] = {};
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line.find('\0') != std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        for (size_t i = 0; i < VARIABLES; i++) {
            if (name != variables[i]) continue;
            assignments[i] = line;
            given[i] = true;
        }
    }
    for (size_t i = 0; i < VARIABLES; i++)
        if (given[i]) putenv(assignments[i].data());
    std::string error;
    host_environment_valid(&error);
    return 0;
}
