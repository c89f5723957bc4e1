/*
 * Posts the action language's keys as evdev presses to an EvdevKeySink. hold and unhold count
 * modifier presses in held_, so the sink sees a press only at the first hold and a release only at
 * the last unhold. Other keys are sent directly and marked in down_. The modifiers a key or mouse
 * button asks for are pressed by hold_mods only when not already held, and those it pressed are
 * kept in an auto_ slot under an id, the key code or kCodes plus the button id. unhold_mods lets
 * go of exactly those.
 */
#include "platform/linux/evdev_keyboard.h"

#include <linux/input-event-codes.h>

#include "platform/key_table.h"

namespace padlark::platform::linux_os {

namespace {
// The key held for each modifier bit of key_table.h (Control, Shift, Alt).
constexpr int kModifierCode[kModifierCount] = {KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_LEFTALT, KEY_LEFTMETA};
}  // namespace

int EvdevKeyboard::evdev_code(int virtual_key) {
    const KeyEntry* entry = key_for_virtual(virtual_key);
    return entry ? entry->evdev_code : 0;
}

// The type numbers belong to the action language. Any type not listed gives 0, so callers can
// treat 0 as unsupported.
int EvdevKeyboard::media_code(int type) {
    switch (type) {
        case 0: return KEY_VOLUMEUP;
        case 1: return KEY_VOLUMEDOWN;
        case 2: return KEY_BRIGHTNESSUP;
        case 3: return KEY_BRIGHTNESSDOWN;
        case 7: return KEY_MUTE;
        case 16: return KEY_PLAYPAUSE;
        case 19: return KEY_NEXTSONG;
        case 20: return KEY_PREVIOUSSONG;
        default: return 0;
    }
}

void EvdevKeyboard::hold(int code) {
    // Code 0 and codes outside the table are ignored, so a missing key posts nothing.
    if (code <= 0 || code >= kCodes) return;
    if (held_[code]++ == 0) sink_.evdev_key(code, true);
}

void EvdevKeyboard::unhold(int code) {
    // An unhold with nothing held does nothing, so an extra release cannot make the count wrap.
    if (code <= 0 || code >= kCodes || held_[code] == 0) return;
    if (--held_[code] == 0) sink_.evdev_key(code, false);
}

void EvdevKeyboard::hold_mods(int id, std::uint64_t flags) {
    const std::uint8_t wanted = modifiers_for_flags(flags);
    std::uint8_t pressed = 0;
    for (int bit = 0; bit < kModifierCount; ++bit) {
        // A modifier that is already held, by an explicit press or another shortcut, is neither
        // pressed nor recorded, so this id's release leaves it alone.
        if (!(wanted & (1 << bit)) || held_[kModifierCode[bit]] > 0) continue;
        hold(kModifierCode[bit]);
        pressed |= static_cast<std::uint8_t>(1 << bit);
    }
    if (!pressed) return;
    for (AutoHold& slot : auto_) {
        if (slot.id < 0) {
            slot.id = id;
            slot.mods = pressed;
            return;
        }
    }
    // No room to remember them: let go at once rather than leave a modifier stuck.
    for (int bit = kModifierCount - 1; bit >= 0; --bit)
        if (pressed & (1 << bit)) unhold(kModifierCode[bit]);
}

void EvdevKeyboard::unhold_mods(int id) {
    for (AutoHold& slot : auto_) {
        if (slot.id != id) continue;
        // Release runs in the reverse of press order, from the highest bit down.
        for (int bit = kModifierCount - 1; bit >= 0; --bit)
            if (slot.mods & (1 << bit)) unhold(kModifierCode[bit]);
        slot = AutoHold{};
        return;
    }
}

bool EvdevKeyboard::post_key(int virtual_key, bool down, std::uint64_t flags) {
    const KeyEntry* entry = key_for_virtual(virtual_key);
    // The range check also bounds the index into the 128 entries of symbol_down_.
    if (!entry || virtual_key < 0 || virtual_key >= 128) return false;
    int code = entry->evdev_code;
    // The sink picks the code from the keysym at press time, and the code is stored so the release
    // goes to the same key.
    if (entry->by_symbol) {
        // Released on the key it went down on, whatever the keymap did meanwhile.
        if (down)
            symbol_down_[virtual_key] = code = sink_.code_for_symbol(entry->keysym, entry->evdev_code);
        else if (symbol_down_[virtual_key])
            code = symbol_down_[virtual_key];
    }
    // A 0 from the sink or a code outside the table posts nothing.
    if (code <= 0 || code >= kCodes) return false;
    // Modifier keys are counted, not marked in down_, so a shortcut that also asks for this
    // modifier does not press it again.
    if (is_modifier_key(virtual_key)) {
        if (down)
            hold(code);
        else
            unhold(code);
        return true;
    }
    if (down) {
        // Modifiers go down before the key and come up after its release, so the key is never seen
        // without them. The key's own code is the hold id.
        hold_mods(code, flags);
        sink_.evdev_key(code, true);
    } else {
        sink_.evdev_key(code, false);
        unhold_mods(code);
    }
    down_[code] = down;
    return true;
}

void EvdevKeyboard::hold_for_button(int button_id, bool down, std::uint64_t flags) {
    // The offset by kCodes keeps button ids apart from key codes used as ids.
    const int id = kCodes + button_id;
    if (down)
        hold_mods(id, flags);
    else
        unhold_mods(id);
}

// The auto_ slots are forgotten without unholding. The second loop then releases each counted
// modifier once, whatever its count.
void EvdevKeyboard::release_all() {
    for (AutoHold& slot : auto_) slot = AutoHold{};
    for (int code = 0; code < kCodes; ++code) {
        if (!down_[code]) continue;
        down_[code] = false;
        sink_.evdev_key(code, false);
    }
    for (int code = 0; code < kCodes; ++code) {
        if (held_[code] == 0) continue;
        held_[code] = 0;
        sink_.evdev_key(code, false);
    }
}

}  // namespace padlark::platform::linux_os
