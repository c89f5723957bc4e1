// From a key press as Qt reports it to the action language's "key:" form: the modifiers in the
// fixed order ctrl, alt, shift, cmd, and the key as a virtual key code (a position on the ANSI
// keyboard, the numbers the key labels and the posting table use).
//
// Where the windowing system gives the physical key (X11 and Wayland report XKB key codes, which
// are evdev codes + 8), the position comes from the one key table of the platform layer, so a
// recorded shortcut names the key that the posting side will press, whatever the layout. Without
// one (offscreen, synthetic events) the Qt key is mapped through the US layout.
#pragma once

#include <optional>
#include <string>

#include <Qt>

class QKeyEvent;

namespace padlark::actions {

// The parts of a key press the mapping needs, so tests can state them without a window system.
struct KeyPress {
    int qtKey = 0;                                  // Qt::Key
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    quint32 nativeScanCode = 0;                     // 0: none known
    bool scanCodeIsXkb = false;                     // scan codes are XKB key codes (evdev + 8)
};

KeyPress keyPressFrom(const QKeyEvent& event);

// Whether the key is itself a modifier (or a lock or compose key): such presses record nothing.
bool isModifierOnlyKey(int qtKey);

// The virtual key code of an evdev key code, or none when no position of the table has it.
std::optional<int> virtualKeyForEvdev(int evdevCode);
// The virtual key code of a Qt key on the US layout; keypad keys need Qt::KeypadModifier.
std::optional<int> virtualKeyForQtKey(int qtKey, Qt::KeyboardModifiers modifiers);
std::optional<int> virtualKeyFor(const KeyPress& press);

// "ctrl+", "alt+", "shift+", "cmd+" for Control, Alt, Shift and Super (Meta), in that order;
// other flags (keypad, group switch) are ignored.
std::string modifierPrefix(Qt::KeyboardModifiers modifiers);

// The action string of a key press ("key:shift+cmd+21"), or none for a modifier-only press or
// a key with no position in the table.
std::optional<std::string> shortcutFor(const KeyPress& press);

}  // namespace padlark::actions
