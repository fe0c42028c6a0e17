// The marquee selector of the option menu: the PNG pictures of "marquees" in
// a list like the browser's, a preview of one on the YUV layer while Y is
// held, and the choice.
#pragma once

#include <cstdint>

constexpr int MARQUEE_MAX_NAMES = 250;

// Runs the selector on `background` with `font`; returns the chosen path,
// "marquees/<name>" or "marquees/!none.png" (valid until the next call).
const char* marquee_select(const uint8_t* background, const uint8_t* font);
