// Posting key presses through XTest by the action language's virtual key codes.
//
// X has no flags on a key event: a shortcut's modifiers are real key presses. Modifier keys
// are counted, so the explicit modifier presses of a modified click and the modifiers a
// shortcut asks for never press or release the same key twice.
#pragma once

#include <cstdint>

#include "platform/linux/keysym_binder.h"
#include "platform/linux/x11_connection.h"

namespace padlark::platform::linux_os {

// The keycode whose unshifted symbol is sym, read from the server's current keymap (Xlib's own
// copy is not kept current for XKB clients); 0 when no key has it.
unsigned unshifted_keycode(Display* display, unsigned long sym);

class X11Keyboard {
public:
    // binder: types the keys that go by symbol when no key carries the symbol (may be nullptr).
    X11Keyboard(X11Connection& connection, KeysymBinder* binder);

    // The X keycode at the virtual key's position; 0 when this keyboard has none (a key that
    // goes by symbol may still be posted through the binder).
    unsigned keycode(int virtual_key) const;

    // A key press or release. For a modifier key the press is held until its release; for any
    // other key the modifiers in flags are held around it (pressed before the key goes down,
    // released after it comes up) unless they are already held.
    void post_key(int virtual_key, bool down, std::uint64_t flags);
    // Holds the modifiers in flags around a mouse button the same way (button: 1 left, 2
    // middle, 3 right).
    void post_button(unsigned button, bool down, std::uint64_t flags);

    // Releases every key this object still holds (modifier presses never released).
    void release_all();
    // How many presses of a keycode this object holds.
    int held(unsigned keycode) const { return keycode < 256 ? held_[keycode] : 0; }

private:
    struct AutoHold {
        int id = -1;  // keycode, or 256 + mouse button
        std::uint8_t mods = 0;
    };
    void resolve();
    void hold(unsigned keycode);
    void unhold(unsigned keycode);
    std::uint8_t hold_for(int id, std::uint64_t flags);
    void unhold_for(int id);
    void post_symbol_key(int virtual_key, unsigned long symbol, bool down, std::uint64_t flags);

    X11Connection& x_;
    KeysymBinder* binder_;
    unsigned keycodes_[128] = {};
    unsigned long symbols_[128] = {};  // keys that go by symbol
    unsigned symbol_down_[128] = {};   // the keycode a symbol key went down on (0: the binder)
    std::uint8_t held_[256] = {};
    AutoHold auto_[32];
};

}  // namespace padlark::platform::linux_os
