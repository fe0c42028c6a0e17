// The input script (TOLVERN_HOST_INPUT): what a player does, on the virtual
// clock. One action a line, times in milliseconds, never decreasing:
//
//   # a comment
//   joystick 0 12 2 Test Pad     fake /dev/input/js0: 12 buttons, 2 axes, its name
//   0 START                      from 0 ms on START is held (and nothing else)
//   500                          from 500 ms on nothing is held
//   800 B RIGHT                  B and RIGHT held
//   1000 snapshot title.png      the LCD into the snapshot folder
//   1200 js0 button 3 1          fake joystick 0: button 3 pressed (0 released)
//   1300 js0 axis 0 -32767       fake joystick 0: axis 0 moves
//   1400 js0 unplug              fake joystick 0 pulled out
//   9000 close                   as closing the window: the quit keys
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/host.h"
#include "host/host_internal.h"

// Applies only to scripts read through script_load_file_locked; text handed straight to
// host_script_load is not measured against it.
constexpr size_t SCRIPT_MAX_BYTES = 1 << 20;
constexpr size_t SCRIPT_MAX_LINE = 1024;
constexpr size_t SNAPSHOT_NAME_MAX = 64;

enum class ScriptAction { hold, snapshot, close, js_button, js_axis, js_unplug };

// The action decides which fields count: held for hold, name for snapshot, joystick for the three
// js actions, number and value for a button or an axis only. The others keep the zeros and the
// empty name given by the loader.
struct ScriptEvent {
    uint64_t time_ns;
    ScriptAction action;
    uint32_t held;
    std::string name;
    int joystick, number, value;
};

// The events stand in time order, since the loader refuses a time that goes back. Those before
// index next have run, so running the script and asking for its next time need to look only at
// events[next].
struct HostScript {
    std::vector<ScriptEvent> events;
    size_t next = 0;
};
static HostScript host_script;

void script_clear_locked() { host_script = HostScript{}; }

// The whole word must be a number: for "12x" strtol stops at the x, so *end is not the terminator
// and the word is refused. errno is cleared first because strtol sets it on overflow but never
// resets it. *out is written only on success.
static bool parse_int(const std::string& text, long low, long high, long* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    *out = value;
    return true;
}

// With no slash allowed and no leading dot, a name cannot lead into another folder or be "." or
// "..".
static bool snapshot_name_ok(const std::string& name) {
    if (name.empty() || name.size() > SNAPSHOT_NAME_MAX || name[0] == '.') return false;
    // isalnum is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

// One timed line, its time already read; false with the reason.
static bool parse_action(std::vector<std::string>& words, ScriptEvent& event, std::string* why) {
    // A line with a time alone lets go of every button.
    if (words.empty()) {
        event.action = ScriptAction::hold;
        event.held = 0;
        return true;
    }
    const std::string& verb = words[0];
    if (verb == "snapshot") {
        if (words.size() != 2 || !snapshot_name_ok(words[1])) {
            *why = "snapshot takes one file name of letters, digits, '.', '_' and '-'";
            return false;
        }
        event.action = ScriptAction::snapshot;
        event.name = words[1];
        // The size test comes first because size() - 4 would wrap around on a shorter name.
        // "title" becomes "title.png"; the comparison is case-sensitive, so "title.PNG" becomes
        // "title.PNG.png". The suffix is added after the length check and may exceed that limit by
        // four.
        if (event.name.size() < 4 || event.name.compare(event.name.size() - 4, 4, ".png") != 0) event.name += ".png";
        return true;
    }
    if (verb == "close") {
        if (words.size() != 1) {
            *why = "close takes nothing more";
            return false;
        }
        event.action = ScriptAction::close;
        return true;
    }
    // A bare "js" is too short for this branch and is looked up as a button name below.
    if (verb.size() > 2 && verb.compare(0, 2, "js") == 0) {
        long index = 0, number = 0, value = 0;
        const bool button = words.size() == 4 && words[1] == "button";
        const bool axis = words.size() == 4 && words[1] == "axis";
        const bool unplug = words.size() == 2 && words[1] == "unplug";
        const char* expected =
            "expected js<0-7> button <n> <0|1>, js<0-7> axis <n> <-32768..32767> or js<0-7> unplug";
        if (!parse_int(verb.substr(2), 0, HOST_JOYSTICKS - 1, &index)) {
            *why = expected;
            return false;
        }
        if (unplug) {
            event.action = ScriptAction::js_unplug;
            event.joystick = static_cast<int>(index);
            return true;
        }
        // button and axis are true only with four words, so testing them first guards the reads of
        // words[2] and words[3].
        if (!(button || axis) || !parse_int(words[2], 0, 255, &number) ||
            !parse_int(words[3], button ? 0 : -32768, button ? 1 : 32767, &value)) {
            *why = expected;
            return false;
        }
        event.action = button ? ScriptAction::js_button : ScriptAction::js_axis;
        event.joystick = static_cast<int>(index);
        event.number = static_cast<int>(number);
        event.value = static_cast<int>(value);
        return true;
    }
    // A hold line gives the complete set of buttons, not a change to the previous one: to keep B
    // down while adding RIGHT, the line must name both.
    event.action = ScriptAction::hold;
    event.held = 0;
    for (const std::string& word : words) {
        const uint32_t mask = input_button_mask(word);
        if (mask == 0) {
            *why = "unknown button \"" + word + "\"";
            return false;
        }
        event.held |= mask;
    }
    return true;
}

struct JoystickDeclaration {
    int index, buttons, axes;
    std::string name;
};

// words still begins with "joystick", so the numbers start at index 1 and a name of at least one
// word is required.
static bool parse_declaration(std::vector<std::string>& words, std::vector<JoystickDeclaration>& out,
                              std::string* why) {
    long index = 0, buttons = 0, axes = 0;
    if (words.size() < 5 || !parse_int(words[1], 0, HOST_JOYSTICKS - 1, &index) ||
        !parse_int(words[2], 0, 255, &buttons) || !parse_int(words[3], 0, 255, &axes)) {
        *why = "expected joystick <0-7> <buttons> <axes> <name>";
        return false;
    }
    std::string name = words[4];
    // The name was split at white space and is joined again with single spaces, so a run of blanks
    // in it shrinks to one.
    for (size_t i = 5; i < words.size(); i++) name += " " + words[i];
    out.push_back({static_cast<int>(index), static_cast<int>(buttons), static_cast<int>(axes), name});
    return true;
}

// Everything is parsed into local variables first, so a bad line leaves the current script and
// joysticks as they were. Joystick lines carry no time: wherever they stand in the text, they are
// declared at the end of the load, in their order.
bool script_load_text_locked(const std::string& text, std::string* error) {
    HostScript script;
    std::vector<JoystickDeclaration> joysticks;
    std::istringstream lines(text);
    std::string line;
    uint64_t last_ms = 0;
    for (int number = 1; std::getline(lines, line); number++) {
        std::string why;
        // The comment is cut off before anything else, so a joystick name cannot contain '#', and
        // the line limit counts only what stands before it.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream split(line);
        std::vector<std::string> words;
        for (std::string word; split >> word;) words.push_back(word);
        long ms = 0;
        bool ok = true;
        if (line.size() > SCRIPT_MAX_LINE) {
            why = "line too long";
            ok = false;
        } else if (words.empty()) {
            continue;
        } else if (words[0] == "joystick") {
            ok = parse_declaration(words, joysticks, &why);
        } else if (!parse_int(words[0], 0, 1000000000000L, &ms)) {
            why = "a line starts with a time in milliseconds or \"joystick\"";
            ok = false;
        } else if (static_cast<uint64_t>(ms) < last_ms) {
            why = "times must not go back";
            ok = false;
        } else {
            last_ms = static_cast<uint64_t>(ms);
            // The largest time accepted, 10^12 ms, is 10^18 ns and fits in 64 bits. Lines with
            // equal times are allowed and keep their order.
            ScriptEvent event{static_cast<uint64_t>(ms) * HOST_NS_PER_MS, ScriptAction::hold, 0, {}, 0, 0, 0};
            words.erase(words.begin());
            ok = parse_action(words, event, &why);
            if (ok) script.events.push_back(event);
        }
        if (!ok) {
            if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    // The move also brings next = 0, so a newly loaded script starts from its first event.
    host_script = std::move(script);
    for (const JoystickDeclaration& joystick : joysticks)
        joystick_declare_locked(joystick.index, joystick.name, joystick.buttons, joystick.axes);
    return true;
}

// At most `limit` bytes of the regular file `path`; false with the reason. A
// FIFO or a device is refused before it is read: a FIFO without a writer
// would block the run before its clock ever moves.
static bool read_regular_file(const std::string& path, size_t limit, std::string* text, std::string* error) {
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer, so that
    // fstat can then refuse it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read " + path;
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *error = path + " is not a regular file";
        return false;
    }
    text->assign(limit, '\0');
    size_t done = 0;
    // read may deliver less than asked, so it is repeated from where it stopped until the limit or
    // the end of the file.
    while (done < limit) {
        const ssize_t got = read(fd, text->data() + done, limit - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    text->resize(done);
    return true;
}

// error must point to a string here, while script_load_text_locked also accepts null. One byte
// more than the limit is requested: a file of exactly 1,048,576 bytes passes, and a larger one
// shows itself by the extra byte without being read whole.
bool script_load_file_locked(const std::string& path, std::string* error) {
    std::string text;
    if (!read_regular_file(path, SCRIPT_MAX_BYTES + 1, &text, error)) return false;
    if (text.size() > SCRIPT_MAX_BYTES) {
        *error = path + " is larger than 1 MB";
        return false;
    }
    if (!script_load_text_locked(text, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

// Runs every event that is due, in order, even when the clock has jumped past several. With events
// at 0, 500 and 800 ms and the clock at 600, the first two run and next becomes 2. event refers
// into the vector, so an action called here must not replace the script.
void script_run_until_locked(uint64_t now_ns) {
    while (host_script.next < host_script.events.size() && host_script.events[host_script.next].time_ns <= now_ns) {
        const ScriptEvent& event = host_script.events[host_script.next++];
        switch (event.action) {
        case ScriptAction::hold: input_set_script_locked(event.held); break;
        case ScriptAction::snapshot: snapshot_defer_locked(event.name); break;
        case ScriptAction::close: input_close_window_locked(); break;
        case ScriptAction::js_button: joystick_button_locked(event.joystick, event.number, event.value); break;
        case ScriptAction::js_axis: joystick_axis_locked(event.joystick, event.number, event.value); break;
        case ScriptAction::js_unplug: joystick_unplug_locked(event.joystick); break;
        }
    }
}

// UINT64_MAX means that nothing is left to run.
uint64_t script_next_time_locked() {
    return host_script.next < host_script.events.size() ? host_script.events[host_script.next].time_ns : UINT64_MAX;
}

// Events already due run before this returns, so a line at time 0 takes effect at once and does
// not wait for the clock to move.
bool host_script_load(const std::string& text, std::string* error) {
    HostLock lock(host_core().lock);
    host_start_locked(lock);
    if (!script_load_text_locked(text, error)) return false;
    script_run_until_locked(clock_now_locked());
    return true;
}
