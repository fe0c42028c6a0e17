// The "CONFIGURE INPUT" screen and the button remap screens, played through
// the virtual handheld's buttons and fake joysticks.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontend/input_config.h"
#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "host/host.h"
#include "tests/frontend/joystick_fixture.h"

namespace {

// UP_LEFT is a bit of its own, not UP | LEFT: it is 2, while the two together are 5. A diagonal
// therefore has no name and picks nothing, which the first two tests check.
constexpr HwButtons UP = 1u << 0, UP_LEFT = 1u << 1, LEFT = 1u << 2, DOWN = 1u << 4,
                    RIGHT = 1u << 6;
constexpr HwButtons START = 1u << 8, SELECT = 1u << 9, L = 1u << 10, R = 1u << 11, A = 1u << 12,
                    B = 1u << 13;
constexpr HwButtons X = 1u << 14, Y = 1u << 15, VOLDOWN = 1u << 22, VOLUP = 1u << 23,
                    CLICK = 1u << 27;
// Bits 31, 30 and 18, none of which is one of the masks above, so adding this word to a held key
// must not change which key is picked.
constexpr HwButtons IDLE = 0xC0040000; // nothing held, the upper non-button bits set
// Marks a key that no screen has written. It has several bits set, so it is no single pad button,
// and it is far above the joystick button numbers the cases store (31 at most).
constexpr uint32_t UNTOUCHED = 0xDEAD;

// What the player holds at one read of the buttons, and does with the fake
// joysticks just before it.
struct Step {
    HwButtons held;
    // May stay empty: play() tests it before calling it.
    std::function<void()> joystick = nullptr;
};

// The seven keys of a PlayerKeys without its device fields, so that a test can compare what a
// remap stored in one go. The tables fill it by position: up, down, left, right, button 1, button
// 2, pause.
struct Keys {
    uint32_t up, down, left, right, button1, button2, pause;
    bool operator==(const Keys&) const = default;
};

Keys keys_of(const PlayerKeys& p) {
    return {p.up, p.down, p.left, p.right, p.button1, p.button2, p.pause};
}

// Lets a failed comparison print the keys. In hex a pad mask is easy to recognise: START prints as
// 100 and an untouched key as dead.
std::ostream& operator<<(std::ostream& out, const Keys& k) {
    return out << std::hex << "{" << k.up << " " << k.down << " " << k.left << " " << k.right << " "
               << k.button1 << " " << k.button2 << " " << k.pause << "}";
}

// A screen function returns only once the screen has ended, so a test prepares all input
// beforehand: play() feeds the buttons read by read, act_from_now() feeds the joystick by the
// clock. The test then calls the screen and checks the settings and the text left on the LCD.
class InputConfig : public JoystickTest {
  protected:
    // The settings are global and the screens write to them, so the players are reset before each
    // test.
    void SetUp() override {
        JoystickTest::SetUp();
        fresh_players();
    }
    // Both players on joystick 1 with keys no screen stores, one player.
    static void fresh_players() {
        // The first two values are use_joystick and joystick; the other seven are the keys, in the
        // order of Keys.
        for (PlayerKeys& keys : settings.players)
            keys = {1,         1,         UNTOUCHED, UNTOUCHED, UNTOUCHED,
                    UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
        settings.player_count = 1;
    }
    // The same keys with player 1 on the pad and player 2 on none.
    static void pad_and_none() {
        // Has to come first, as it would overwrite the two devices set below. Player 1 keeps
        // joystick number 1 behind the pad, which is why cases on the pad expect {0, 1}. Player 2
        // keeps use_joystick at 1: "none" is told by the joystick number alone.
        fresh_players();
        settings.players[0].use_joystick = 0;
        settings.players[1].joystick = PLAYER_NO_JOYSTICK;
    }
    // Each read of the buttons takes the next step. Once they run out,
    // SELECT+START and nothing alternate, which ends every screen.
    void play(std::vector<Step> steps) {
        // Call this right before the screen function: it rewinds the script and takes the count
        // that reads() subtracts, so reads made in between would use up steps.
        script = std::move(steps);
        next = 0;
        reads_at_start = button_reads;
        on_button_read = [this] {
            // Matters only once the script has run out. With 3 steps, the fourth read (next = 3)
            // gives SELECT+START, the fifth nothing, the sixth SELECT+START again. The gaps let a
            // screen that waits for a release see a new press. While steps remain, the unsigned
            // difference wraps, but the value is replaced below.
            HwButtons held = (next - script.size()) % 2 == 0 ? SELECT | START : 0;
            if (next < script.size()) {
                // The joystick acts before the buttons are set, so both changes belong to the same
                // read.
                if (script[next].joystick) script[next].joystick();
                held = script[next].held;
            }
            // Goes on counting past the end of the script, because the alternation above depends
            // on it.
            next++;
            host_buttons_hold(held);
        };
    }
    // Reads since the last play(). The shared counter runs for the whole program, hence the
    // difference. It shows how many steps a screen consumed and whether it ended by itself.
    uint64_t reads() const { return button_reads - reads_at_start; }

    std::vector<Step> script;
    // Index of the step for the coming read; it grows beyond script.size() once the script is used
    // up.
    size_t next = 0;
    uint64_t reads_at_start = 0;
};

// A script of button words alone, one for each read, without joystick actions.
std::vector<Step> holding(const std::vector<HwButtons>& words) {
    std::vector<Step> steps;
    for (HwButtons word : words)
        steps.push_back({word});
    return steps;
}

// Only the exact mask of one named button has a name. Two buttons at once, a diagonal, the volume
// keys and the idle word give an empty string, and it has to be a string: EXPECT_STREQ tells a
// null pointer from "".
TEST(ButtonNames, EveryMask) {
    const struct {
        HwButtons mask;
        const char* name;
    } cases[] = {
        {UP, "UP"},
        {LEFT, "LEFT"},
        {DOWN, "DOWN"},
        {RIGHT, "RIGHT"},
        {START, "START"},
        {SELECT, "SELECT"},
        {L, "L"},
        {R, "R"},
        {A, "A"},
        {B, "B"},
        {X, "X"},
        {Y, "Y"},
        {CLICK, "JOYCLICK"},
        {0, ""},
        {UP_LEFT, ""},
        {1u << 3, ""},
        {1u << 5, ""},
        {1u << 7, ""},
        {VOLDOWN, ""},
        {VOLUP, ""},
        {A | B, ""},
        {IDLE, ""},
        {0xFFFFFFFF, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(button_name(c.mask), c.name) << std::hex << c.mask;
}

// Each of the first thirteen rows drops the winner of the row before, so together they fix the
// whole order from A down to START. The last rows show that volume, diagonal and idle bits neither
// win nor hide a real button; alone they pick 0.
TEST(ButtonPick, Priority) {
    const struct {
        HwButtons word, picked;
    } cases[] = {
        {A | B | X | Y | L | R | CLICK | UP | DOWN | LEFT | RIGHT | SELECT | START, A},
        {B | X | Y | L | R | CLICK | UP | DOWN | LEFT | RIGHT | SELECT | START, B},
        {X | Y | L | R | CLICK | UP | DOWN | LEFT | RIGHT | SELECT | START, X},
        {Y | L | R | CLICK | UP | DOWN | LEFT | RIGHT | SELECT | START, Y},
        {L | R | CLICK | UP | DOWN | LEFT | RIGHT | SELECT | START, L},
        {R | CLICK | UP | DOWN | LEFT | RIGHT | SELECT | START, R},
        {CLICK | UP | DOWN | LEFT | RIGHT | SELECT | START, CLICK},
        {UP | DOWN | LEFT | RIGHT | SELECT | START, UP},
        {DOWN | LEFT | RIGHT | SELECT | START, DOWN},
        {LEFT | RIGHT | SELECT | START, LEFT},
        {RIGHT | SELECT | START, RIGHT},
        {SELECT | START, SELECT},
        {START, START},
        {START | VOLUP | IDLE, START},
        {VOLUP, 0},
        {VOLDOWN | UP_LEFT | IDLE, 0},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(button_pick(c.word), c.picked) << std::hex << c.word;
}

// An event is a change of the held word. Seven roles take a press and a release each, fourteen
// events in all, plus the read before the first frame: 15 reads in the first case. In the idle
// case the return to IDLE is no event, so the next press is absorbed as the release: A is stored,
// B absorbed, X stored, Y absorbed, and so on.
TEST_F(InputConfig, PadRemapOnePressPerRole) {
    const struct {
        const char* name;
        int player;
        std::vector<Step> steps; // the first read comes before the screen's first frame
        Keys stored;
    } cases[] = {
        {"each press, its release absorbed",
         0,
         holding({0, UP, 0, DOWN, 0, LEFT, 0, RIGHT, 0, X, 0, B, 0, START, 0}),
         {UP, DOWN, LEFT, RIGHT, X, B, START}},
        {"held across frames: one event",
         1,
         holding({0, Y, Y, Y, 0, 0, A, A, 0, L, 0, R, R, 0, UP, 0, DOWN, 0, B, 0}),
         {Y, A, L, R, UP, DOWN, B}},
        {"the idle word is never an event",
         0,
         holding({IDLE, A | IDLE,     IDLE, B | IDLE,    IDLE, X | IDLE,     IDLE, Y | IDLE,
                  IDLE, L | IDLE,     IDLE, R | IDLE,    IDLE, CLICK | IDLE, IDLE, UP | IDLE,
                  IDLE, DOWN | IDLE,  IDLE, LEFT | IDLE, IDLE, RIGHT | IDLE, IDLE, SELECT | IDLE,
                  IDLE, START | IDLE, IDLE, A | IDLE}),
         {A, X, L, CLICK, DOWN, RIGHT, START}},
        {"VOL UP stores 0, several keys the first picked",
         0,
         holding({0, VOLUP, 0, A | B, 0, DOWN | LEFT, 0, SELECT | START, 0, VOLDOWN | START, 0,
                  CLICK | UP, 0, VOLDOWN, 0}),
         {0, A, DOWN, SELECT, START, CLICK, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied before the remap, to prove that the other player's keys stay as they were,
        // whatever an earlier case left in them.
        const PlayerKeys other = settings.players[1 - c.player];
        play(c.steps);
        remap_buttons(INPUT_DEVICE_PAD, c.player);
        EXPECT_EQ(keys_of(settings.players[c.player]), c.stored);
        // Equality also shows that the finished screen reads no more buttons while it stays up:
        // one more read would have taken the SELECT+START that follows the script.
        EXPECT_EQ(reads(), c.steps.size()) << "the screen ends at its fourteenth event";
        EXPECT_EQ(keys_of(settings.players[1 - c.player]), keys_of(other));
    }
    // The LCD still holds the last case's screen. Roles are ten pixels apart from y 135 on, so "A"
    // at 145 is the down key and "DOWN" at 155 the left key.
    EXPECT_TRUE(lcd_shows(62, 135, "PRESS UP BUTTON:"));
    EXPECT_TRUE(lcd_shows(218, 145, "A"));
    EXPECT_TRUE(lcd_shows(218, 155, "DOWN"));
    EXPECT_TRUE(lcd_shows(62, 195, "PRESS PAUSE BUTTON:"));
    EXPECT_FALSE(lcd_shows(218, 135, "UP")) << "0 has no name";
}

// A joystick remap asks for button 1, button 2 and pause only; the directions stay untouched. In
// the first case button 5 is held from the start and skipped, then 2 and 6 go down together and 6
// is stored, then 4, then 0. In the second case button 63 goes down with 31 and is never released,
// yet 31 is stored and the next role still gets its press.
TEST_F(InputConfig, JoystickRemapTakesTheHighestButtonAfterEachRelease) {
    const struct {
        const char* name;
        int buttons;
        std::vector<std::pair<int, std::string>> actions; // ms from the call on
        // Makes the driver fail once the first role is stored, whenever that happens, instead of
        // at a fixed time.
        bool unplug_after_button1;
        Keys stored;
        int within_ms;
    } cases[] = {
        {"three roles",
         12,
         {{0, "js0 button 5 1"}, // held at the start: not taken before its release
          {500, "js0 button 5 0"},
          {700, "js0 button 2 1"},
          {700, "js0 button 6 1"},
          {800, "js0 button 2 0"},
          {800, "js0 button 6 0"},
          {1000, "js0 button 4 1"},
          {1100, "js0 button 4 0"},
          {1300, "js0 button 0 1"},
          {1400, "js0 button 0 0"}},
         false,
         {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, 6, 4, 0},
         2500}, // with the finished screen's half second
        {"button 40 is never taken",
         64,
         {{500, "js0 button 40 1"},
          {700, "js0 button 3 1"},
          {800, "js0 button 3 0"},
          {800, "js0 button 40 0"},
          {1000, "js0 button 63 1"},
          {1000, "js0 button 31 1"},
          {1100, "js0 button 31 0"},
          {1300, "js0 button 1 1"},
          {1400, "js0 button 1 0"}},
         false,
         {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, 3, 31, 1},
         2500}, // with the finished screen's half second
        {"a joystick without buttons ends the screen",
         0,
         {},
         false,
         {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED},
         400},
        {"unplugged while waiting: what is stored stays",
         12,
         {{500, "js0 button 7 1"}, {600, "js0 button 7 0"}},
         true,
         {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, 7, UNTOUCHED, UNTOUCHED},
         1000},
        {"SELECT+START on the pad ends it",
         12,
         {{500, "js0 button 9 1"}, {600, "js0 button 9 0"}, {900, "SELECT START"}},
         false,
         {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, 9, UNTOUCHED, UNTOUCHED},
         1000},
        {"SELECT+START while a button stays held",
         12,
         {{0, "js0 button 2 1"}, {900, "SELECT START"}},
         false,
         {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED},
         1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_players();
        // The unplugging case leaves this set; it has to be cleared before the next joystick is
        // opened and read.
        faults().reads_fail = false;
        UsbJoystick* joy = plug_joystick(0, c.buttons, 2);
        // Takes in the events queued by opening the joystick, since the Linux joystick interface
        // reports the initial state of each button and axis as events. The remap then sees only
        // what the case does.
        while (usbjoy_update(joy) > 0) {
        }
        // The times count from this call, so it comes after the joystick is set up and right
        // before the remap.
        act_from_now(c.actions);
        // Holds no button; it only uses the reads made during the remap to watch player 2's button
        // 1. Once that has a value, the joystick's reads begin to fail while the screen waits for
        // button 2.
        on_button_read = [this, &c] {
            if (c.unplug_after_button1 && settings.players[1].button1 != UNTOUCHED)
                faults().reads_fail = true;
        };
        const uint64_t start = host_clock_ns();
        // The first argument is the device, here joystick 1; the second is the player's index, so
        // this is player 2.
        remap_buttons(1, 1);
        // The hook refers to this test's table and is needed only while the screen runs.
        on_button_read = nullptr;
        EXPECT_EQ(keys_of(settings.players[1]), c.stored);
        // The unsigned 64-bit factor keeps the product from overflowing: 2500 ms is 2,500,000,000
        // ns, more than a 32-bit int holds.
        EXPECT_LT(host_clock_ns() - start, c.within_ms * 1000000ull) << "it ended by itself";
        // Replaces the case's input script, so that the next case does not start on its lines.
        host_script_load("0\n", nullptr);
    }
}

// Buttons 11, 3 and 0 also show that a number of two digits is drawn whole and that button 0
// appears as "0", unlike a pad key of 0, which has no name.
TEST_F(InputConfig, JoystickRemapScreenShowsTheNumbers) {
    plug_joystick(0, 12, 2);
    act_from_now({{500, "js0 button 11 1"},
                  {600, "js0 button 11 0"},
                  {800, "js0 button 3 1"},
                  {900, "js0 button 3 0"},
                  {1100, "js0 button 0 1"},
                  {1200, "js0 button 0 0"}});
    remap_buttons(1, 0);
    EXPECT_TRUE(lcd_shows(70, 175, "PRESS BUTTON 1:"));
    EXPECT_TRUE(lcd_shows(220, 175, "11"));
    EXPECT_TRUE(lcd_shows(70, 185, "PRESS BUTTON 2:"));
    EXPECT_TRUE(lcd_shows(220, 185, "3"));
    // The number at x 220 covers the right half of the prompt's colon.
    EXPECT_TRUE(lcd_shows(70, 195, "PRESS PAUSE BUTTON"));
    EXPECT_TRUE(lcd_shows(220, 195, "0"));
}

// No input is scripted here, so nothing would end a screen that opened by mistake.
TEST_F(InputConfig, RemapOfADeviceThatIsNotThereDoesNothing) {
    const uint64_t start = host_clock_ns();
    remap_buttons(2, 0); // no joystick 2 in this run
    remap_buttons(5, 0); // no such device
    remap_buttons(0, 2); // no such player
    EXPECT_EQ(keys_of(settings.players[0]),
              (Keys{UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED}));
    // Less than the half second a finished remap screen stays up, so no screen can have opened and
    // closed.
    EXPECT_LT(host_clock_ns() - start, 400'000'000u);
}

// B opened the screen and is held on past the start delay: its release is
// not a press, and the roles take the presses that follow.
TEST_F(InputConfig, PadRemapWaitsForTheOpeningKeyToBeReleased) {
    const std::vector<Step> presses =
        holding({0, UP, 0, DOWN, 0, LEFT, 0, RIGHT, 0, X, 0, B, 0, START, 0});
    // B is held by the clock and not for a number of reads, so it outlasts the start delay however
    // often the screen polls.
    const uint64_t release_ns = host_clock_ns() + 500'000'000;
    size_t next_press = 0;
    // Until the release time each read gives B; after it, each read takes one word. The first word
    // is 0, B's release. If B counted as a press, it would be stored as the up key and each later
    // key would move on by one role. After the last word SELECT+START stays held.
    on_button_read = [&] {
        const bool b_held = host_clock_ns() < release_ns;
        host_buttons_hold(b_held                        ? B
                          : next_press < presses.size() ? presses[next_press++].held
                                                        : SELECT | START);
    };
    remap_buttons(INPUT_DEVICE_PAD, 0);
    EXPECT_EQ(keys_of(settings.players[0]), (Keys{UP, DOWN, LEFT, RIGHT, X, B, START}));
}

// The finished screen stays up with the last role's value for a moment.
TEST_F(InputConfig, RemapScreensShowTheLastValueBeforeClosing) {
    uint64_t last_event_ns = 0;
    std::vector<Step> steps = holding({0, UP, 0, DOWN, 0, LEFT, 0, RIGHT, 0, X, 0, B, 0, START});
    // The last step releases START, the fourteenth event, and notes the time at which the screen
    // reads it. The half second is measured from there.
    steps.push_back({0, [&] { last_event_ns = host_clock_ns(); }});
    play(steps);
    remap_buttons(INPUT_DEVICE_PAD, 0);
    EXPECT_GE(host_clock_ns() - last_event_ns, 500'000'000u) << "the pad's screen";
    EXPECT_TRUE(lcd_shows(218, 195, "START"));

    // The hook has to go before the joystick's screen: its script is used up, so it would hold
    // SELECT+START and end that screen.
    on_button_read = nullptr;
    host_buttons_hold(0);
    plug_joystick(0, 12, 2);
    act_from_now({{500, "js0 button 4 1"},
                  {600, "js0 button 4 0"},
                  {800, "js0 button 5 1"},
                  {900, "js0 button 5 0"},
                  {1100, "js0 button 6 1"}});
    // The script's last line presses button 6 at 1100 ms and nothing releases it. The last role is
    // therefore complete at its press, and the half second counts from there.
    const uint64_t last_press_ns = host_clock_ns() + 1'100'000'000;
    remap_buttons(1, 0);
    EXPECT_GE(host_clock_ns() - last_press_ns, 500'000'000u) << "the joystick's screen";
    EXPECT_TRUE(lcd_shows(220, 195, "6"));
}

// The device half of a player's settings, the counterpart of Keys, with comparison and printing
// for the checks.
struct Player {
    int32_t use_joystick;
    uint32_t joystick;
    bool operator==(const Player&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Player& p) {
    return out << "{use " << p.use_joystick << ", joystick " << p.joystick << "}";
}

// The cursor starts on player 1's input and two DOWNs reach player 2's. DOWN held over two frames
// moves twice, while B acts only when newly pressed: in the second case B, B cycles player 2 once.
// Player 1's later B finds joystick 1 taken and stays on the pad. The player count is 2 exactly
// when player 2 ends up with a device.
TEST_F(InputConfig, DeviceCycling) {
    const struct {
        const char* name;
        std::vector<std::string> joysticks; // plugged in as js0, js1, ...
        std::vector<HwButtons> frames;
        const char* p1_shown;
        const char* p2_shown;
        int player_count;
        Player p1, p2;
    } cases[] = {
        {"no joystick: B on both inputs does nothing",
         {},
         {B, 0, DOWN, DOWN, B, 0},
         "GP2X JOYSTICK",
         "NONE",
         1,
         {0, 1},
         {1, PLAYER_NO_JOYSTICK}},
        {"one joystick: player 2 takes it and keeps it",
         {"Test Pad"},
         {DOWN, DOWN, B, B, UP, UP, B},
         "GP2X JOYSTICK",
         "TEST PAD",
         2,
         {0, 1},
         {1, 1}},
        {"two: player 1 from the pad with player 2 on joystick 1 gives joystick 2",
         {"First Pad", "Second pad 2"},
         {DOWN, DOWN, B, 0, UP, UP, B},
         "SECOND PAD 2",
         "FIRST PAD",
         2,
         {1, 2},
         {1, 1}},
        {"two: cycling again gives the pad",
         {"First Pad", "Second pad 2"},
         {DOWN, DOWN, B, 0, UP, UP, B, B},
         "GP2X JOYSTICK",
         "FIRST PAD",
         2,
         {0, 1},
         {1, 1}},
        {"player 2 on the pad that player 1 left",
         {"Test Pad"},
         {0, B, DOWN, DOWN, B},
         "TEST PAD",
         "GP2X JOYSTICK",
         2,
         {1, 1},
         {0, PLAYER_NO_JOYSTICK}},
        {"B still held from the option menu acts once let go",
         {"Test Pad"},
         {B, B, 0, B},
         "TEST PAD",
         "NONE",
         1,
         {1, 1},
         {1, PLAYER_NO_JOYSTICK}},
        {"B with DOWN moves without cycling",
         {"Test Pad"},
         {B | DOWN, B | DOWN, 0},
         "GP2X JOYSTICK",
         "NONE",
         1,
         {0, 1},
         {1, PLAYER_NO_JOYSTICK}},
        {"UP and DOWN with LEFT or RIGHT do not move",
         {"Test Pad"},
         {DOWN | LEFT, DOWN | RIGHT, UP | RIGHT, B},
         "TEST PAD",
         "NONE",
         1,
         {1, 1},
         {1, PLAYER_NO_JOYSTICK}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases differ in their number of joysticks, so none may stay plugged in from the case
        // before.
        unplug_all();
        fresh_players();
        pad_and_none();
        for (size_t i = 0; i < c.joysticks.size(); i++)
            plug_joystick(static_cast<int>(i), 12, 2, c.joysticks[i]);
        std::vector<Step> steps;
        for (HwButtons held : c.frames)
            steps.push_back({held});
        // Each step is one frame of the screen. The first read after them gives SELECT+START,
        // which closes it; hence the one extra read expected below.
        play(steps);
        input_config_menu();
        EXPECT_EQ(reads(), c.frames.size() + 1) << "one read a frame; SELECT ends it";
        EXPECT_TRUE(lcd_shows(32, 75, "P1 INPUT:"));
        // Names appear in capitals: a joystick called "Test Pad" is shown as "TEST PAD".
        EXPECT_TRUE(lcd_shows(112, 75, c.p1_shown));
        EXPECT_TRUE(lcd_shows(32, 105, "P2 INPUT:"));
        EXPECT_TRUE(lcd_shows(112, 105, c.p2_shown));
        EXPECT_EQ(settings.player_count, c.player_count);
        // The outer parentheses are needed: without them the macro would take the comma inside the
        // braces as the end of its argument.
        EXPECT_EQ((Player{settings.players[0].use_joystick, settings.players[0].joystick}), c.p1);
        EXPECT_EQ((Player{settings.players[1].use_joystick, settings.players[1].joystick}), c.p2);
    }
}

// The device a case writes into the settings before the screen opens. It is only input, so it
// needs no comparison.
struct PlayerSetting {
    int32_t use_joystick;
    uint32_t joystick;
};

// The screen opens with the devices the settings hold (a joystick that is
// not open as the device cycling would give), and leaving it at once keeps
// every setting.
TEST_F(InputConfig, OpensWithTheSettingsDevicesAndLeavingKeepsThem) {
    // What is shown may differ from what is stored. In the fourth case player 1 is set to joystick
    // 2, but only joystick 1 is open: the screen shows "FIRST PAD" and the settings still say 2
    // after leaving.
    const struct {
        const char* name;
        std::vector<std::string> joysticks; // plugged in as js0, js1, ...
        PlayerSetting p1, p2;
        int player_count;
        const char* p1_shown;
        const char* p2_shown;
    } cases[] = {
        {"player 2 on joystick 1", {"Test Pad"}, {0, 0}, {1, 1}, 2, "GP2X JOYSTICK", "TEST PAD"},
        {"each on a joystick",
         {"First Pad", "Second Pad"},
         {1, 2},
         {1, 1},
         2,
         "SECOND PAD",
         "FIRST PAD"},
        {"player 2 of one player is none",
         {"Test Pad"},
         {0, 0},
         {1, 1},
         1,
         "GP2X JOYSTICK",
         "NONE"},
        {"player 1's joystick not open: the next one open",
         {"First Pad"},
         {1, 2},
         {0, 0},
         2,
         "FIRST PAD",
         "GP2X JOYSTICK"},
        {"player 1's joystick dropped: the pad",
         {},
         {1, PLAYER_NO_JOYSTICK},
         {1, 0},
         1,
         "GP2X JOYSTICK",
         "NONE"},
        {"player 2's joystick not open, the pad taken: none",
         {},
         {0, 0},
         {1, 3},
         2,
         "GP2X JOYSTICK",
         "NONE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unplug_all();
        fresh_players();
        for (size_t i = 0; i < c.joysticks.size(); i++)
            plug_joystick(static_cast<int>(i), 12, 2, c.joysticks[i]);
        settings.players[0].use_joystick = c.p1.use_joystick;
        settings.players[0].joystick = c.p1.joystick;
        settings.players[1].use_joystick = c.p2.use_joystick;
        settings.players[1].joystick = c.p2.joystick;
        settings.player_count = c.player_count;
        // Taken after the case's devices are in place. The comparison covers the whole structure,
        // so a change to any setting fails the test, not just one to the players.
        const Settings before = settings;
        // The cursor leaves its row and returns, and B is never pressed: moving about must not
        // store the devices shown.
        play(holding({0, DOWN, UP}));
        input_config_menu();
        EXPECT_TRUE(lcd_shows(112, 75, c.p1_shown));
        EXPECT_TRUE(lcd_shows(112, 105, c.p2_shown));
        EXPECT_EQ(std::memcmp(&settings, &before, sizeof settings), 0) << "settings changed";
    }
}

// A device change gives the player that device's default keys, which a
// remap then sets; cycling back to the device the keys were for keeps them.
TEST_F(InputConfig, ADeviceChangeGivesItsDefaultKeys) {
    constexpr Keys pad_defaults{UP, DOWN, LEFT, RIGHT, X, B, START};
    // A joystick's defaults cover its buttons 0, 1 and 2 only; the direction keys keep whatever
    // they held.
    constexpr Keys joystick_defaults{UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, 0, 1, 2};
    // Differs from both sets of defaults in each button role, for example 6 against X and 0 for
    // button 1, so a kept key cannot pass for a reset one.
    constexpr Keys stored{UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, 6, 4, 0};
    // In the last case B moves player 1 from the only joystick to the pad, DOWN and B open the
    // remap, and the words after that answer its seven roles. The keys then come from the remap
    // and not from the defaults.
    const struct {
        const char* name;
        PlayerSetting p1;
        std::vector<HwButtons> frames;
        Keys p1_keys, p2_keys;
    } cases[] = {
        {"joystick back to the pad", {1, 1}, {0, B}, pad_defaults, stored},
        {"the pad to a joystick", {0, 1}, {0, B}, joystick_defaults, stored},
        {"player 2 from none to a joystick", {0, 1}, {0, DOWN, DOWN, B}, stored, joystick_defaults},
        {"away and back", {0, 1}, {0, B, 0, B}, stored, stored},
        {"to the pad, then remapped",
         {1, 1},
         {0, B, 0, DOWN, B, 0, UP, 0, DOWN, 0, LEFT, 0, RIGHT, 0, A, 0, Y, 0, L, 0},
         {UP, DOWN, LEFT, RIGHT, A, Y, L},
         stored},
    };
    plug_joystick(0, 12, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pad_and_none();
        // Both players start with the stored buttons and untouched directions, which together
        // equal `stored`.
        for (PlayerKeys& keys : settings.players) {
            keys.button1 = stored.button1;
            keys.button2 = stored.button2;
            keys.pause = stored.pause;
        }
        // Overrides the pad that pad_and_none() gave player 1; player 2 stays on none.
        settings.players[0].use_joystick = c.p1.use_joystick;
        settings.players[0].joystick = c.p1.joystick;
        play(holding(c.frames));
        input_config_menu();
        EXPECT_EQ(keys_of(settings.players[0]), c.p1_keys);
        EXPECT_EQ(keys_of(settings.players[1]), c.p2_keys);
    }
}

TEST_F(InputConfig, ScreenText) {
    play({{0}, {DOWN}, {0}});
    input_config_menu();
    EXPECT_TRUE(lcd_shows(100, 45, "CONFIGURE INPUT"));
    EXPECT_TRUE(lcd_shows(108, 53, "-------------"));
    EXPECT_TRUE(lcd_shows(112, 85, "REMAP BUTTONS"));
    EXPECT_TRUE(lcd_shows(112, 115, "REMAP BUTTONS"));
    EXPECT_TRUE(lcd_shows(96, 85, "->")) << "the cursor on player 1's remap row";
    // The cursor's first place must be blank again after the move.
    EXPECT_FALSE(lcd_shows(16, 75, "->"));
    EXPECT_TRUE(lcd_shows(56, 215, "-PRESS (SELECT) WHEN DONE-"));
}

// Four rows form a ring: y 75, 85, 105 and 115, with the arrow at x 16 on input rows and x 96 on
// remap rows. UP from the first row lands on the last, and four moves either way return to the
// start. The keys are not released in between, so each frame held is one move.
TEST_F(InputConfig, CursorWrapsBothWays) {
    const struct {
        std::vector<HwButtons> frames;
        int x, y;
    } cases[] = {
        {{UP}, 96, 115},
        {{UP, UP}, 16, 105},
        {{UP, UP, UP}, 96, 85},
        {{UP, UP, UP, UP}, 16, 75},
        {{DOWN}, 96, 85},
        {{DOWN, DOWN}, 16, 105},
        {{DOWN, DOWN, DOWN}, 96, 115},
        {{DOWN, DOWN, DOWN, DOWN}, 16, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames.size());
        std::vector<Step> steps;
        for (HwButtons held : c.frames)
            steps.push_back({held});
        play(steps);
        input_config_menu();
        EXPECT_TRUE(lcd_shows(c.x, c.y, "->"));
    }
}

TEST_F(InputConfig, JoystickOneMirrorsTheMenuKeys) {
    pad_and_none();
    plug_joystick(0, 12, 2, "Menu Pad");
    // Makes an action for one step. It copies its arguments, since the action runs long after this
    // call has returned.
    auto axis = [](int number, int value) { return [=] { host_joystick_axis(0, number, value); }; };
    // Right works as B does, the vertical axis as UP and DOWN, and button 0 as SELECT. Down moves
    // to player 1's remap row, up returns, and down held for two frames reaches player 2's input,
    // where right gives it joystick 1.
    play({{0, axis(0, 32767)}, // right, still held from the option menu: no cycling
          {0, axis(0, 0)},
          {0, axis(1, 32767)}, // down: player 1's remap row
          {0, axis(1, 0)},
          {0, axis(1, -32767)}, // up: back to player 1's input
          {0, axis(1, 0)},
          {0, axis(1, 32767)},
          {0, nullptr},        // held: a move a frame
          {0, axis(1, 0)},     // player 2's input
          {0, axis(0, 32767)}, // right: cycles player 2
          {0, axis(0, 0)},
          {0, [] { host_joystick_button(0, 0, 1); }}}); // button 0: done
    input_config_menu();
    // Twelve reads are just the script: a thirteenth would have been the SELECT+START that closes
    // a screen left open.
    EXPECT_EQ(reads(), 12u) << "button 0 ended the screen";
    EXPECT_TRUE(lcd_shows(112, 75, "GP2X JOYSTICK"));
    EXPECT_TRUE(lcd_shows(112, 105, "MENU PAD"));
    EXPECT_EQ(settings.player_count, 2);
    EXPECT_EQ((Player{settings.players[1].use_joystick, settings.players[1].joystick}),
              (Player{1, 1}));
}

// Player 1's settings name joystick 1, but none is plugged in, so the screen opens with the pad
// and the row opens the pad's remap. The remap's result comes with use_joystick 0.
TEST_F(InputConfig, RemapRowsOpenTheRemapOfTheirPlayersDevice) {
    play(holding({DOWN, 0, B, /* the remap screen: */ 0, UP, 0, DOWN, 0, LEFT, 0, RIGHT, 0, X, 0, A,
                  0, Y, 0}));
    input_config_menu();
    EXPECT_EQ(keys_of(settings.players[0]), (Keys{UP, DOWN, LEFT, RIGHT, X, A, Y}));
    EXPECT_EQ(settings.players[0].use_joystick, 0);

    // Three DOWNs reach player 2's remap row. Its B opens nothing, so the five steps and the
    // closing SELECT+START make six reads; a pad remap would have used up more.
    play(holding({DOWN, DOWN, DOWN, B, 0}));
    input_config_menu();
    EXPECT_EQ(reads(), 6u) << "player 2 on none: no remap screen";
    EXPECT_EQ(keys_of(settings.players[1]),
              (Keys{UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED}));
}

// The remap screens redraw only their band of rows; around it every frame
// shows the configuration screen as it was when the remap opened (the ring
// of display buffers holds older frames of it, the cursor elsewhere).
TEST_F(InputConfig, RemapScreensShowTheConfigurationAsItWasInEveryFrame) {
    plug_joystick(0, 12, 2, "Menu Pad");
    const struct {
        const char* name;
        // In the joystick case, B on the third row first gives player 2 the joystick; the later
        // DOWN and B then open its remap from the last row.
        std::vector<HwButtons> before; // configuration frames, the last one opening the remap
        int cursor_x, cursor_y;
        std::vector<HwButtons> remap;
    } cases[] = {
        {"the pad",
         {0, DOWN, 0, 0, B},
         96,
         85,
         {0, UP, 0, DOWN, 0, LEFT, 0, RIGHT, 0, X, 0, A, 0, Y, 0}},
        {"a joystick",
         {0, DOWN, DOWN, B, 0, DOWN, B},
         96,
         115,
         std::vector<HwButtons>(2000, 0)}, // it reads the buttons as it polls the joystick
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pad_and_none();
        std::vector<Step> steps;
        for (HwButtons held : c.before)
            steps.push_back({held});
        // Counts the reads checked and those at which the LCD was right; they must end equal.
        int frames = 0, steady = 0;
        // The check runs at a read of the buttons, so it sees the frame shown last. The joystick
        // case has far more steps than it needs; those left when the remap closes go to the
        // configuration screen, which shows the same text.
        for (HwButtons held : c.remap)
            steps.push_back({held, [&] {
                                 frames++;
                                 // "MENU PAD" has to be there in the joystick case and absent in
                                 // the pad case, where player 2 has no device. The cursor row 115
                                 // tells the two cases apart.
                                 if (lcd_shows(c.cursor_x, c.cursor_y, "->") &&
                                     lcd_shows(112, 105, "MENU PAD") == (c.cursor_y == 115))
                                     steady++;
                             }});
        // The joystick's three buttons, one by one, while the remap waits.
        if (c.cursor_y == 115)
            act_from_now({{600, "js0 button 1 1"},
                          {700, "js0 button 1 0"},
                          {900, "js0 button 2 1"},
                          {1000, "js0 button 2 0"},
                          {1200, "js0 button 3 1"},
                          {1300, "js0 button 3 0"}});
        play(steps);
        input_config_menu();
        // Without this the equality below would also hold for 0 and 0, with no frame checked.
        EXPECT_GT(frames, 4);
        EXPECT_EQ(steady, frames);
        host_script_load("0\n", nullptr);
    }
}

} // namespace
