// The built-in pictures, drawn at compile time from a few shapes: one 5x7
// alphabet (the menu font and the splash lettering), gradients, a star field
// and a grid.
#include "frontend/artwork.h"

namespace {

// Builder functions evaluated by the compiler fill the six arrays at the end, so nothing is drawn
// while the program runs. A picture holds one palette index per pixel, row by row, and its builder
// and the matching palette builder agree only through shared entry numbers, so the two must change
// together. The scaled splash lettering and the 8x8 menu strip both read the same shapes through
// glyph_set. Later writes replace earlier ones, so the drawing order in a builder decides what
// lies on top.
constexpr int GLYPH_COLS = 5;
constexpr int GLYPH_ROWS = 7;

// Strip glyph k: 0 and 3 blank, then the characters of menu_font_glyph.
constexpr const char* glyph_shapes[MENU_GLYPHS][GLYPH_ROWS] = {
    {".....", ".....", ".....", ".....", ".....", ".....", "....."},
    {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."},  // (
    {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."},  // )
    {".....", ".....", ".....", ".....", ".....", ".....", "....."},
    {".....", ".....", ".....", ".....", "..##.", "...#.", "..#.."},  // ,
    {".....", ".....", ".....", "#####", ".....", ".....", "....."},  // -
    {".....", ".....", ".....", ".....", ".....", "..##.", "..##."},  // .
    {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."},  // /
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},  // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},  // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},  // 2
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},  // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},  // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},  // 5
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},  // 6
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},  // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},  // 8
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},  // 9
    {".....", "..##.", "..##.", ".....", "..##.", "..##.", "....."},  // :
    {".....", "..##.", "..##.", ".....", "..##.", "...#.", "..#.."},  // ;
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},  // B
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},  // C
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."},  // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},  // F
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"},  // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // H
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},  // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},  // M
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"},  // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},  // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."},  // W
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},  // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
    {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."},  // >
    {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."},  // !
    {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."},  // ?
    {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."},  // [
    {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."},  // ]
    {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."},  // <
};

// Positions outside the shape count as blank, and build_menu_font relies on that: it asks for
// columns -2 to 6 and rows -1 to 7 to get its margins and shadows. The bounds must be tested
// before the table is read. The glyph number is not checked and has to be 0 to 51.
constexpr bool glyph_set(int glyph, int col, int row) {
    return col >= 0 && col < GLYPH_COLS && row >= 0 && row < GLYPH_ROWS && glyph_shapes[glyph][row][col] == '#';
}

// The strip glyph of an upper-case letter, digit or '.' (the splash's text).
constexpr int splash_glyph(char c) {
    // The bases are positions in glyph_shapes, so 'T' gives 20 + 19 = 39. Inserting or moving a
    // shape there shifts them. A character not covered here, such as a lower-case letter, becomes
    // the blank glyph 0.
    if (c >= '0' && c <= '9') return 8 + (c - '0');
    if (c >= 'A' && c <= 'Z') return 20 + (c - 'A');
    return c == '.' ? 6 : 0;
}

using Picture = std::array<uint8_t, PICTURE_BYTES>;
using Palette = std::array<uint8_t, PALETTE_BYTES>;

// Channels are int rather than bytes so that palette_ramp can form negative differences when a
// colour falls; the values must be 0 to 255 when they are narrowed.
struct Rgb {
    int r, g, b;
};

// Entries first..last of a palette, blended evenly from one colour to another.
constexpr void palette_ramp(Palette& palette, int first, int last, Rgb from, Rgb to) {
    // The number of steps is the divisor below, so last must be greater than first; a single entry
    // goes through palette_entry instead.
    const int steps = last - first;
    for (int i = first; i <= last; i++) {
        const int t = i - first;
        // Multiplying before dividing keeps the fraction until the end, and both end colours come
        // out exact. For green from 244 to 110 over 7 steps, the second entry is 244 + (-134 * 1)
        // / 7 = 244 - 19 = 225.
        palette[3 * i] = static_cast<uint8_t>(from.r + (to.r - from.r) * t / steps);
        palette[3 * i + 1] = static_cast<uint8_t>(from.g + (to.g - from.g) * t / steps);
        palette[3 * i + 2] = static_cast<uint8_t>(from.b + (to.b - from.b) * t / steps);
    }
}

constexpr void palette_entry(Palette& palette, int index, Rgb colour) {
    palette[3 * index] = static_cast<uint8_t>(colour.r);
    palette[3 * index + 1] = static_cast<uint8_t>(colour.g);
    palette[3 * index + 2] = static_cast<uint8_t>(colour.b);
}

// Text in the 5x7 shapes, each glyph pixel a scale x scale block, one blank
// column between glyphs; the colour may follow the row within the glyph.
template <typename Colour>
constexpr void draw_scaled_text(Picture& picture, const char* text, int x, int y, int scale, Colour colour) {
    // Only set pixels are written, so the background shows through the letters. Nothing is
    // clipped: the caller must place the text so that it fits the picture. The colour callback
    // gets the unscaled glyph row, 0 to 6, whatever the scale.
    for (int i = 0; text[i] != '\0'; i++) {
        const int glyph = splash_glyph(text[i]);
        for (int row = 0; row < GLYPH_ROWS * scale; row++)
            for (int col = 0; col < GLYPH_COLS * scale; col++)
                if (glyph_set(glyph, col / scale, row / scale))
                    picture[(y + row) * PICTURE_WIDTH + x + i * (GLYPH_COLS + 1) * scale + col] = colour(row / scale);
    }
}

constexpr int scaled_text_width(const char* text, int scale) {
    // Each glyph takes six columns, less the blank one after the last. Seven characters at scale 5
    // give (7 * 6 - 1) * 5 = 205 pixels.
    int n = 0;
    while (text[n] != '\0') n++;
    return (n * (GLYPH_COLS + 1) - 1) * scale;
}

// Splash palette entries.
constexpr uint8_t SPLASH_WHITE = 1, SPLASH_SHADOW = 2, SPLASH_DIM_STAR = 3;
// The ranges must stay apart: the title ramp is 8 to 15, the sky 16 to 47, the single ground
// colours 48 to 50 and the sun 56 to 63. The builders add a computed offset to each base, so a
// longer ramp would run into the next range.
constexpr uint8_t SPLASH_TITLE = 8;   // 8 entries down the letters
constexpr uint8_t SPLASH_SKY = 16;    // 32 entries from the top to the horizon
constexpr uint8_t SPLASH_GROUND = 48, SPLASH_GRID = 49, SPLASH_HORIZON = 50;
constexpr uint8_t SPLASH_SUN = 56;    // 8 entries from its top down
// Rows 0 to 175 are sky, row 176 is the horizon line and rows 177 to 239 are ground. The sun is
// centred on the horizon, so only its upper half is seen.
constexpr int HORIZON = 176;
constexpr int SUN_RADIUS = 52;

constexpr Palette build_splash_palette() {
    // The array starts zeroed, so entries not set below are black.
    Palette p{};
    palette_entry(p, SPLASH_WHITE, {255, 255, 255});
    palette_entry(p, SPLASH_SHADOW, {16, 8, 40});
    palette_entry(p, SPLASH_DIM_STAR, {150, 150, 190});
    palette_ramp(p, SPLASH_TITLE, SPLASH_TITLE + 7, {255, 244, 130}, {255, 110, 40});
    palette_ramp(p, SPLASH_SKY, SPLASH_SKY + 31, {6, 6, 30}, {112, 30, 112});
    palette_entry(p, SPLASH_GROUND, {10, 18, 42});
    palette_entry(p, SPLASH_GRID, {0, 200, 220});
    palette_entry(p, SPLASH_HORIZON, {255, 100, 200});
    palette_ramp(p, SPLASH_SUN, SPLASH_SUN + 7, {255, 224, 90}, {255, 60, 140});
    return p;
}

constexpr bool on_ground_grid(int x, int y) {
    const int depth = y - HORIZON;
    // The gap grows by one each time, putting lines at depths 1, 3, 6, 10 and so on down to 55;
    // the next, 66, lies below the picture.
    for (int k = 1, line = 1; line <= PICTURE_HEIGHT - HORIZON; k++, line += k)
        if (depth == line) return true;  // rows closer together towards the horizon
    // These lines fan out from x = 160 at the horizon and are 40 pixels apart on the bottom row,
    // where depth is 63. More are tried than fit at the bottom because the outer ones cross the
    // screen nearer the horizon: k = 8 is at 160 + 320 * 31 / 63 = 317 at depth 31 and off the
    // edge one row later.
    for (int k = -8; k <= 8; k++)
        if (x == 160 + k * 40 * depth / (PICTURE_HEIGHT - 1 - HORIZON)) return true;
    return false;
}

constexpr Picture build_splash() {
    Picture p{};
    for (int y = 0; y < PICTURE_HEIGHT; y++)
        for (int x = 0; x < PICTURE_WIDTH; x++) {
            // Row 175 gives 175 * 32 / 176 = 31, the last sky entry. From row 176 on the sum would
            // leave the sky range, but the horizon and ground cases replace it.
            uint8_t v = static_cast<uint8_t>(SPLASH_SKY + y * 32 / HORIZON);
            if (y == HORIZON) v = SPLASH_HORIZON;
            else if (y > HORIZON) v = on_ground_grid(x, y) ? SPLASH_GRID : SPLASH_GROUND;
            else {
                // dy counts rows above the horizon and is at least 1 here. The gaps, where the sky
                // stays visible, fall at dy 18, 12, 6 to 7 and 1 to 2. The colour offset runs from
                // 0 at the top, dy 52, to 51 * 8 / 53 = 7 just above the horizon.
                const int dx = x - 160, dy = HORIZON - y;
                // The setting sun, cut by widening gaps near the horizon.
                if (dx * dx + dy * dy <= SUN_RADIUS * SUN_RADIUS && !(dy < 24 && dy % 6 < (24 - dy) / 6))
                    v = static_cast<uint8_t>(SPLASH_SUN + (SUN_RADIUS - dy) * 8 / (SUN_RADIUS + 1));
            }
            p[y * PICTURE_WIDTH + x] = v;
        }
    // A fixed seed with unsigned wrap-around arithmetic gives the same star field in every build.
    // Changing the seed, the number of draws or their order moves the stars.
    uint32_t seed = 0x2545F491u;
    for (int star = 0; star < 110; star++) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves at most 24 bits, so the int is never negative and the remainder is a
        // valid column.
        const int x = static_cast<int>(seed >> 8) % PICTURE_WIDTH;
        seed = seed * 1664525u + 1013904223u;
        const int y = static_cast<int>(seed >> 8) % (HORIZON - 60);
        const int dx = x - 160, dy = HORIZON - y;
        // Brightness comes from the top four bits of the seed that also gave y: 5 of their 16
        // values make a white star, the rest a dim one.
        if (dx * dx + dy * dy > SUN_RADIUS * SUN_RADIUS)
            p[y * PICTURE_WIDTH + x] = (seed >> 28) < 5 ? SPLASH_WHITE : SPLASH_DIM_STAR;
    }
    const char* title = "TOLVERN";
    const int title_x = (PICTURE_WIDTH - scaled_text_width(title, 5)) / 2;
    // The shadow goes first, three pixels right and down, so that the letters cover it where they
    // overlap. Both are drawn after the stars, which therefore never show on top of the lettering.
    draw_scaled_text(p, title, title_x + 3, 51, 5, [](int) { return SPLASH_SHADOW; });
    // Glyph rows 0 to 6 take entries 8 to 14, so each letter is shaded from yellow towards orange
    // on its way down.
    draw_scaled_text(p, title, title_x, 48, 5, [](int row) { return static_cast<uint8_t>(SPLASH_TITLE + row); });
    const char* version = "V0.6.4U";
    const int version_x = (PICTURE_WIDTH - scaled_text_width(version, 2)) / 2;
    draw_scaled_text(p, version, version_x + 2, 102, 2, [](int) { return SPLASH_SHADOW; });
    draw_scaled_text(p, version, version_x, 100, 2, [](int) { return SPLASH_WHITE; });
    return p;
}

// The gradient starts past the fixed menu colours 0 to 7 and ends at 47, well below
// MENU_COLOUR_PROGRESS at 251.
constexpr uint8_t MENU_GRADIENT = 16;  // 32 entries from the top down

constexpr Palette build_menu_palette() {
    Palette p{};
    palette_entry(p, MENU_COLOUR_TEXT, {255, 255, 255});
    palette_entry(p, MENU_COLOUR_SHADOW, {0, 0, 24});
    palette_entry(p, MENU_COLOUR_HIGHLIGHT, {255, 220, 0});
    palette_entry(p, MENU_COLOUR_FRAME, {90, 150, 255});
    palette_entry(p, MENU_COLOUR_HEADER, {16, 32, 96});
    palette_entry(p, MENU_COLOUR_BAR, {40, 80, 200});
    palette_entry(p, MENU_COLOUR_GREY, {128, 128, 128});
    palette_entry(p, MENU_COLOUR_PROGRESS, {255, 220, 0});
    palette_ramp(p, MENU_GRADIENT, MENU_GRADIENT + 31, {12, 24, 70}, {2, 4, 16});
    return p;
}

// A gradient inside a two-pixel frame, with a title band at the top.
constexpr Picture build_menu_background() {
    Picture p{};
    for (int y = 0; y < PICTURE_HEIGHT; y++)
        for (int x = 0; x < PICTURE_WIDTH; x++) {
            // The coordinates are written out for a 320x240 picture and leave a margin of four
            // pixels outside the frame, where the gradient still shows. A new picture size needs
            // new numbers here and below.
            const bool frame = (x >= 4 && x <= 315 && (y == 4 || y == 5 || y == 234 || y == 235)) ||
                               (y >= 4 && y <= 235 && (x == 4 || x == 5 || x == 314 || x == 315));
            uint8_t v = static_cast<uint8_t>(MENU_GRADIENT + y * 32 / PICTURE_HEIGHT);
            // The frame is tested first and so wins over the band. Row 24 closes the band with a
            // single line in the frame colour, leaving rows 6 to 23 for the header colour.
            if (frame || (y == 24 && x > 5 && x < 314)) v = MENU_COLOUR_FRAME;
            else if (y > 5 && y < 24 && x > 5 && x < 314) v = MENU_COLOUR_HEADER;
            p[y * PICTURE_WIDTH + x] = v;
        }
    return p;
}

// Each glyph in columns 1-5 and rows 0-6 of its cell, with a shadow one
// pixel down and to the right.
constexpr std::array<uint8_t, MENU_FONT_PITCH * MENU_GLYPH_SIZE> build_menu_font() {
    std::array<uint8_t, MENU_FONT_PITCH * MENU_GLYPH_SIZE> strip{};
    for (int glyph = 0; glyph < MENU_GLYPHS; glyph++)
        for (int row = 0; row < MENU_GLYPH_SIZE; row++)
            for (int col = 0; col < MENU_GLYPH_SIZE; col++) {
                uint8_t v = 0;
                // The glyph is tested before its shadow, so a pixel claimed by both stays text.
                // Shadows reach column 6 and row 7, which leaves columns 0 and 7 of the cell
                // transparent and keeps neighbouring glyphs apart.
                if (glyph_set(glyph, col - 1, row)) v = MENU_COLOUR_TEXT;
                else if (glyph_set(glyph, col - 2, row - 1)) v = MENU_COLOUR_SHADOW;
                strip[row * MENU_FONT_PITCH + glyph * MENU_GLYPH_SIZE + col] = v;
            }
    return strip;
}

// A frame with rounded corners, open inside.
constexpr std::array<uint8_t, PROGRESS_BAR_WIDTH * PROGRESS_BAR_HEIGHT> build_progress_bar() {
    std::array<uint8_t, PROGRESS_BAR_WIDTH * PROGRESS_BAR_HEIGHT> bar{};
    for (int y = 0; y < PROGRESS_BAR_HEIGHT; y++)
        for (int x = 0; x < PROGRESS_BAR_WIDTH; x++) {
            // Each edge leaves out its end pixels, so the four corners belong to neither and stay
            // 0, which makes them look rounded.
            const bool edge_row = (y == 0 || y == PROGRESS_BAR_HEIGHT - 1) && x > 0 && x < PROGRESS_BAR_WIDTH - 1;
            const bool edge_col = (x == 0 || x == PROGRESS_BAR_WIDTH - 1) && y > 0 && y < PROGRESS_BAR_HEIGHT - 1;
            if (edge_row || edge_col) bar[y * PROGRESS_BAR_WIDTH + x] = MENU_COLOUR_TEXT;
        }
    return bar;
}

}  // namespace

// A constexpr object at namespace scope would normally be private to its source file; the extern
// declarations in the header give these external linkage, so the include is needed for other files
// to link to them. Since the values must be constant expressions, an index outside an array in a
// builder stops the build.
constexpr std::array<uint8_t, PICTURE_BYTES> splash_image = build_splash();
constexpr std::array<uint8_t, PALETTE_BYTES> splash_palette = build_splash_palette();
constexpr std::array<uint8_t, PICTURE_BYTES> menu_background = build_menu_background();
constexpr std::array<uint8_t, PALETTE_BYTES> menu_palette = build_menu_palette();
constexpr std::array<uint8_t, MENU_FONT_PITCH * MENU_GLYPH_SIZE> menu_font = build_menu_font();
constexpr std::array<uint8_t, PROGRESS_BAR_WIDTH * PROGRESS_BAR_HEIGHT> progress_bar_image = build_progress_bar();
