// Every user choice of the emulator in one record, and the settings files
// "data/default.cfg" and "data/<game>.cfg" that keep it: 376 bytes,
// little-endian, no header, each field at a fixed offset.
#pragma once

#include <cstddef>
#include <cstdint>

// The joystick slot of a player: 0 for none, k (1 to 4) for USB joystick k
// opened at start. Never a pointer, so a file cannot smuggle one in.
constexpr uint32_t PLAYER_NO_JOYSTICK = 0;
constexpr uint32_t PLAYER_JOYSTICK_COUNT = 4;

struct PlayerKeys {
    uint32_t joystick;      // handle of the player's USB joystick
    int32_t use_joystick;   // 1: that joystick; 0: the handheld's pad
    uint32_t up;            // pad: button masks
    uint32_t down;
    uint32_t left;
    uint32_t right;
    uint32_t button2;       // pad: mask; joystick: button number
    uint32_t button1;
    uint32_t pause;
};

constexpr int SETTINGS_MARQUEE_PATH_BYTES = 256;

struct Settings {
    int32_t sound_rate;       // Hz
    int32_t export_region;    // 1 export, 0 Japanese
    int32_t pal;              // 1 PAL, 0 NTSC
    int32_t fm_chip;          // FM_OFF, FM_CORE_A, FM_CORE_B
    int32_t codemasters;      // nonzero: force the Codemasters mapper
    int32_t cpu_mhz;          // handheld CPU clock for the game
    int32_t fullscreen;       // 0 "1:1", 1 "FULL"
    char marquee_path[SETTINGS_MARQUEE_PATH_BYTES];
    int32_t player_count;     // 1 or 2
    float z80_speed;          // Z80 speed factor
    int32_t gg_size_orig;     // 1: the Game Gear's 160x144 window; 0: the whole picture
    int32_t no_sprite_limit;  // 1: more than 8 sprites per line are drawn
    int32_t gg_expand;        // 1: the Game Gear window scaled up in "1:1"
    PlayerKeys players[2];
};

extern Settings settings;

constexpr size_t SETTINGS_FILE_BYTES = 376;

// Ranges a settings file must keep; values outside are brought back in.
constexpr int SETTINGS_RATE_MIN = 8000;   // what the audio engine accepts
constexpr int SETTINGS_RATE_MAX = 48000;
constexpr int SETTINGS_MHZ_MIN = 120;     // the option menu's CPU list
constexpr int SETTINGS_MHZ_MAX = 250;
constexpr float SETTINGS_SPEED_MIN = 0.1f;  // the option menu's Z80 speeds
constexpr float SETTINGS_SPEED_MAX = 2.0f;

// The defaults of every field but the players.
void settings_defaults();
// Brings every field that steers the program into range, as a settings file
// is brought on loading: a value outside is replaced (the sound rate by
// 22050, the CPU clock by 144, the FM chip by off, flags by 0 or 1).
void settings_bring_into_range(Settings* s);
// The pad's default key map (all seven masks), and a joystick's: button 1,
// button 2 and pause on its buttons 0, 1 and 2 (its directions come from
// its axes, the masks stay).
void settings_pad_keys(PlayerKeys* keys);
void settings_joystick_keys(PlayerKeys* keys);
// Player 1 back on the pad, then the default key map for every player below
// settings.player_count that uses the pad. Returns 1.
int settings_default_keys(PlayerKeys* players);

// The file image of a record, and back. Decoding refuses a buffer of another
// size (0, `out` untouched) and brings out-of-range fields into range.
void settings_encode(const Settings& source, uint8_t* out);
int settings_decode(const uint8_t* bytes, size_t size, Settings* out);

// Reads a settings file into `target`: 1 when loaded, 0 when the file is
// missing or refused (then `target` is unchanged). A joystick slot stays only
// when it names an open joystick: bit k - 1 of `open_joysticks` for handle k.
int settings_file_read(const char* path, Settings* target, uint32_t open_joysticks);
// Writes a settings file through a temporary name: 1 written, 0 failed.
int settings_file_write(const char* path, const Settings& source);
// "data/<stem>.cfg" into `out`: 1, or 0 when it does not fit.
int settings_game_file_name(char* out, size_t out_size, const char* stem);
