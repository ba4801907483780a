// The sysop's screen, keyboard and speaker as the host provides them.
// host/ implements these for a real terminal; tests implement them in
// memory. With none attached the machine has no sysop console: nothing is
// shown, no key is ever typed and DOS standard output stays plain text.
#pragma once

#include <cstdint>

namespace pc {

class ScreenHost {
public:
    virtual ~ScreenHost() = default;
    // The program began to draw or to read keys: the host terminal becomes
    // the PC's screen and keyboard from now on.
    virtual void take_over() = 0;
    // Called at every machine entry: show a frame if one is due, take in
    // what the keyboard sent. Must be cheap when nothing is due.
    virtual void poll() {}
    // A tone on the speaker, or BEL through the video teletype.
    virtual void bell() {}
};

class KeyboardHost {
public:
    virtual ~KeyboardHost() = default;
    // The next key typed, as a BIOS key code (scan code << 8 | character
    // code), without blocking. `asked`: the program is reading the keyboard
    // right now, so the host should look at its input even if it did so a
    // moment ago.
    virtual bool next_key(uint16_t& code, bool asked) = 0;
};

// The machine does not own these; they must outlive the run.
void attach_screen(ScreenHost* screen);
void attach_keyboard(KeyboardHost* keyboard);
ScreenHost* screen_host();
KeyboardHost* keyboard_host();

}  // namespace pc
