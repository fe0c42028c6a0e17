// Stand-ins for what the machine calls outside itself: the sound chips
// (fakes_sound.cpp, for the suites that run without them), the hardware
// palette and flip, and the on-screen message. Each records what it was given.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct FakeCalls {
    std::vector<int> psg_writes;
    std::vector<int> stereo_writes;
    std::vector<std::pair<int, int>> fm_writes;  // (is_data, value)
    std::vector<int> audio_lines;                // audio_step_line arguments
    int audio_inits = 0;
    int audio_resets = 0;
    int audio_shutdowns = 0;
    int palette_uploads = 0;
    int flips = 0;
    std::vector<int> osd_messages;
};

extern FakeCalls fake_calls;

// 1 KB per kilobyte of a self-describing image: every byte pair holds the
// kilobyte's number plus FAKE_IMAGE_TAG, so no pair reads like the pull-up.
constexpr int FAKE_IMAGE_TAG = 0x100;

void fake_reset_calls();
