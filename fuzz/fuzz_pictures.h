// What the picture harnesses share: every pixel of a loaded picture read
// back, and the 16-bit ones drawn, as the code that shows pictures does.
#pragma once

#include "handheld/hw_display.h"

// Reads the whole buffer of a picture loaded at `depth`, draws it with the
// 16-bit blit at depths 15 and 16, then frees it. Returns a sum of the
// pixels, so that the reads are not optimised away.
unsigned fuzz_use_picture(ImageRect* image, int depth);
