// A game from set-up to end with the real sound thread playing the ring.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "frontend/game.h"
#include "frontend/osd.h"
#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "handheld/hw_display.h"
#include "handheld/hw_sound.h"
#include "host/host.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/rom.h"
#include "machine/state.h"
#include "machine/video.h"
#include "sound/audio.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t L = 1u << 10, R = 1u << 11;

class Game : public FrontendTest {
protected:
    void use_image(const std::string& path) { std::strcpy(rom_path, path.c_str()); }
    // Bursts until `frames` frames were drawn or a few seconds of real time.
    bool play_until_drawn(int frames) {
        // The frames come only as fast as the sound thread moves the ring, so a ring that stands
        // still would loop for ever without this limit. It is checked between bursts and cannot
        // cut one short.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (frames_drawn < frames && game_running) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            game_burst();
        }
        // False as well when the game stopped running before enough frames were drawn.
        return frames_drawn >= frames;
    }
};

TEST_F(Game, PalListRunsAtFiftyFramesWhateverTheSettingsSay) {
    // The image is forged to have a CRC from the PAL list. Both settings ask for the opposite, so
    // PAL and export can only come from the list.
    use_image(write_file(dir + "/europe.sms", image_with_crc(0x0047b615)));
    settings.pal = 0;
    settings.export_region = 0;
    ASSERT_EQ(game_start(), GAME_STARTED);
    EXPECT_EQ(cart.crc, 0x0047b615u);
    EXPECT_EQ(machine.display, DISPLAY_PAL);
    EXPECT_EQ(machine.territory, TERRITORY_EXPORT);
    EXPECT_EQ(audio.fps, 50);
    EXPECT_EQ(audio.lines_per_frame, 313);
    // 441 samples a frame, against 367 at 60 frames a second.
    EXPECT_EQ(hw_sound_buffer.samples_per_frame, 22050 / 50);
    game_end();

    // A CRC of 0 is not on the list, so the settings decide. Running it after the PAL game also
    // shows that the 50 frames do not carry over.
    use_image(write_file(dir + "/plain.sms", image_with_crc(0)));
    settings.pal = 0;
    settings.export_region = 0;
    ASSERT_EQ(game_start(), GAME_STARTED);
    EXPECT_EQ(audio.fps, 60);
    EXPECT_EQ(machine.territory, TERRITORY_DOMESTIC) << "from the settings, over the loader's default";
    game_end();
}

TEST_F(Game, SetUpFillsTheOutputSurfaceAndTheMachine) {
    use_image(write_file(dir + "/pocket.gg", image_with_crc(0)));
    settings.codemasters = 1;
    settings.z80_speed = 1.5f;
    settings.fm_chip = 2;
    ASSERT_EQ(game_start(), GAME_STARTED);
    EXPECT_EQ(cart.mapper, MAPPER_CODEMASTERS);
    // The machine draws straight into the layer's current surface, whose rows are longer than the
    // picture: 320 against 256.
    EXPECT_EQ(frame_bitmap.pixels, hw_rgb_layer.current);
    EXPECT_EQ(frame_bitmap.width, 256);
    EXPECT_EQ(frame_bitmap.pitch, 320);
    EXPECT_EQ(frame_bitmap.gg_window, 1);
    EXPECT_EQ(frame_bitmap.x_offset, 80) << "placed by the screen set-up";
    EXPECT_FLOAT_EQ(frame_bitmap.cpu_speed, 1.5f);
    EXPECT_EQ(scanline_cycles, 340);
    EXPECT_EQ(machine.fm_setting, 2);
    EXPECT_EQ(audio.fm_core, 2);
    EXPECT_EQ(audio.psg_clock, 3579545);
    EXPECT_EQ(hw_sound_paused.load(), 0) << "the sound thread plays";
    game_end();
    EXPECT_EQ(hw_sound_paused.load(), 1);
}

TEST_F(Game, ImagesThatDoNotStart) {
    use_image(dir + "/missing.sms");
    EXPECT_EQ(game_start(), GAME_NOT_LOADED);
    use_image(write_file(dir + "/game.sms", image_with_crc(0)));
    // The image itself is good here, so the refusal comes from the rate alone, and the message has
    // to name it.
    settings.sound_rate = 1000;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(game_start(), GAME_NO_SOUND);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("1000 Hz"), std::string::npos);
    EXPECT_EQ(hw_sound_paused.load(), 1);
}

// Every slot is followed by a gap of its own size that is never played: a
// frame mixed for another rate than the device's would run into it.
TEST_F(Game, SoundRunsAtTheRateTheDeviceGrantsOrNotAtAll) {
    struct Case {
        int granted;
        bool starts;
    };
    // A grant of 0 leaves the device at the rate asked for. With 22000 the frame shrinks to 366
    // samples, or 1464 bytes, where 22050 would need 367 samples and 1468 bytes. 4000 is too low
    // to play, so the start is refused.
    for (const Case c : {Case{22000, true}, Case{4000, false}, Case{0, true}}) {
        SCOPED_TRACE(c.granted);
        host_dsp_grant_rate(c.granted);
        use_image(testrom_path("demo"));
        settings.sound_rate = 22050;
        ::testing::internal::CaptureStderr();
        const GameStart started = game_start();
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (!c.starts) {
            EXPECT_EQ(started, GAME_NO_SOUND);
            EXPECT_NE(said.find("the sound cannot start at 22050 Hz: the sound device plays 4000 Hz"),
                      std::string::npos)
                << said;
            EXPECT_EQ(hw_sound_paused.load(), 1);
            // No game was started, so there is none to play or end.
            continue;
        }
        ASSERT_EQ(started, GAME_STARTED);
        const int rate = c.granted != 0 ? c.granted : 22050;
        EXPECT_EQ(audio.sample_rate, rate);
        EXPECT_EQ(audio.samples_per_frame, rate / 60);
        EXPECT_EQ(hw_sound_buffer.frame_bytes, 4 * audio.samples_per_frame);
        EXPECT_EQ(settings.sound_rate, 22050) << "the setting stays as chosen";
        const size_t slot_bytes = hw_sound_buffer.frame_bytes;
        // The ring has its slots only after game_start, so the gaps are marked here, before the
        // bursts. A frame mixed for 22050 Hz in a slot sized for 22000 Hz would overwrite the
        // first 4 bytes of the gap, and the count below would fall short.
        for (int16_t* slot : sound_ring) std::memset(reinterpret_cast<uint8_t*>(slot) + slot_bytes, 0x5A, slot_bytes);
        ASSERT_TRUE(play_until_drawn(20));
        for (int i = 0; i < SOUND_RING_SLOTS; i++) {
            const uint8_t* gap = reinterpret_cast<const uint8_t*>(sound_ring[i]) + slot_bytes;
            EXPECT_EQ(std::count(gap, gap + slot_bytes, 0x5A), static_cast<long>(slot_bytes)) << "gap after slot " << i;
        }
        game_end();
    }
    // The grant belongs to the host, which the whole program shares, so it is lifted for the tests
    // that follow.
    host_dsp_grant_rate(0);
}

TEST_F(Game, PlaysPacedByTheSoundThreadAndEndsWithBatteryRamWritten) {
    use_image(testrom_path("mapper"));
    ASSERT_EQ(game_start(), GAME_STARTED);
    ASSERT_TRUE(play_until_drawn(30)) << "the ring moves and every slot gets a frame";
    const HostDspState dsp = host_dsp_state();
    EXPECT_GE(dsp.writes, 30u);
    // L and R together end the game. They are held before game_run is called, because it keeps
    // control until the game stops and the test could not press them later.
    host_buttons_hold(L | R);
    game_run();
    EXPECT_EQ(game_running, 0);
    // Values other than the resting ones, so that the checks after game_end can tell what it
    // clears from what it keeps.
    save_slot = 4;
    osd_message.frames_left = 9;
    osd_message.code = OSD_STATE_SAVED;
    game_end();
    // The relative path lies in the test's own directory, which SetUp made current, and the file
    // holds the full 32 KB of cartridge RAM.
    EXPECT_EQ(fs::file_size("saves/mapper.sram"), 32768u);
    EXPECT_EQ(save_slot, 0);
    EXPECT_EQ(osd_message.frames_left, 0);
    EXPECT_EQ(osd_message.code, OSD_STATE_SAVED) << "a pending message waits for the next game";
}

}  // namespace
