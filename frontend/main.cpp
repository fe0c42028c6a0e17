// The program: the handheld taken over, then either one game named on the
// command line (direct mode) or the menu, game after game (menu mode).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontend/artwork.h"
#include "frontend/front_menu.h"
#include "frontend/game.h"
#include "frontend/menu_draw.h"
#include "frontend/options.h"
#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "frontend/usbjoy.h"
#include "handheld/hw_buttons.h"
#include "handheld/hw_device.h"
#include "handheld/hw_display.h"
#include "handheld/hw_platform.h"
#include "handheld/hw_timer.h"
#include "machine/file_io.h"
#include "machine/rom.h"

constexpr int TOUCHSCREEN_VOLUME = 60;
constexpr unsigned SPLASH_MS = 1500;
constexpr char ROM_DIR_FALLBACK[] = "roms";

static void print_banner() {
    std::printf("Tolvern %s\n", TOLVERN_VERSION);
    std::puts("Master System and Game Gear emulation for the handheld");
    std::puts("One emulated frame for every frame of sound played");
    std::puts("Tone, noise and FM sound; ten save-state slots per game");
}

// Looks at the first argument only; a help option further along does not count here.
static bool asks_for_help(int argc, char** argv) {
    return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

// Opening the device only tests whether it is there, so the descriptor is closed at once. When the
// open fails, touchscreen_model and volume keep the values they had.
static void probe_touchscreen() {
    const int fd = hw_platform->open("/dev/touchscreen/wm97xx", O_RDONLY);
    if (fd < 0) return;
    touchscreen_model = 1;
    volume = TOUCHSCREEN_VOLUME;
    hw_platform->close(fd);
}

// Only a regular file counts: opening a FIFO of that name would wait for a
// writer for ever.
static void probe_notweak() {
    // The name is relative, so this must run before enter_rom_dir changes the directory. The
    // content is not read: the file's presence alone sets ram_tweak_enabled to 0.
    FILE* marker = file_open_regular("notweak");
    ram_tweak_enabled = marker == nullptr ? 1 : 0;
    if (marker != nullptr) std::fclose(marker);
}

static void show_splash() {
    menu_blit(splash_image.data(), 0, 0, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, PICTURE_WIDTH, PICTURE_HEIGHT);
    menu_set_palette(splash_palette.data());
    hw_flip(0);
    hw_delay_ms(SPLASH_MS);
}

// The path in "tolvern.cfg" into `out`: its first line, without the blanks
// around it (a path may hold spaces); false when the file is missing or the
// path does not fit.
static bool read_rom_dir_line(char (&out)[FRONT_PATH_BYTES]) {
    FileReadResult why = FILE_READ_OK;
    FILE* file = file_open_regular("tolvern.cfg", &why);
    if (file == nullptr) {
        if (why == FILE_READ_NOT_REGULAR) std::fprintf(stderr, "tolvern: tolvern.cfg is not a file; not read\n");
        return false;
    }
    int c;
    do c = std::fgetc(file);
    while (c != EOF && std::isspace(c));
    int length = 0;
    for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
        if (length == FRONT_PATH_BYTES - 1) {
            std::fclose(file);
            std::fprintf(stderr, "tolvern: the ROM directory in tolvern.cfg is longer than %d characters\n",
                         FRONT_PATH_BYTES - 1);
            return false;
        }
        out[length++] = static_cast<char>(c);
    }
    std::fclose(file);
    while (length > 0 && std::isspace(static_cast<unsigned char>(out[length - 1]))) length--;
    out[length] = '\0';
    return true;
}

static bool enter_rom_dir() {
    if (getcwd(start_dir, sizeof start_dir) == nullptr) {
        std::fprintf(stderr, "tolvern: the working directory's path does not fit %d characters\n",
                     FRONT_PATH_BYTES - 1);
        return false;
    }
    char dir[FRONT_PATH_BYTES] = {};
    if (!read_rom_dir_line(dir)) std::strcpy(dir, ROM_DIR_FALLBACK);
    // A directory that cannot be entered gives "roms"; without that the
    // browser lists the start directory.
    if (chdir(dir) != 0 && chdir(ROM_DIR_FALLBACK) != 0) {
        if (std::strcmp(dir, ROM_DIR_FALLBACK) == 0)
            std::fprintf(stderr, "tolvern: the ROM directory %s cannot be entered: %s\n", dir, std::strerror(errno));
        else
            std::fprintf(stderr, "tolvern: neither %s nor %s can be entered\n", dir, ROM_DIR_FALLBACK);
    }
    if (getcwd(rom_dir, sizeof rom_dir) == nullptr) {
        std::fprintf(stderr, "tolvern: the ROM directory's path does not fit %d characters\n",
                     FRONT_PATH_BYTES - 1);
        return false;
    }
    return true;
}

// The sizes rom_load takes: the page count is 8 bits, so 4 MB is one byte too many.
#define IMAGE_SIZES "16 KB to 4 MB minus one byte (4,194,303 bytes)"
static_assert(ROM_MIN_BYTES == 16 * 1024 && ROM_MAX_BYTES == 4194303);

// Why rom_load refused the image, on stderr; returned in short for the
// menu's screen.
static const char* report_not_loaded(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0 && path[0] == '-') {
        std::fprintf(stderr, "tolvern: %s is no image: the image comes first, the options after it\n%s\n", path,
                     OPTIONS_USAGE);
        return "NOT LOADED: NO IMAGE NAMED";
    }
    if (stat(path, &info) != 0) {
        std::fprintf(stderr, "tolvern: cannot read %s: %s\n", path, std::strerror(errno));
        return "NOT LOADED: CANNOT READ THE FILE";
    }
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "tolvern: %s is not a file\n", path);
        return "NOT LOADED: NOT A FILE";
    }
    if (rom_file_is_zip(path)) {
        std::fprintf(stderr,
                     "tolvern: the zip archive %s holds no cartridge image: only its first member is read, and it "
                     "must be an image of " IMAGE_SIZES "\n",
                     path);
        return "NOT LOADED: NO IMAGE IN THE ZIP";
    }
    std::fprintf(stderr,
                 "tolvern: %s (%lld bytes) is not a cartridge image: an image has " IMAGE_SIZES ", or is the "
                 "first member of a zip archive\n",
                 path, static_cast<long long>(info.st_size));
    if (info.st_size == 0) return "NOT LOADED: THE FILE IS EMPTY";
    if (info.st_size < ROM_MIN_BYTES) return "NOT LOADED: SMALLER THAN 16 KB";
    // A copier header (bit 9 of the size) does not count.
    const long long image_bytes = info.st_size - (info.st_size & ROM_HEADER_BYTES);
    if (image_bytes > ROM_MAX_BYTES) return "NOT LOADED: 4 MB OR LARGER";
    return "NOT LOADED: NOT A CARTRIDGE IMAGE";
}

int main(int argc, char** argv) {
    print_banner();
    if (asks_for_help(argc, argv)) {
        std::puts(OPTIONS_USAGE);
        return 0;
    }
    // A system shutting down, a closed terminal or Ctrl+C ends the game as the
    // quit keys do, so that its battery RAM is written.
    hw_buttons_quit_on_signals();
    hw_init(1000, 8, 44100, 16, 1, 60, 1);
    probe_touchscreen();
    probe_notweak();
    show_splash();
    for (int i = 0; i < FRONT_JOYSTICKS; i++) usb_joysticks[i] = usbjoy_open(i + 1);

    const bool direct = argc >= 2;
    if (direct) {
        // Lenient as on the handheld: the game starts whatever was not understood.
        if (!settings_from_command_line(argc, argv)) std::fprintf(stderr, "%s\n", OPTIONS_USAGE);
        settings_default_keys(settings.players);
        if (std::strlen(argv[1]) >= sizeof rom_path) {
            std::fprintf(stderr, "tolvern: the image's path is longer than %zu characters\n", sizeof rom_path - 1);
            return 1;
        }
        std::strcpy(rom_path, argv[1]);
    } else if (!enter_rom_dir()) {
        return 1;
    }
    browser_top = browser_row = 0;

    for (;;) {
        if (!direct && front_menu() != 0) {
            std::puts("Exiting...");
            return 0;
        }
        const GameStart started = game_start();
        front_menu_game_loaded(started != GAME_NOT_LOADED);
        if (started != GAME_STARTED) {
            if (started == GAME_NOT_LOADED) front_menu_notice(report_not_loaded(rom_path));
            if (!direct) continue;  // back to the browser
            return 1;
        }
        game_run();
        game_end();
        if (direct) return 0;
    }
}
