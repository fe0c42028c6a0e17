// The host's settings, from the environment; the program's command line is
// left as it is.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "host/host_internal.h"

// Turns the TOLVERN_HOST variables into a HostConfig, stopping at the first value it cannot
// accept. config_from_environment fills a local copy and hands it over only once all checks have
// passed, so a refusal leaves the caller's settings untouched. config_read_environment stores the
// result in host_config or ends the process; host_environment_valid runs the same checks and drops
// the settings.
HostConfig host_config;

// The whole text must be one number: "5x" leaves a tail and is refused. The range test is negated
// so that NaN, which fails both comparisons, is refused too.
static bool config_number(const char* text, double low, double high, double* out) {
    // strtod sets errno on a range error but never clears it, so a stale value would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(value >= low && value <= high)) return false;
    *out = value;
    return true;
}

// A variable set to nothing counts as unset, so its default stays.
static const char* config_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Always false, so a caller can return it directly; a bad value reads like
// TOLVERN_HOST_VERBOSE="2": expected 0 or 1.
static bool config_refuse(std::string* error, const char* name, const char* value, const char* expected) {
    *error = std::string(name) + "=\"" + value + "\": expected " + expected;
    return false;
}

bool config_from_environment(HostConfig* out, std::string* error) {
    HostConfig config;
    // Only picks the default mode; TOLVERN_HOST overrides it.
    const bool display = config_value("DISPLAY") != nullptr || config_value("WAYLAND_DISPLAY") != nullptr;
    config.mode = display ? HostMode::window : HostMode::headless;
    if (const char* mode = config_value("TOLVERN_HOST")) {
        if (std::strcmp(mode, "window") == 0) config.mode = HostMode::window;
        else if (std::strcmp(mode, "headless") == 0) config.mode = HostMode::headless;
        else return config_refuse(error, "TOLVERN_HOST", mode, "window or headless");
    }
    // The throttle divides the clock's nanoseconds by the speed: a thousandth
    // of real time keeps that within 64 bits for over 200 days.
    if (const char* speed = config_value("TOLVERN_HOST_SPEED")) {
        // 0.0005 passes the range but fails the second test, while 0 passes both.
        if (!config_number(speed, 0, 1e6, &config.speed) || (config.speed != 0 && config.speed < 0.001))
            return config_refuse(error, "TOLVERN_HOST_SPEED", speed,
                                 "a multiple of real time from 0.001 to 1000000, 0 for as fast as possible");
    }
    if (const char* input = config_value("TOLVERN_HOST_INPUT")) config.input_path = input;
    if (const char* folder = config_value("TOLVERN_HOST_SNAPSHOT")) config.snapshot_dir = folder;
    if (const char* wav = config_value("TOLVERN_HOST_WAV")) config.wav_path = wav;
    if (const char* battery = config_value("TOLVERN_HOST_BATTERY")) {
        double level = 0;
        // The range check runs first, which keeps the cast within int; 12.5 truncates to 12,
        // differs and is refused.
        if (!config_number(battery, 0, 65535, &level) || level != static_cast<int>(level))
            return config_refuse(error, "TOLVERN_HOST_BATTERY", battery, "a whole number 0 to 65535");
        config.battery = static_cast<int>(level);
    }
    if (const char* timeout = config_value("TOLVERN_HOST_TIMEOUT_MS")) {
        double ms = 0;
        // 0 is refused here: no limit is had by leaving the variable unset.
        if (!config_number(timeout, 1, 1e12, &ms) || ms != static_cast<double>(static_cast<uint64_t>(ms)))
            return config_refuse(error, "TOLVERN_HOST_TIMEOUT_MS", timeout, "a whole number of milliseconds above 0");
        config.timeout_ms = static_cast<uint64_t>(ms);
    }
    if (const char* verbose = config_value("TOLVERN_HOST_VERBOSE")) {
        if (std::strcmp(verbose, "0") != 0 && std::strcmp(verbose, "1") != 0)
            return config_refuse(error, "TOLVERN_HOST_VERBOSE", verbose, "0 or 1");
        config.verbose = verbose[0] == '1';
    }
    *out = config;
    return true;
}

void config_read_environment() {
    std::string error;
    if (!config_from_environment(&host_config, &error)) {
        host_message("%s", error.c_str());
        // _exit does not flush stdio, so buffered output must go out first.
        std::fflush(nullptr);
        _exit(2);  // the host lock is held: no exit handlers
    }
}

bool host_environment_valid(std::string* error) {
    HostConfig ignored;
    return config_from_environment(&ignored, error);
}
