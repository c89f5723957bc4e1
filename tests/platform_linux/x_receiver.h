// The receiving end of the X11 tests: a window of its own connection that covers the screen,
// holds the focus and records the input events it gets. It reads keys the way toolkits do:
// through its own copy of the keymap, refreshed when XKB says the map changed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace padlark::testing {

struct Received {
    int type = 0;           // KeyPress, KeyRelease, ButtonPress, ButtonRelease, MotionNotify
    unsigned keycode = 0;   // key events
    unsigned long keysym = 0;  // the key's unshifted symbol, as the window's keymap has it
    unsigned long typed = 0;   // the symbol with the modifiers applied (what XLookupString gives)
    unsigned state = 0;     // modifier and button masks at the time
    unsigned button = 0;    // button events
    int x = 0, y = 0;       // root position
};

class XReceiver {
public:
    explicit XReceiver(const char* display_name);
    ~XReceiver();

    bool ok() const { return display_ != nullptr && window_ != 0; }
    Display* display() const { return display_; }
    Window window() const { return window_; }

    // Reads events until pred holds on what was received or timeout_ms passes; true when it held.
    bool wait_for(const std::function<bool(const std::vector<Received>&)>& pred, int timeout_ms = 3000);
    // Reads whatever arrives within ms.
    void settle(int ms = 100);
    std::vector<Received>& events() { return events_; }
    std::vector<Received> of_type(int type) const;
    void clear() { events_.clear(); }

    // The text the key presses so far typed, as UTF-8 (symbols through the window's keymap).
    std::string typed_text() const;

private:
    void pump(int timeout_ms);

    Display* display_ = nullptr;
    Window window_ = 0;
    int xkb_event_ = -1;
    std::vector<Received> events_;
};

// The code point a keysym types, or 0 (Return counts as a line break).
unsigned long code_point_of_keysym(unsigned long keysym);

}  // namespace padlark::testing
