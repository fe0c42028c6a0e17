// The window presenter: where the LCD goes in a window of any size, and the
// keyboard's path to the handheld's buttons, driven with SDL's dummy video
// driver and key events as the PC's keyboard sends them.
#include <SDL.h>

#include <chrono>
#include <thread>

#include "host/host_internal.h"
#include "tests/host/host_fixture.h"

namespace {

TEST(WindowPicture, LargestWholeMultipleThatFitsElseScaledDownCentredOnBlack) {
    struct Case {
        int width, height;
        HostRect picture;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},        // the window as it opens: three times
        {320, 240, {0, 0, 320, 240}},        // the LCD's own size
        {1000, 700, {180, 110, 640, 480}},   // twice: three times would not fit the height
        {1920, 1080, {320, 60, 1280, 960}},  // a full-screen window: four times
        {2000, 480, {680, 0, 640, 480}},     // wide: the height decides
        {639, 479, {159, 119, 320, 240}},    // just short of twice
        {200, 300, {0, 75, 200, 150}},       // smaller than the LCD: 4:3 across the width
        {300, 120, {70, 0, 160, 120}},       // smaller than the LCD: 4:3 down the height
    };
    for (const Case& c : cases) {
        const HostRect got = window_picture_rect(c.width, c.height);
        EXPECT_EQ(got.x, c.picture.x) << c.width << "x" << c.height;
        EXPECT_EQ(got.y, c.picture.y) << c.width << "x" << c.height;
        EXPECT_EQ(got.w, c.picture.w) << c.width << "x" << c.height;
        EXPECT_EQ(got.h, c.picture.h) << c.width << "x" << c.height;
    }
}

class WindowKeys : public VirtualHandheld {
protected:
    void SetUp() override {
        clear_environment();
        setenv("TOLVERN_HOST", "window", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        host_reset();
        ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "no window with SDL's dummy video driver";
    }
    void TearDown() override {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        VirtualHandheld::TearDown();
    }

    static void key(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    static void tap(SDL_Scancode code) {
        key(code, true);
        key(code, false);
    }
    // The buttons as the hardware layer reads them once a frame; the window
    // takes its events in at most every 5 ms.
    uint32_t read_buttons() {
        std::this_thread::sleep_for(std::chrono::milliseconds(6));
        const uint32_t d = r16(0x1198) & 0xFF;
        return ~(d | (r16(0x1184) & 0xFF00u) | static_cast<uint32_t>(r16(0x1186)) << 16);
    }
};

TEST_F(WindowKeys, EveryTapBetweenTwoReadsIsReadOnce) {
    struct Tap {
        SDL_Scancode key;
        uint32_t button;
    };
    const Tap taps[] = {
        {SDL_SCANCODE_RETURN, 1u << 8}, {SDL_SCANCODE_X, 1u << 14},   {SDL_SCANCODE_B, 1u << 13},
        {SDL_SCANCODE_LEFT, 1u << 2},   {SDL_SCANCODE_SPACE, 1u << 9}, {SDL_SCANCODE_KP_7, 1u << 1},
    };
    for (const Tap& t : taps) {
        tap(t.key);
        EXPECT_EQ(read_buttons(), t.button) << SDL_GetScancodeName(t.key) << ": pressed and let go before the read";
        EXPECT_EQ(read_buttons(), 0u) << SDL_GetScancodeName(t.key) << ": once only";
    }
}

TEST_F(WindowKeys, HeldKeysStayAndTheWindowsOwnKeysAreNoButtons) {
    key(SDL_SCANCODE_RIGHT, true);
    key(SDL_SCANCODE_KP_ENTER, true);
    EXPECT_EQ(read_buttons(), 1u << 6 | 1u << 8);
    key(SDL_SCANCODE_RETURN, true);
    key(SDL_SCANCODE_KP_ENTER, false);
    EXPECT_EQ(read_buttons(), 1u << 6 | 1u << 8) << "START still held on the other key";
    key(SDL_SCANCODE_RIGHT, false);
    key(SDL_SCANCODE_RETURN, false);
    EXPECT_EQ(read_buttons(), 0u);

    key(SDL_SCANCODE_RETURN, true, KMOD_LALT);  // full screen, not START
    key(SDL_SCANCODE_RETURN, false);
    tap(SDL_SCANCODE_F11);
    EXPECT_EQ(read_buttons(), 0u);

    tap(SDL_SCANCODE_ESCAPE);  // as closing the window: the quit keys
    EXPECT_EQ(read_buttons(), 1u << 10 | 1u << 11);
}

}  // namespace
