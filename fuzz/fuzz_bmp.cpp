// BMP pictures as bmp_load_image reads them, at each depth it converts to.
// Input: the file.
#include "frontend/picture.h"
#include "fuzz/fuzz_pictures.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_start_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = "picture.bmp";
    if (!fuzz_write_file(path, data, size)) return 0;
    for (int depth : {8, 16, 15}) {
        ImageRect image{};
        if (bmp_load_image(path, &image, depth, 1) == 0) fuzz_use_picture(&image, depth);
    }
    return 0;
}
