#include "frontend/game.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/osd.h"
#include "frontend/run_state.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "handheld/hw_device.h"
#include "handheld/hw_display.h"
#include "handheld/hw_platform.h"
#include "handheld/hw_sound.h"
#include "handheld/hw_timer.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/rom.h"
#include "machine/state.h"
#include "machine/video.h"
#include "sound/audio.h"

constexpr int CHIP_CLOCK_HZ = 3579545;
constexpr unsigned GAME_END_DELAY_MS = 120;
constexpr unsigned SAVE_RAM_FAILED_MS = 3000;

static int read_pos;  // the ring slot the next emulated frame goes into

int ensure_mmuhack() {
    int fd = hw_platform->open("/dev/mmuhack", O_RDWR);
    if (fd < 0) {
        hw_platform->system("/sbin/insmod -f mmuhack.o");
        fd = hw_platform->open("/dev/mmuhack", O_RDWR);
    }
    if (fd < 0) return 1;
    hw_platform->close(fd);
    return 0;
}

void game_frame_bitmap_setup() {
    frame_bitmap = FrameBitmap{};
    frame_bitmap.pixels = hw_rgb_layer.current;
    frame_bitmap.width = 256;
    frame_bitmap.height = 224;
    frame_bitmap.pitch = 320;
    frame_bitmap.depth = 8;
    frame_bitmap.granularity = 1;
    frame_bitmap.viewport.w = 256;
    frame_bitmap.viewport.h = 224;
    frame_bitmap.gg_window = machine.console == CONSOLE_GG ? settings.gg_size_orig : 0;
    frame_bitmap.cpu_speed = settings.z80_speed;
}

int game_output_restart() {
    game_frame_bitmap_setup();
    game_screen_setup();
    return hw_sound_open(settings.sound_rate, 16, 1, audio.fps);
}

void game_output_stop() {
    hw_sound_pause(1);
    screen_restore_layers();
}

GameStart game_start() {
    if (!rom_load(rom_path)) return GAME_NOT_LOADED;
    if (settings.codemasters) cart.mapper = MAPPER_CODEMASTERS;
    if (pal_export_crc(cart.crc)) {
        settings.pal = 1;
        settings.export_region = 1;
    }
    if (ram_tweak_enabled) hw_ram_timing_tweak();
    hw_set_cpu_speed(settings.cpu_mhz);
    ensure_mmuhack();
    machine.display = static_cast<uint8_t>(settings.pal);
    audio.fps = machine.display != 0 ? 50 : 60;
    audio.psg_clock = audio.fm_clock = CHIP_CLOCK_HZ;
    audio.fm_core = settings.fm_chip;
    // The device may grant another rate than the one asked: the sound is
    // mixed at the rate it plays, so that a frame fills its slot exactly.
    audio.sample_rate = game_output_restart();
    // Frames are mixed as 16-bit stereo; a device that plays another format
    // has slots too small for them.
    if (hw_sound_buffer.frame_bytes < 4 * hw_sound_buffer.samples_per_frame) {
        std::fprintf(stderr, "tolvern: the sound device does not play 16-bit stereo\n");
        game_output_stop();
        return GAME_NO_SOUND;
    }
    machine.territory = static_cast<uint8_t>(settings.export_region);
    machine.fm_setting = static_cast<uint8_t>(settings.fm_chip);
    // A CPU without its flag tables never runs: the game is refused.
    if (!machine_init()) {
        std::fprintf(stderr, "tolvern: the game cannot start: no memory for the emulated CPU\n");
        game_output_stop();
        return GAME_NO_CPU;
    }
    machine_power_on();
    // Without audio the sound thread is never released and the ring never
    // moves: the loop would wait for ever.
    if (!audio.enabled) {
        if (audio.sample_rate == settings.sound_rate)
            std::fprintf(stderr, "tolvern: the sound cannot start at %d Hz (8000 to 48000 Hz work)\n",
                         settings.sound_rate);
        else
            std::fprintf(stderr,
                         "tolvern: the sound cannot start at %d Hz: the sound device plays %d Hz (8000 to 48000 "
                         "Hz work)\n",
                         settings.sound_rate, audio.sample_rate);
        machine_shutdown();
        game_output_stop();
        return GAME_NO_SOUND;
    }
    game_loop_start();
    return GAME_STARTED;
}

void game_loop_start() {
    game_running = 1;
    frames_drawn = 0;
    read_pos = 0;
}

static int ring_next(int slot) { return slot + 1 > SOUND_RING_SLOTS - 1 ? 0 : slot + 1; }

bool game_burst() {
    for (int n = FRAME_BURST_LIMIT;;) {
        const int pos = sound_ring_pos.load(std::memory_order_relaxed);
        const int write_pos = pos == 0 ? SOUND_RING_SLOTS - 1 : pos - 1;
        if (write_pos == read_pos) return n < FRAME_BURST_LIMIT;  // caught up
        int16_t* slot = sound_ring[read_pos];
        read_pos = ring_next(read_pos);
        if (read_pos == write_pos) {  // the newest frame is the one shown
            machine_run_frame(0);
            present_frame();
            frames_drawn++;
        } else {
            machine_run_frame(1);
        }
        game_running = poll_input();
        audio_mix_stereo(slot, audio.samples_per_frame);
        if (read_pos == write_pos) return true;
        if (--n == 0) {
            // Too far behind: give the lost time up; the skipped slots play
            // their old samples again.
            read_pos = write_pos;
            return true;
        }
    }
}

// Between frames the loop spins until the sound thread moves the ring on.
void game_run() {
    while (game_running)
        if (!game_burst()) hw_platform->spin_wait();
}

// What the game kept in its battery RAM is lost: the player reads it over the
// game's picture before the game leaves. The message is taken up by one
// presented frame and drawn by the next.
static void show_save_ram_failure() {
    hw_sound_pause(1);  // the ring would play its last frames again meanwhile
    osd_message.frames_left = 0;
    osd_message_set(OSD_SAVE_RAM_FAILED);
    present_frame();
    present_frame();
    hw_delay_ms(SAVE_RAM_FAILED_MS);
}

void game_end() {
    if (!machine_power_off()) show_save_ram_failure();
    machine_shutdown();
    osd_message.frames_left = 0;
    osd_message.text[0] = '\0';
    save_slot = 0;
    game_output_stop();
    hw_delay_ms(GAME_END_DELAY_MS);
}
