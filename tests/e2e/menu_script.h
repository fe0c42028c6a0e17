// Input scripts for the menus, written frame by frame. Headless, the menus'
// frames fall at fixed moments of the virtual clock: the browser reads the
// keys at 1700 ms (after the 1.5 s splash) and then every 50 ms, the option
// menu every 75 ms from 50 ms after the browser frame that chose a file. A
// key is held from 25 ms before the first frame that should read it to 25 ms
// after the last, so exactly those frames see it. A key counts as newly
// pressed only in a frame whose keys differ from the frame before: the same
// keys twice in a row are one press, and the first frame's keys are compared
// with those held when the browser starts.
#pragma once

#include <string>

class MenuScript {
public:
    // Keys held for `frames` frames from the next one.
    MenuScript& hold(const std::string& keys, int frames = 1) {
        line(next_ - 25, keys);
        const int last = next_ + (frames - 1) * period_;
        line(last + 25, "");
        frames_passed(frames);
        return *this;
    }
    // `times` presses of one frame each, each let go for a frame: a held key
    // moves a cursor once, and again only after the repeat delay.
    MenuScript& tap(const std::string& keys, int times) {
        for (int i = 0; i < times; i++) hold(keys).idle();
        return *this;
    }
    // `down` from 10 ms before the next frame reads the keys, `up` `ms` later
    // (which must not fall on a frame's read); the frames that read it held
    // pass.
    MenuScript& held_for(int ms, const std::string& down, const std::string& up = "") {
        line(next_ - 10, down);
        line(next_ - 10 + ms, up);
        frames_passed((ms - 10 + period_ - 1) / period_);
        return *this;
    }
    // `down` and, `ms` later, `up`, both between two frames' reads: a flick
    // that only the joystick's events still tell.
    MenuScript& flicked_between_reads(int ms, const std::string& down, const std::string& up) {
        line(next_ - 10 - ms, down);
        line(next_ - 10, up);
        frames_passed(1);
        return *this;
    }
    MenuScript& idle(int frames = 1) {
        frames_passed(frames);
        return *this;
    }
    // The screen as the last frame drew it.
    MenuScript& snapshot(const std::string& name) {
        line(next_ - 25, "snapshot " + name);
        return *this;
    }
    // Any action, between the last frame and the next.
    MenuScript& then(const std::string& action) {
        line(next_ - 25, action);
        return *this;
    }
    // A line at the head of the script (a fake joystick's declaration).
    MenuScript& declare(const std::string& declaration) {
        head_ += declaration + "\n";
        return *this;
    }
    // The last frame opened a folder: the option menu's key delay starts again.
    MenuScript& opened_folder() {
        key_delay_ = DELAY_AFTER_START;
        return *this;
    }
    // The last frame rescanned a list of `count` entries: a 50 ms progress
    // step for each after the first (one for a list of one).
    MenuScript& rescanned(int count) {
        next_ += (count > 1 ? count - 1 : 1) * 50;
        return *this;
    }
    // The last browser frame chose a file: the option menu's frames follow,
    // and the script waits until it takes keys (its first frame compares
    // with the keys read as it opened, in the same moment: it sees no press).
    MenuScript& option_menu() {
        period_ = 75;
        return idle(key_delay_ > 1 ? key_delay_ : 1);
    }
    // The last option-menu frame went back: the browser reads the keys again
    // at once, in that same moment, then every 50 ms.
    MenuScript& back_to_browser() {
        next_ -= period_;
        period_ = 50;
        key_delay_ = DELAY_AT_START;
        return idle(1);
    }
    // The last option-menu frame opened the marquee selector, which reads the
    // keys at once and then every 50 ms.
    MenuScript& marquee_selector() {
        next_ -= period_;
        period_ = 50;
        return idle(1);
    }
    // Y held in the selector for two frames, with a snapshot of the preview
    // it shows; the wait for Y's release takes a frame of its own.
    MenuScript& preview(const std::string& name) {
        line(next_ - 25, "Y");
        line(next_ + 40, "snapshot " + name);
        line(next_ + 75, "");
        next_ += 3 * period_;
        return *this;
    }
    // The last selector frame chose: the option menu's frame goes on.
    MenuScript& marquee_chosen() {
        period_ = 75;
        next_ += period_;
        return *this;
    }
    // The last option-menu frame started the game: from now on, actions at
    // `ms` after the moment of the start.
    MenuScript& played() {
        game_start_ = next_;
        return *this;
    }
    // The last option-menu frame started a game whose image did not load:
    // the browser reads the keys again at that moment, then every 50 ms.
    MenuScript& not_loaded() {
        period_ = 50;
        key_delay_ = DELAY_AT_START;
        return *this;
    }
    MenuScript& in_game(int ms, const std::string& action) {
        line(game_start_ + ms, action);
        return *this;
    }
    std::string text() const { return head_ + text_; }

private:
    static constexpr int DELAY_AT_START = 5;
    static constexpr int DELAY_AFTER_START = DELAY_AT_START - 1;  // less the frame that set it

    void line(int ms, const std::string& action) {
        text_ += std::to_string(ms) + (action.empty() ? "" : " " + action) + "\n";
    }
    void frames_passed(int frames) {
        next_ += frames * period_;
        key_delay_ = key_delay_ > frames ? key_delay_ - frames : 0;
    }

    std::string head_, text_;
    int next_ = 1700;  // when the next frame reads the keys
    int period_ = 50;
    int key_delay_ = DELAY_AT_START;
    int game_start_ = 0;
};
