// The front end on the virtual handheld, started once per test program as
// main starts it (hw_init), with a hook on the button reads so that a test can
// act between emulated frames. Each test runs in a fresh start directory with
// "data", "saves" and "marquees".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "handheld/hw_sound.h"
#include "tests/common/forged_image.h"

// Called at every read of the buttons (once per input poll); empty for none.
extern std::function<void()> on_button_read;
// Button reads since the program started.
extern uint64_t button_reads;

std::string testrom_path(const char* name);  // "demo", "mapper", ...

class FrontendTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads an image and starts the machine as the game set-up does, but
    // without the sound device, so that no sound thread moves the ring: its
    // slots are this fixture's buffers. 22050 Hz, 60 frames a second.
    void start_machine(const std::string& path);
    // Runs frames without drawing.
    void run_frames(int frames);

    std::string dir;  // the start directory
    std::string saved_cwd;
    std::vector<int16_t> ring_buffers[SOUND_RING_SLOTS];
};

// A file of the given bytes; its path.
std::string write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);
