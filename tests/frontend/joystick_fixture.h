// USB joysticks for the front-end tests: the virtual handheld's fake
// joysticks opened as the program opens them, what a player does with them
// on the virtual clock, a driver that misbehaves on request, and the menu
// screens' text on the LCD.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frontend/usbjoy.h"
#include "tests/frontend/frontend_fixture.h"

// What the driver between the program and the fake joysticks does wrong.
struct JoystickFaults {
    size_t read_piece = 0;     // a read gives at most this many bytes; 0: as many as asked
    bool reads_fail = false;   // reads fail as an unplugged device's do (ENODEV)
    bool open_as_zero = false; // the next joystick open answers descriptor 0
    bool zero_closed = false;  // descriptor 0 was closed and its device with it
};

class JoystickTest : public FrontendTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Fake "/dev/input/js<index>" (fresh, nothing held) opened as joystick
    // index + 1; the record is closed at the end of the test.
    UsbJoystick* open_joystick(int index, int buttons, int axes,
                               const std::string& name = "Test Pad");
    // The same, put into usb_joysticks (cleared at the end of the test).
    UsbJoystick* plug_joystick(int index, int buttons, int axes,
                               const std::string& name = "Test Pad");
    // Closes every record opened and empties usb_joysticks.
    void unplug_all();
    // Input script lines whose times count from now.
    void act_from_now(const std::vector<std::pair<int, std::string>>& lines);
    // The driver's faults, in force from here to the end of the test.
    JoystickFaults& faults();

    // Whether the LCD reads exactly `text` at (x, y) in the menu font.
    static bool lcd_shows(int x, int y, const char* text);

  private:
    std::vector<UsbJoystick*> opened;
};

// Joystick index that no test declares: its device never exists.
constexpr int ABSENT_JOYSTICK = 3;
