// Posting the action language's keys as evdev key codes, for backends whose input goes by
// physical key (the Wayland virtual keyboard, the desktop portal).
//
// Like a real keyboard there are no flags on a key: a shortcut's modifiers are key presses of
// their own. Each modifier key is counted, so the explicit modifier presses of a modified click
// and the modifiers a shortcut asks for never press or release the same key twice.
#pragma once

#include <cstdint>

namespace padlark::platform::linux_os {

class EvdevKeySink {
public:
    virtual ~EvdevKeySink() = default;
    // One key press or release by evdev code (KEY_* of linux/input-event-codes.h).
    virtual void evdev_key(int code, bool down) = 0;
    // The code to press for a key that goes by its symbol (F13 and up): the backend may know a
    // key of the user's keymap that carries it; the default is the key's own position.
    virtual int code_for_symbol(unsigned long keysym, int evdev_code) {
        (void)keysym;
        return evdev_code;
    }
};

class EvdevKeyboard {
public:
    explicit EvdevKeyboard(EvdevKeySink& sink) : sink_(sink) {}

    // The evdev code at a virtual key's position; 0 when no Linux key sits there.
    static int evdev_code(int virtual_key);
    // The evdev code of a media key type of the action language; 0 for unknown types.
    static int media_code(int type);

    // A key press or release. A modifier key's press is held until its release; for any other
    // key the modifiers in flags are held around it unless already held. Returns false (and
    // posts nothing) for a virtual key without a Linux key.
    bool post_key(int virtual_key, bool down, std::uint64_t flags);
    // Holds the modifiers in flags for a mouse button (id: any number the caller keeps per
    // button) or lets go of what the press held.
    void hold_for_button(int button_id, bool down, std::uint64_t flags);
    // Releases every key still down: the other keys first, then the modifiers.
    void release_all();
    int held(int code) const { return code >= 0 && code < kCodes ? held_[code] : 0; }

private:
    static constexpr int kCodes = 768;
    struct AutoHold {
        int id = -1;
        std::uint8_t mods = 0;
    };
    void hold(int code);
    void unhold(int code);
    void hold_mods(int id, std::uint64_t flags);
    void unhold_mods(int id);

    EvdevKeySink& sink_;
    std::uint8_t held_[kCodes] = {};  // modifier presses, counted
    bool down_[kCodes] = {};          // other keys, down until their release
    int symbol_down_[128] = {};  // the code a key that goes by symbol went down on
    AutoHold auto_[32];
};

}  // namespace padlark::platform::linux_os
