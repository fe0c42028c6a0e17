// The window presenter: the LCD scaled up in an SDL window, the PC's keyboard
// and game controllers on the handheld's buttons. Runs on the main thread.
//
// Keys: arrows (or keypad 8 4 6 2) the directions, keypad 7 9 1 3 the
// diagonal contacts, Return START, Space SELECT, A B X Y L R the buttons of
// those names, + and - the volume keys, C (or keypad 5) the stick click,
// Escape as closing the window.
#include <SDL.h>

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
};
static HostWindow host_window;

bool window_open() {
    if (host_window.window != nullptr) return true;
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
    SDL_RenderSetLogicalSize(host_window.renderer, HOST_LCD_W, HOST_LCD_H);
    SDL_RenderSetIntegerScale(host_window.renderer, SDL_TRUE);
    return true;
}

bool window_is_open() { return host_window.window != nullptr; }

void window_present(const uint32_t* lcd) {
    if (host_window.texture == nullptr) return;
    SDL_UpdateTexture(host_window.texture, nullptr, lcd, HOST_LCD_W * 4);
    SDL_SetRenderDrawColor(host_window.renderer, 0, 0, 0, 255);
    SDL_RenderClear(host_window.renderer);
    SDL_RenderCopy(host_window.renderer, host_window.texture, nullptr, nullptr);
    SDL_RenderPresent(host_window.renderer);
}

static uint32_t held_from_devices() {
    uint32_t held = 0;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    for (const KeyButton& key : key_map)
        if (keys[key.key]) held |= input_button_mask(key.button);
    for (SDL_GameController* pad : host_window.controllers) {
        for (const PadButton& button : pad_map)
            if (SDL_GameControllerGetButton(pad, button.pad)) held |= input_button_mask(button.button);
        const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        if (x < -STICK_THRESHOLD) held |= input_button_mask("LEFT");
        if (x > STICK_THRESHOLD) held |= input_button_mask("RIGHT");
        if (y < -STICK_THRESHOLD) held |= input_button_mask("UP");
        if (y > STICK_THRESHOLD) held |= input_button_mask("DOWN");
        if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > STICK_THRESHOLD)
            held |= input_button_mask("VOLDOWN");
        if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > STICK_THRESHOLD)
            held |= input_button_mask("VOLUP");
    }
    return held;
}

void window_pump() {
    if (host_window.window == nullptr) return;
    bool closed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) closed = true;
        if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) closed = true;
        if (event.type == SDL_CONTROLLERDEVICEADDED) {
            if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which))
                host_window.controllers.push_back(pad);
        }
        if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
            for (size_t i = 0; i < host_window.controllers.size(); i++) {
                SDL_Joystick* stick = SDL_GameControllerGetJoystick(host_window.controllers[i]);
                if (SDL_JoystickInstanceID(stick) == event.cdevice.which) {
                    SDL_GameControllerClose(host_window.controllers[i]);
                    host_window.controllers.erase(host_window.controllers.begin() + static_cast<long>(i));
                    break;
                }
            }
        }
    }
    const uint32_t held = held_from_devices();
    HostLock lock(host_core().lock);
    input_set_keys_locked(held);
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
