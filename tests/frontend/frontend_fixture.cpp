/*
 * Boots the front end once per process on the virtual handheld, then gives each test default
 * settings and a temporary working directory of its own. Register reads go through a copy of the
 * host's platform table whose 16-bit read counts the button polls and calls the test's hook.
 * start_machine depends on SetUp, since it copies the settings chosen there or changed by the test
 * into the machine and the audio state. It then points the sound ring at buffers that the fixture
 * owns.
 */
#include "tests/frontend/frontend_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "frontend/game.h"
#include "frontend/input.h"
#include "frontend/osd.h"
#include "frontend/run_state.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "handheld/hw_device.h"
#include "handheld/hw_platform.h"
#include "host/host.h"
#include "machine/machine.h"
#include "machine/rom.h"
#include "machine/state.h"
#include "sound/audio.h"

std::function<void()> on_button_read;
uint64_t button_reads;

constexpr uint32_t BUTTON_DIRECTIONS_REGISTER = 0x1198;  // read first by hw_read_buttons

static HwPlatform hooked_platform;

static uint16_t hooked_read16(volatile void* window, uint32_t offset) {
    if (offset == BUTTON_DIRECTIONS_REGISTER) {
        button_reads++;
        // The hook runs before the register is read, so buttons it changes are in place for this
        // very read. Calling an empty std::function would throw, hence the test.
        if (on_button_read) on_button_read();
    }
    return host_platform()->reg_read16(window, offset);
}

static void handheld_start() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("TOLVERN_HOST", "headless", 1);
    for (const char* name : {"TOLVERN_HOST_INPUT", "TOLVERN_HOST_WAV", "TOLVERN_HOST_BATTERY",
                             "TOLVERN_HOST_TIMEOUT_MS", "TOLVERN_HOST_SPEED"})
        unsetenv(name);
    // The environment is settled before this first use of the host here, and the hooked copy is
    // selected before hw_init so that the start-up already runs on it.
    hooked_platform = *host_platform();
    hooked_platform.reg_read16 = hooked_read16;
    hw_platform_select(&hooked_platform);
    hw_init(1000, 8, 44100, 16, 1, 60, 1);
}

std::string testrom_path(const char* name) { return std::string(TOLVERN_TESTROM_DIR) + "/" + name + ".sms"; }

void FrontendTest::SetUp() {
    handheld_start();
    char cwd[4096];
    saved_cwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::string pattern = ::testing::TempDir() + "frontendXXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    for (const char* sub : {"data", "saves", "marquees"}) std::filesystem::create_directory(dir + "/" + sub);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    settings_defaults();
    settings_default_keys(settings.players);
    osd_message = OsdMessage{};
    save_slot = 0;
    volume = 100;
    touchscreen_model = 0;
    fps_display_on = 0;
    fps_frame_count = 0;
    buttons_prev = 0;
    frames_drawn = 0;
    host_buttons_hold(0);
    host_battery(900);
    on_button_read = nullptr;
}

void FrontendTest::TearDown() {
    on_button_read = nullptr;
    host_buttons_hold(0);
    // The test's directory is left before it is removed.
    if (chdir(saved_cwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void FrontendTest::start_machine(const std::string& path) {
    ASSERT_LT(path.size(), sizeof rom_path);
    std::strcpy(rom_path, path.c_str());
    ASSERT_EQ(rom_load(rom_path), 1) << path;
    machine.display = static_cast<uint8_t>(settings.pal);
    audio.fps = machine.display ? 50 : 60;
    audio.psg_clock = audio.fm_clock = 3579545;
    audio.fm_core = settings.fm_chip;
    audio.sample_rate = settings.sound_rate;
    game_frame_bitmap_setup();
    // Set after rom_load, which gives the territory a default of its own that would otherwise
    // replace the setting.
    machine.territory = static_cast<uint8_t>(settings.export_region);
    machine.fm_setting = static_cast<uint8_t>(settings.fm_chip);
    machine_init();
    machine_power_on();
    for (int i = 0; i < SOUND_RING_SLOTS; i++) {
        // Two values per sample, for left and right: 22050 Hz at 60 frames gives 367 samples, so
        // 734 values.
        ring_buffers[i].assign(2 * audio.samples_per_frame, 0);
        sound_ring[i] = ring_buffers[i].data();
    }
    game_loop_start();
}

void FrontendTest::run_frames(int frames) {
    for (int i = 0; i < frames; i++) machine_run_frame(1);
}

std::string write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterator keeps whitespace bytes, and a file that cannot be opened gives an
    // empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
