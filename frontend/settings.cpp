/*
 * Holds the settings in use and converts them to and from a fixed little-endian file image.
 * Reading goes through a local copy: size check, field by field decoding, range correction, then a
 * check of the joystick handles against those open now, and only then does the caller's structure
 * change. Writing encodes the structure as it stands and replaces the file. Encoder and decoder
 * share the offsets below, so a changed field has to change in both. Defaults for the general
 * fields and for the keys are set by separate functions, the keys depending on the player count
 * already in settings.
 */
#include "frontend/settings.h"

#include "machine/file_io.h"

#include <cmath>
#include <cstdio>
#include <cstring>

Settings settings;

namespace {

// Byte offsets of the settings file.
constexpr size_t OFFSET_SOUND_RATE = 0;
constexpr size_t OFFSET_EXPORT_REGION = 4;
constexpr size_t OFFSET_PAL = 8;
constexpr size_t OFFSET_FM_CHIP = 12;
constexpr size_t OFFSET_CODEMASTERS = 16;
constexpr size_t OFFSET_CPU_MHZ = 20;
constexpr size_t OFFSET_FULLSCREEN = 24;
constexpr size_t OFFSET_MARQUEE_PATH = 28;
// The path field spans bytes 28 to 283, 256 in all; a longer one would run into this field, and
// the encoder would overwrite the path's tail.
constexpr size_t OFFSET_PLAYER_COUNT = 284;
constexpr size_t OFFSET_Z80_SPEED = 288;
constexpr size_t OFFSET_GG_SIZE_ORIG = 292;
constexpr size_t OFFSET_NO_SPRITE_LIMIT = 296;
constexpr size_t OFFSET_GG_EXPAND = 300;
constexpr size_t OFFSET_PLAYERS = 304;
// Nine 4-byte fields, so the second player starts at 304 + 36 = 340 and the image ends after byte
// 375.
constexpr size_t PLAYER_KEYS_BYTES = 36;

// Has to stay the same text as MARQUEE_NONE in frontend/screen.h, which is compared by strcmp to
// tell that no marquee is wanted.
constexpr char DEFAULT_MARQUEE[] = "marquees/!none.png";
constexpr int DEFAULT_SOUND_RATE = 22050;
constexpr int DEFAULT_CPU_MHZ = 144;
constexpr float DEFAULT_Z80_SPEED = 1.0f;
// The option menu steps the speed by 0.1 in double precision and stores a
// float, so the ends of its range may sit a rounding step outside.
constexpr float SPEED_SLACK = 0.001f;

// HwButtons masks of the default key map.
constexpr uint32_t KEY_UP = 0x1, KEY_DOWN = 0x10, KEY_LEFT = 0x4, KEY_RIGHT = 0x40;
constexpr uint32_t KEY_B = 0x2000, KEY_X = 0x4000, KEY_START = 0x100;

// The cast keeps the bit pattern, so a negative value such as -1 is stored as four 0xFF bytes and
// get_int brings it back.
void put_int(uint8_t* out, size_t offset, int32_t value) {
    le_put32(out + offset, static_cast<uint32_t>(value));
}
int32_t get_int(const uint8_t* in, size_t offset) {
    return static_cast<int32_t>(le_get32(in + offset));
}

// The order of the array is the file order, with button2 (byte 24) before button1 (byte 28);
// decode_player relies on the same positions.
void encode_player(const PlayerKeys& keys, uint8_t* out) {
    const uint32_t fields[9] = {keys.joystick, static_cast<uint32_t>(keys.use_joystick),
                                keys.up,       keys.down,
                                keys.left,     keys.right,
                                keys.button2,  keys.button1,
                                keys.pause};
    for (int i = 0; i < 9; i++) le_put32(out + 4 * i, fields[i]);
}

void decode_player(const uint8_t* in, PlayerKeys* keys) {
    keys->joystick = le_get32(in);
    keys->use_joystick = static_cast<int32_t>(le_get32(in + 4));
    keys->up = le_get32(in + 8);
    keys->down = le_get32(in + 12);
    keys->left = le_get32(in + 16);
    keys->right = le_get32(in + 20);
    keys->button2 = le_get32(in + 24);
    keys->button1 = le_get32(in + 28);
    keys->pause = le_get32(in + 32);
}

// Other code compares flags with exactly 0 or 1: a fullscreen of 2 would count as neither windowed
// nor full in frontend/screen.cpp.
int32_t as_flag(int32_t value) { return value != 0 ? 1 : 0; }

// A value outside the range gives the fallback, not the nearest end: a player count of 5 becomes
// 1, not 2.
int32_t within(int32_t value, int32_t low, int32_t high, int32_t fallback) {
    return value >= low && value <= high ? value : fallback;
}

float speed_within(float value) {
    // NaN fails both comparisons below and would be returned unchanged, so it is caught first.
    // Unlike within, a finite speed goes to the nearer end of the range, and one inside the slack
    // is kept as it is.
    if (!std::isfinite(value)) return DEFAULT_Z80_SPEED;
    if (value < SETTINGS_SPEED_MIN - SPEED_SLACK) return SETTINGS_SPEED_MIN;
    if (value > SETTINGS_SPEED_MAX + SPEED_SLACK) return SETTINGS_SPEED_MAX;
    return value;
}

}  // namespace

// Every field that steers the program into the range the system itself
// produces; key masks are free bit sets and stay as they are.
void settings_bring_into_range(Settings* s) {
    s->sound_rate = within(s->sound_rate, SETTINGS_RATE_MIN, SETTINGS_RATE_MAX, DEFAULT_SOUND_RATE);
    s->export_region = as_flag(s->export_region);
    s->pal = as_flag(s->pal);
    s->fm_chip = within(s->fm_chip, 0, 2, 0);
    s->codemasters = as_flag(s->codemasters);
    s->cpu_mhz = within(s->cpu_mhz, SETTINGS_MHZ_MIN, SETTINGS_MHZ_MAX, DEFAULT_CPU_MHZ);
    s->fullscreen = as_flag(s->fullscreen);
    // The path bytes may come from a file without any zero in them; string functions would then
    // read past the field.
    s->marquee_path[SETTINGS_MARQUEE_PATH_BYTES - 1] = '\0';
    s->player_count = within(s->player_count, 1, 2, 1);
    s->z80_speed = speed_within(s->z80_speed);
    s->gg_size_orig = as_flag(s->gg_size_orig);
    s->no_sprite_limit = as_flag(s->no_sprite_limit);
    s->gg_expand = as_flag(s->gg_expand);
    for (PlayerKeys& keys : s->players) keys.use_joystick = as_flag(keys.use_joystick);
}

namespace {

bool joystick_is_open(uint32_t handle, uint32_t open_joysticks) {
    // Handle 3 tests bit 2, so a mask of 0x5 has it open. The range is tested first because handle
    // 0 would wrap to a huge shift count.
    return handle >= 1 && handle <= PLAYER_JOYSTICK_COUNT && (open_joysticks >> (handle - 1) & 1);
}

}  // namespace

// The players' keys are not touched here; settings_default_keys fills them and reads player_count,
// so it belongs after this call.
void settings_defaults() {
    settings.sound_rate = DEFAULT_SOUND_RATE;
    settings.export_region = 1;
    settings.pal = 0;
    settings.fm_chip = 0;
    settings.codemasters = 0;
    settings.cpu_mhz = DEFAULT_CPU_MHZ;
    settings.fullscreen = 0;
    // Only the text and its terminator are written; the rest of the field stays.
    std::memcpy(settings.marquee_path, DEFAULT_MARQUEE, sizeof DEFAULT_MARQUEE);
    settings.player_count = 1;
    settings.z80_speed = DEFAULT_Z80_SPEED;
    settings.gg_size_orig = 1;
    settings.no_sprite_limit = 1;
    settings.gg_expand = 0;
}

void settings_pad_keys(PlayerKeys* keys) {
    keys->up = KEY_UP;
    keys->down = KEY_DOWN;
    keys->left = KEY_LEFT;
    keys->right = KEY_RIGHT;
    keys->button2 = KEY_B;
    keys->button1 = KEY_X;
    keys->pause = KEY_START;
}

// Stores the small numbers 0, 1 and 2 where settings_pad_keys stores masks, and leaves the four
// directions as they were.
void settings_joystick_keys(PlayerKeys* keys) {
    keys->button1 = 0;
    keys->button2 = 1;
    keys->pause = 2;
}

// Player one is always put back on the pad. The second gets pad keys only with a player count of 2
// and no joystick in use, so joystick assignments survive; the test i < 2 keeps the loop inside
// the array whatever the count.
int settings_default_keys(PlayerKeys* players) {
    players[0].use_joystick = 0;
    for (int i = 0; i < settings.player_count && i < 2; i++)
        if (players[i].use_joystick == 0) settings_pad_keys(&players[i]);
    return 1;
}

void settings_encode(const Settings& s, uint8_t* out) {
    put_int(out, OFFSET_SOUND_RATE, s.sound_rate);
    put_int(out, OFFSET_EXPORT_REGION, s.export_region);
    put_int(out, OFFSET_PAL, s.pal);
    put_int(out, OFFSET_FM_CHIP, s.fm_chip);
    put_int(out, OFFSET_CODEMASTERS, s.codemasters);
    put_int(out, OFFSET_CPU_MHZ, s.cpu_mhz);
    put_int(out, OFFSET_FULLSCREEN, s.fullscreen);
    // The whole field is copied, bytes behind the terminator included, so they reach the file as
    // they are.
    std::memcpy(out + OFFSET_MARQUEE_PATH, s.marquee_path, SETTINGS_MARQUEE_PATH_BYTES);
    put_int(out, OFFSET_PLAYER_COUNT, s.player_count);
    le_put_float(out + OFFSET_Z80_SPEED, s.z80_speed);
    put_int(out, OFFSET_GG_SIZE_ORIG, s.gg_size_orig);
    put_int(out, OFFSET_NO_SPRITE_LIMIT, s.no_sprite_limit);
    put_int(out, OFFSET_GG_EXPAND, s.gg_expand);
    for (int i = 0; i < 2; i++) encode_player(s.players[i], out + OFFSET_PLAYERS + i * PLAYER_KEYS_BYTES);
}

int settings_decode(const uint8_t* in, size_t size, Settings* out) {
    if (size != SETTINGS_FILE_BYTES) return 0;
    Settings s;
    s.sound_rate = get_int(in, OFFSET_SOUND_RATE);
    s.export_region = get_int(in, OFFSET_EXPORT_REGION);
    s.pal = get_int(in, OFFSET_PAL);
    s.fm_chip = get_int(in, OFFSET_FM_CHIP);
    s.codemasters = get_int(in, OFFSET_CODEMASTERS);
    s.cpu_mhz = get_int(in, OFFSET_CPU_MHZ);
    s.fullscreen = get_int(in, OFFSET_FULLSCREEN);
    std::memcpy(s.marquee_path, in + OFFSET_MARQUEE_PATH, SETTINGS_MARQUEE_PATH_BYTES);
    s.player_count = get_int(in, OFFSET_PLAYER_COUNT);
    s.z80_speed = le_get_float(in + OFFSET_Z80_SPEED);
    s.gg_size_orig = get_int(in, OFFSET_GG_SIZE_ORIG);
    s.no_sprite_limit = get_int(in, OFFSET_NO_SPRITE_LIMIT);
    s.gg_expand = get_int(in, OFFSET_GG_EXPAND);
    for (int i = 0; i < 2; i++) decode_player(in + OFFSET_PLAYERS + i * PLAYER_KEYS_BYTES, &s.players[i]);
    // Comes before the copy to out, so a caller sees either corrected values or, after a wrong
    // size, its own structure unchanged.
    settings_bring_into_range(&s);
    *out = s;
    return 1;
}

// On 0 the target keeps what it held, so defaults set beforehand stay in force. A missing file is
// an ordinary case and gives no message.
int settings_file_read(const char* path, Settings* target, uint32_t open_joysticks) {
    uint8_t bytes[SETTINGS_FILE_BYTES];
    size_t size = 0;
    FileReadResult result = file_read_whole(path, bytes, sizeof bytes, &size);
    if (result == FILE_READ_MISSING) return 0;
    Settings loaded;
    // The order matters: bytes and size are decoded only after a successful read, and loaded is
    // used only after a successful decode.
    if (result != FILE_READ_OK || !settings_decode(bytes, size, &loaded)) {
        std::printf("Settings file %s is not a settings file; not used\n", path);
        return 0;
    }
    // A saved handle may name a joystick that is not connected in this run. Only the handle is
    // cleared; use_joystick and the key fields stay.
    for (PlayerKeys& keys : loaded.players)
        if (!joystick_is_open(keys.joystick, open_joysticks)) keys.joystick = PLAYER_NO_JOYSTICK;
    *target = loaded;
    return 1;
}

int settings_file_write(const char* path, const Settings& source) {
    uint8_t bytes[SETTINGS_FILE_BYTES];
    settings_encode(source, bytes);
    return file_write_replace(path, bytes, sizeof bytes);
}

int settings_game_file_name(char* out, size_t out_size, const char* stem) {
    // snprintf returns the length the full name needs, without its terminator: stem "abc" gives 12
    // and needs 13 bytes, so a length equal to out_size already means a cut name.
    int length = std::snprintf(out, out_size, "data/%s.cfg", stem);
    return length >= 0 && static_cast<size_t>(length) < out_size ? 1 : 0;
}
