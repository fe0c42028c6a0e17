// Runs a cartridge on the machine alone for a number of frames and writes the
// last frame, as the screen shows it, to a PNG file.
//
//   headless_frames CART FRAMES OUT.png [--sms-size] [--no-sprite-limit] [--pal]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/tools/headless_machine.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s CART FRAMES OUT.png [--sms-size] [--no-sprite-limit] [--pal]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    long frames = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || frames < 1 || frames > 1000000) {
        std::fprintf(stderr, "FRAMES must be a number from 1 to 1000000\n");
        return 2;
    }
    HeadlessGame game;
    for (int i = 4; i < argc; i++) {
        if (std::strcmp(argv[i], "--sms-size") == 0) game.gg_size_orig = 0;
        else if (std::strcmp(argv[i], "--no-sprite-limit") == 0) game.no_sprite_limit = 1;
        else if (std::strcmp(argv[i], "--pal") == 0) game.pal = 1;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (!headless_start(argv[1], game)) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    headless_run_frames(int(frames));
    if (!headless_write_png(argv[3])) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%s: %ld frames, frame hash %016llx\n", argv[3], frames,
                static_cast<unsigned long long>(headless_frame_hash()));
    return 0;
}
