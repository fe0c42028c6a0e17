// The window presenter: the LCD scaled up in an SDL window, the PC's keyboard
// and game controllers on the handheld's buttons. Runs on the main thread.
//
// Keys: arrows (or keypad 8 4 6 2) the directions, keypad 7 9 1 3 the
// diagonal contacts, Return START, Space SELECT, A B X Y L R the buttons of
// those names, + and - the volume keys, C (or keypad 5) the stick click,
// Escape as closing the window, F11 or Alt+Enter full screen on and off.
//
// A press reaches the program even when the key is let go again before the
// program next reads the buttons (a quick tap often lasts less than a frame).
#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "host/host_internal.h"

constexpr int WINDOW_SCALE = 3;
constexpr int STICK_THRESHOLD = 16000;

struct KeyButton {
    SDL_Scancode key;
    const char* button;
};
static const KeyButton key_map[] = {
    {SDL_SCANCODE_UP, "UP"},         {SDL_SCANCODE_DOWN, "DOWN"},        {SDL_SCANCODE_LEFT, "LEFT"},
    {SDL_SCANCODE_RIGHT, "RIGHT"},   {SDL_SCANCODE_KP_8, "UP"},          {SDL_SCANCODE_KP_2, "DOWN"},
    {SDL_SCANCODE_KP_4, "LEFT"},     {SDL_SCANCODE_KP_6, "RIGHT"},       {SDL_SCANCODE_KP_7, "UPLEFT"},
    {SDL_SCANCODE_KP_9, "UPRIGHT"},  {SDL_SCANCODE_KP_1, "DOWNLEFT"},    {SDL_SCANCODE_KP_3, "DOWNRIGHT"},
    {SDL_SCANCODE_RETURN, "START"},  {SDL_SCANCODE_KP_ENTER, "START"},   {SDL_SCANCODE_SPACE, "SELECT"},
    {SDL_SCANCODE_A, "A"},           {SDL_SCANCODE_B, "B"},              {SDL_SCANCODE_X, "X"},
    {SDL_SCANCODE_Y, "Y"},           {SDL_SCANCODE_L, "L"},              {SDL_SCANCODE_R, "R"},
    {SDL_SCANCODE_EQUALS, "VOLUP"},  {SDL_SCANCODE_KP_PLUS, "VOLUP"},    {SDL_SCANCODE_MINUS, "VOLDOWN"},
    {SDL_SCANCODE_KP_MINUS, "VOLDOWN"}, {SDL_SCANCODE_C, "CLICK"},       {SDL_SCANCODE_KP_5, "CLICK"},
};

struct PadButton {
    SDL_GameControllerButton pad;
    const char* button;
};
// By position: the controller's bottom, right, left and top face buttons are
// the handheld's X, B, A and Y.
static const PadButton pad_map[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, "UP"},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "DOWN"},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "LEFT"}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "RIGHT"},
    {SDL_CONTROLLER_BUTTON_A, "X"},            {SDL_CONTROLLER_BUTTON_B, "B"},
    {SDL_CONTROLLER_BUTTON_X, "A"},            {SDL_CONTROLLER_BUTTON_Y, "Y"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "L"}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "R"},
    {SDL_CONTROLLER_BUTTON_START, "START"},    {SDL_CONTROLLER_BUTTON_BACK, "SELECT"},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, "CLICK"},
};

struct HostWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<SDL_GameController*> controllers;
    bool key_down[SDL_NUM_SCANCODES] = {};  // as the key events left them
    // What the window shows, at which size: a flip of the same picture (a
    // menu waiting for a key) is not drawn again; an exposed window is.
    std::vector<uint32_t> shown;
    int shown_width = 0, shown_height = 0;
};
static HostWindow host_window;

bool window_open() {
    if (host_window.window != nullptr) return true;
    // Without a graphics card (a virtual machine, Xvfb) Mesa draws in software
    // on a thread per core; for one 960 x 720 picture a frame their wake-ups
    // cost more than they share: one thread (unless the user chose).
    setenv("LP_NUM_THREADS", "1", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        host_message("no window (%s): running headless", SDL_GetError());
        return false;
    }
    host_window.window = SDL_CreateWindow("Tolvern", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          HOST_LCD_W * WINDOW_SCALE, HOST_LCD_H * WINDOW_SCALE, SDL_WINDOW_RESIZABLE);
    // No vertical-sync wait: a flip on the handheld never waits either.
    host_window.renderer = host_window.window != nullptr ? SDL_CreateRenderer(host_window.window, -1, 0) : nullptr;
    host_window.texture = host_window.renderer != nullptr
                              ? SDL_CreateTexture(host_window.renderer, SDL_PIXELFORMAT_ARGB8888,
                                                  SDL_TEXTUREACCESS_STREAMING, HOST_LCD_W, HOST_LCD_H)
                              : nullptr;
    if (host_window.texture == nullptr) {
        host_message("no window (%s): running headless", SDL_GetError());
        window_close();
        return false;
    }
    return true;
}

bool window_is_open() { return host_window.window != nullptr; }

// The largest picture of the LCD's 4:3 shape that fits the window: a whole
// multiple of 320 x 240 whenever one fits, so that every LCD pixel is the
// same square of window pixels, else scaled down to fit; centred.
HostRect window_picture_rect(int width, int height) {
    const int whole = std::min(width / HOST_LCD_W, height / HOST_LCD_H);
    int w = whole * HOST_LCD_W, h = whole * HOST_LCD_H;
    if (whole == 0) {
        w = std::min(width, height * HOST_LCD_W / HOST_LCD_H);
        h = w * HOST_LCD_H / HOST_LCD_W;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

void window_present(const uint32_t* lcd) {
    if (host_window.texture == nullptr) return;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(host_window.renderer, &width, &height);
    const size_t pixels = HOST_LCD_W * HOST_LCD_H;
    if (width == host_window.shown_width && height == host_window.shown_height && host_window.shown.size() == pixels &&
        std::equal(lcd, lcd + pixels, host_window.shown.begin()))
        return;
    host_window.shown.assign(lcd, lcd + pixels);
    host_window.shown_width = width;
    host_window.shown_height = height;
    const HostRect rect = window_picture_rect(width, height);
    const SDL_Rect picture = {rect.x, rect.y, rect.w, rect.h};
    SDL_UpdateTexture(host_window.texture, nullptr, lcd, HOST_LCD_W * 4);
    SDL_SetRenderDrawColor(host_window.renderer, 0, 0, 0, 255);
    SDL_RenderClear(host_window.renderer);
    SDL_RenderCopy(host_window.renderer, host_window.texture, nullptr, &picture);
    SDL_RenderPresent(host_window.renderer);
}

static uint32_t key_buttons(SDL_Scancode scancode) {
    uint32_t buttons = 0;
    for (const KeyButton& key : key_map)
        if (key.key == scancode) buttons |= input_button_mask(key.button);
    return buttons;
}

static uint32_t pad_buttons(SDL_GameControllerButton pressed) {
    uint32_t buttons = 0;
    for (const PadButton& button : pad_map)
        if (button.pad == pressed) buttons |= input_button_mask(button.button);
    return buttons;
}

// The directions of the left stick and the volume keys of the triggers.
static uint32_t axis_buttons(SDL_GameControllerAxis axis, int value) {
    switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
        return value < -STICK_THRESHOLD ? input_button_mask("LEFT") : value > STICK_THRESHOLD ? input_button_mask("RIGHT") : 0;
    case SDL_CONTROLLER_AXIS_LEFTY:
        return value < -STICK_THRESHOLD ? input_button_mask("UP") : value > STICK_THRESHOLD ? input_button_mask("DOWN") : 0;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return value > STICK_THRESHOLD ? input_button_mask("VOLDOWN") : 0;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return value > STICK_THRESHOLD ? input_button_mask("VOLUP") : 0;
    default: return 0;
    }
}

static uint32_t held_from_devices() {
    uint32_t held = 0;
    for (int key = 0; key < SDL_NUM_SCANCODES; key++)
        if (host_window.key_down[key]) held |= key_buttons(static_cast<SDL_Scancode>(key));
    for (SDL_GameController* pad : host_window.controllers) {
        for (const PadButton& button : pad_map)
            if (SDL_GameControllerGetButton(pad, button.pad)) held |= input_button_mask(button.button);
        for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; axis++) {
            const auto which = static_cast<SDL_GameControllerAxis>(axis);
            held |= axis_buttons(which, SDL_GameControllerGetAxis(pad, which));
        }
    }
    return held;
}

static void toggle_full_screen() {
    const bool full = (SDL_GetWindowFlags(host_window.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(host_window.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// A key event: true when it is one of the window's own keys, not a button.
static bool window_key(const SDL_KeyboardEvent& key, bool* closed) {
    const SDL_Scancode code = key.keysym.scancode;
    const bool alt_enter = (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (key.keysym.mod & KMOD_ALT);
    if (code != SDL_SCANCODE_ESCAPE && code != SDL_SCANCODE_F11 && !alt_enter) return false;
    if (key.type == SDL_KEYDOWN && code == SDL_SCANCODE_ESCAPE) *closed = true;
    if (key.type == SDL_KEYDOWN && !key.repeat && code != SDL_SCANCODE_ESCAPE) toggle_full_screen();
    return true;
}

static void controller_added(int index) {
    if (SDL_GameController* pad = SDL_GameControllerOpen(index)) host_window.controllers.push_back(pad);
}

static void controller_removed(SDL_JoystickID id) {
    for (size_t i = 0; i < host_window.controllers.size(); i++) {
        SDL_Joystick* stick = SDL_GameControllerGetJoystick(host_window.controllers[i]);
        if (SDL_JoystickInstanceID(stick) == id) {
            SDL_GameControllerClose(host_window.controllers[i]);
            host_window.controllers.erase(host_window.controllers.begin() + static_cast<long>(i));
            return;
        }
    }
}

void window_pump() {
    if (host_window.window == nullptr) return;
    bool closed = false;
    uint32_t pressed = 0;  // pressed since the last pump, held or not now
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT: closed = true; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (window_key(event.key, &closed)) break;
            host_window.key_down[event.key.keysym.scancode] = event.type == SDL_KEYDOWN;
            if (event.type == SDL_KEYDOWN) pressed |= key_buttons(event.key.keysym.scancode);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            pressed |= pad_buttons(static_cast<SDL_GameControllerButton>(event.cbutton.button));
            break;
        case SDL_CONTROLLERAXISMOTION:
            pressed |= axis_buttons(static_cast<SDL_GameControllerAxis>(event.caxis.axis), event.caxis.value);
            break;
        case SDL_CONTROLLERDEVICEADDED: controller_added(event.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: controller_removed(event.cdevice.which); break;
        default: break;
        }
    }
    const uint32_t held = held_from_devices();
    HostLock lock(host_core().lock);
    input_set_keys_locked(held, pressed);
    if (closed) input_close_window_locked();
}

void window_close() {
    for (SDL_GameController* pad : host_window.controllers) SDL_GameControllerClose(pad);
    host_window.controllers.clear();
    if (host_window.texture != nullptr) SDL_DestroyTexture(host_window.texture);
    if (host_window.renderer != nullptr) SDL_DestroyRenderer(host_window.renderer);
    if (host_window.window != nullptr) SDL_DestroyWindow(host_window.window);
    host_window = HostWindow{};
}
