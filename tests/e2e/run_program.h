// Runs one of the real programs as a player would, headless on the virtual
// handheld: a start directory with "data", "saves" and "marquees", an input
// script, snapshots and a WAV recording, with stdout and stderr kept.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;  // exit status, or -1 when it did not end by itself
    std::string out, err;
};

struct RunSetup {
    std::string program;             // path of tolvern or tolvern-nobattery
    std::vector<std::string> args;   // after the program's name
    std::string dir;                 // the start directory
    std::string script;              // the input script's text
    bool record_wav = false;         // to dir/sound.wav
    bool verbose = false;            // TOLVERN_HOST_VERBOSE=1
    int signal = 0;                  // sent to the program once the file below appears in dir
    std::string signal_when = {};    // (a snapshot the script takes once the moment has come)
};

// A fresh start directory with the three folders the program expects.
std::string make_start_dir();
ProgramRun run_program(const RunSetup& setup);

// A PNG snapshot as 0x00RRGGBB pixels; empty when it cannot be read.
struct Snapshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[y * width + x]; }
};
Snapshot read_snapshot(const std::string& path);

struct Wav {
    int rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;  // 16-bit only
    double seconds() const { return rate && channels ? double(samples.size()) / channels / rate : 0; }
};
Wav read_wav(const std::string& path);
