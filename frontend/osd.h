// The on-screen message: a numbered text shown over the game picture for a
// number of drawn frames.
#pragma once

constexpr int OSD_TEXT_BYTES = 256;

struct OsdMessage {
    int frames_left;            // drawn frames the text is still shown for
    int code;                   // pending message, 0 when none
    char text[OSD_TEXT_BYTES];  // the text being shown
};

extern OsdMessage osd_message;

enum : int {
    OSD_SLOT_CHANGED = 1,
    OSD_STATE_SAVED = 2,
    OSD_SAVE_FAILED = 3,
    OSD_STATE_LOADED = 4,
    OSD_LOAD_FAILED = 5,
    OSD_SMS_MODE = 6,
    OSD_SAVE_RAM_FAILED = 7,
};

// Queues a message; the next drawn frame picks it up once the one showing has
// run out.
void osd_message_set(int code);
// Draws the message at (x, y) and counts one frame off it; when none is
// showing, takes the pending one (drawn from the next frame on).
void osd_message_draw(int x, int y);
