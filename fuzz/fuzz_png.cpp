// PNG pictures as png_load_image reads them: at 32 bits per pixel as the
// marquee is loaded, and at the module's other depths. Input: the file.
#include "frontend/picture.h"
#include "fuzz/fuzz_pictures.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_start_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = "marquees/picture.png";
    if (!fuzz_write_file(path, data, size)) return 0;
    for (int depth : {32, 16, 15, 8}) {
        ImageRect image{};
        if (png_load_image(path, &image, depth, 1) == 0) fuzz_use_picture(&image, depth);
    }
    return 0;
}
