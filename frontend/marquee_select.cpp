/*
 * Runs a modal list of picture names and hands back the path of the one chosen. marquee_select
 * fills the static selector through find_names, then loops once per frame: read the keys, move the
 * cursor, test START, B and Y, draw, flip and wait. START or B ends the loop, while Y enters
 * preview, which blocks until Y is released. The list is drawn on the RGB layer and the picture on
 * YUV layer 0, which is black outside a preview.
 */
#include "frontend/marquee_select.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/artwork.h"
#include "frontend/menu_draw.h"
#include "frontend/menu_keys.h"
#include "frontend/menu_list.h"
#include "frontend/picture.h"
#include "frontend/screen.h"
#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"
#include "handheld/hw_timer.h"

constexpr int NAME_BYTES = 256;
constexpr char MARQUEE_DIR[] = "marquees";
constexpr char MARQUEE_PREFIX[] = "marquees/";
// A longer name would not fit Settings.marquee_path behind the prefix.
constexpr int NAME_MAX_CHARS = NAME_BYTES - 1 - (sizeof MARQUEE_PREFIX - 1);
constexpr int ROWS = MENU_LIST_ROWS;
constexpr unsigned SELECTOR_FRAME_MS = 50;
// The RGB layer in front of the preview: black, the colour key, lets the
// picture through everywhere.
constexpr uint8_t PREVIEW_RGB_FILL = MENU_COLOUR_BLACK;

struct MarqueeSelector {
    char names[MARQUEE_MAX_NAMES][NAME_BYTES];
    int count;
    int top;  // first name shown
    int row;  // cursor row, 0 to 12
    // The buffer whose address marquee_select returns, so it has to outlast the call; preview also
    // builds its file path here.
    char result[NAME_BYTES];
};
static MarqueeSelector selector;

// PICTURE_BYTES is the size of an 8-bit picture, so here it counts pixels, one 32-bit word each.
// Only the back buffer changes: nothing shows until the caller flips the YUV layer.
static void yuv_back_fill_black() {
    const uint32_t black = rgb_to_yuv(0, 0, 0);
    uint32_t* back = hw_yuv_layers[0].ptr_b;
    for (int i = 0; i < PICTURE_BYTES; i++) back[i] = black;
}

// Names come in alphasort order. A name is taken when it contains ".png" in lower case, and names
// past MARQUEE_MAX_NAMES are passed over. An unreadable directory leaves the list empty, and the
// selector still runs, with START to leave it.
static void find_names() {
    selector.count = 0;
    dirent** entries = nullptr;
    const int found = scandir(MARQUEE_DIR, &entries, nullptr, alphasort);
    if (found < 0) {
        std::fprintf(stderr, "tolvern: cannot read the marquee directory %s: %s\n", MARQUEE_DIR,
                     std::strerror(errno));
        return;
    }
    int too_long = 0;
    for (int i = 0; i < found; i++) {
        const char* name = entries[i]->d_name;
        if (std::strstr(name, ".png") != nullptr && selector.count < MARQUEE_MAX_NAMES) {
            // The length is tested before the copy: 246 characters at most, so that the 9 of the
            // prefix and the ending zero just fill the 256 bytes of result.
            if (static_cast<int>(std::strlen(name)) > NAME_MAX_CHARS) too_long++;
            else std::strcpy(selector.names[selector.count++], name);
        }
        // scandir allocates each entry and the array separately, so skipped entries are freed here
        // too.
        std::free(entries[i]);
    }
    std::free(entries);
    if (too_long > 0)
        std::fprintf(stderr, "tolvern: %d marquee name(s) longer than %d characters are not listed\n", too_long,
                     NAME_MAX_CHARS);
}

// The name under the cursor, or null on an empty row.
static const char* name_under_cursor() {
    // DOWN may take the cursor over empty rows, so the index needs this test: with 5 names, row 7
    // gives null, and B and Y then do nothing.
    const int index = selector.top + selector.row;
    return index < selector.count ? selector.names[index] : nullptr;
}

// Only the handheld's own keys move this list; joystick directions are not passed on.
static void move(const MenuKeys& keys) {
    unsigned moves = 0;
    if (keys.moves(MENU_MOVE_UP)) moves |= MENU_LIST_UP;
    if (keys.moves(MENU_MOVE_DOWN)) moves |= MENU_LIST_DOWN;
    if (keys.moves(MENU_MOVE_L)) moves |= MENU_LIST_PAGE_UP;
    if (keys.moves(MENU_MOVE_R)) moves |= MENU_LIST_PAGE_DOWN;
    menu_list_move(&selector.top, &selector.row, selector.count, moves, MENU_LIST_DOWN_TO_LAST_ROW);
}

// Shows the picture alone on the YUV layer until Y is released. A picture
// that cannot be read, or is not 320 x 240, shows black.
static void preview(const char* name) {
    std::snprintf(selector.result, sizeof selector.result, "%s%s", MARQUEE_PREFIX, name);
    hw_rgb_color_key(0, 0, 0);
    hw_rgb_regions(16, -1, -1, -1, 319, 239);
    hw_yuv_regions(0, -1, -1, -1, 319, 239);
    hw_yuv_scale(0, 320, 240);
    ImageRect picture{};
    // Read, or refused for its size (then without pixels).
    const bool loaded = png_load_image_of_size(selector.result, &picture, 32, 1, PICTURE_WIDTH, PICTURE_HEIGHT) != 1;
    std::memset(hw_rgb_layer.current, PREVIEW_RGB_FILL, PICTURE_BYTES);
    hw_flip(0);
    // The copy below takes a whole YUV buffer from the pixels, so a smaller picture would be read
    // past its end; a picture refused for its size has no pixels at all.
    if (loaded && picture.pixels != nullptr && picture.width == PICTURE_WIDTH && picture.height == PICTURE_HEIGHT) {
        std::memcpy(hw_yuv_layers[0].ptr_b, picture.pixels, HW_YUV_BUFFER_BYTES);
    } else {
        if (loaded)
            std::fprintf(stderr, "tolvern: the marquee %s is %d x %d, not 320 x 240; the preview is black\n",
                         selector.result, picture.width, picture.height);
        else std::fprintf(stderr, "tolvern: the marquee %s cannot be read; the preview is black\n", selector.result);
        yuv_back_fill_black();
    }
    hw_yuv_flip(0);
    while (hw_read_buttons() & HW_BUTTON_Y) hw_delay_ms(SELECTOR_FRAME_MS);
    // The black RGB pixels are the colour key, so a picture left on this layer would show through
    // them behind the list.
    yuv_back_fill_black();
    hw_yuv_flip(0);
    std::free(picture.pixels);
}

static void draw(const uint8_t* background, const uint8_t* font) {
    menu_blit(background, 0, 0, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, PICTURE_WIDTH, PICTURE_HEIGHT);
    menu_draw_text(font, 0, 45, "SELECT MARQUEE", 1);
    menu_draw_text(font, 0, 53, "------------", 1);
    // Rows are 10 pixels apart from y 75, so the thirteenth is at 195, above the key line at 215.
    // Only the drawing is in upper case; the stored name keeps its case for the path.
    for (int r = 0; r < ROWS && selector.top + r < selector.count; r++)
        menu_draw_upper(font, 32, 75 + 10 * r, selector.names[selector.top + r], 0);
    menu_draw_text(font, 0, 215, "-(Y)PREVIEW (B)SELECT (START)NONE-", 1);
    menu_draw_text(font, 16, 75 + 10 * selector.row, "->", 0);
}

const char* marquee_select(const uint8_t* background, const uint8_t* font) {
    yuv_back_fill_black();
    hw_yuv_flip(0);
    MenuKeys keys;
    // Takes the buttons held now as the previous word, so the B that opened the selector does not
    // choose a name in the first frame.
    menu_keys_start(&keys, SELECTOR_FRAME_MS);
    std::snprintf(selector.result, sizeof selector.result, "%s", MARQUEE_NONE);
    find_names();
    selector.top = selector.row = 0;
    for (bool done = false; !done;) {
        menu_keys_read(&keys);
        move(keys);
        if (keys.held(HW_BUTTON_START)) {
            std::snprintf(selector.result, sizeof selector.result, "%s", MARQUEE_NONE);
            done = true;
        }
        const char* name = name_under_cursor();
        if (keys.pressed(HW_BUTTON_B) && name != nullptr) {
            std::snprintf(selector.result, sizeof selector.result, "%s%s", MARQUEE_PREFIX, name);
            done = true;
        }
        if (keys.held(HW_BUTTON_Y) && name != nullptr) preview(name);
        draw(background, font);
        hw_flip(0);
        hw_delay_ms(SELECTOR_FRAME_MS);
        // menu_keys_read does not do this; without it, pressed would keep comparing with the
        // buttons held at opening.
        keys.previous = keys.now;
    }
    return selector.result;
}
