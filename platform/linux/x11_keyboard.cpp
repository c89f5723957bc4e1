/*
 * Maps the action language's virtual keys to X keycodes once, at construction, and posts presses
 * and releases through XTest, flushing after each call. resolve() fills one table of keycodes by
 * physical position and one of keysyms for the keys that go by symbol. post_key() hands symbol
 * keys to post_symbol_key(), which looks up a keycode in the live keymap at each press or falls
 * back to the binder. Modifier keycodes are counted in held_. The modifiers a shortcut presses are
 * remembered in auto_ under an id (the keycode, 256 + button, or 512 + virtual key), so the
 * matching release lets go of exactly those.
 */
#include "platform/linux/x11_keyboard.h"

#include <cstdio>
#include <cstring>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include "platform/key_table.h"

namespace padlark::platform::linux_os {

// Scans column 0 of each keycode's row in a fresh mapping, so a symbol found only at a shifted
// level never matches. With per_code 4, keycode min + 2 is read at map[8]. The lowest matching
// keycode wins, and a null display or a zero symbol gives 0.
unsigned unshifted_keycode(Display* dpy, unsigned long sym) {
    if (!dpy || !sym) return 0;
    int min_code = 0, max_code = 0, per_code = 0;
    XDisplayKeycodes(dpy, &min_code, &max_code);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    if (!map) return 0;
    unsigned found = 0;
    for (int kc = min_code; kc <= max_code && !found; ++kc)
        if (map[static_cast<std::ptrdiff_t>(kc - min_code) * per_code] == sym) found = static_cast<unsigned>(kc);
    XFree(map);
    return found;
}

X11Keyboard::X11Keyboard(X11Connection& connection, KeysymBinder* binder) : x_(connection), binder_(binder) {
    resolve();
}

void X11Keyboard::resolve() {
    Display* dpy = x_.display();
    if (!dpy) return;
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(dpy, &min_code, &max_code);

    // Physical positions come from the XKB key names; without XKB the US symbols stand in.
    XkbDescPtr desc = XkbGetMap(dpy, 0, XkbUseCoreKbd);
    // Names count only when the request succeeds and the key name array exists; when they don't,
    // the evdev numbering guess below is allowed.
    bool have_names = desc && XkbGetNames(dpy, XkbKeyNamesMask, desc) == Success && desc->names &&
                      desc->names->keys;
    int count = 0;
    const KeyEntry* table = key_table(&count);
    for (int i = 0; i < count; ++i) {
        const KeyEntry& entry = table[i];
        unsigned code = 0;
        if (entry.by_symbol) {
            // Looked up when posted: a key that gives the symbol unshifted, else the binder.
            if (entry.virtual_key >= 0 && entry.virtual_key < 128) symbols_[entry.virtual_key] = entry.keysym;
            continue;
        }
        if (have_names) {
            // Key names are four-character fields that need not end in a NUL, hence the bounded
            // compare; the lowest keycode with the name wins.
            for (int kc = desc->min_key_code; kc <= desc->max_key_code && !code; ++kc)
                if (std::strncmp(desc->names->keys[kc].name, entry.xkb_name, XkbKeyNameLength) == 0) code = kc;
        }
        // When no key has the XKB name, even with XKB present, Xlib's keycode for the table's
        // symbol is tried.
        if (!code) code = XKeysymToKeycode(dpy, entry.keysym);
        if (!code && !have_names) {
            // Example: evdev code 30 becomes keycode 38; a guess outside the server's keycode
            // range leaves the entry at 0.
            int guess = entry.evdev_code + 8;  // the evdev rules' numbering
            if (guess >= min_code && guess <= max_code) code = static_cast<unsigned>(guess);
        }
        if (entry.virtual_key >= 0 && entry.virtual_key < 128) keycodes_[entry.virtual_key] = code;
    }
    // XkbGetMap may return null; passing True frees the names along with the map.
    if (desc) XkbFreeKeyboard(desc, 0, True);
}

unsigned X11Keyboard::keycode(int virtual_key) const {
    return virtual_key >= 0 && virtual_key < 128 ? keycodes_[virtual_key] : 0;
}

void X11Keyboard::hold(unsigned keycode) {
    // Keycode 0 marks an unresolved key and X keycodes stop at 255. Only the first holder sends
    // the press; later holders just add to the count.
    if (keycode == 0 || keycode > 255) return;
    if (held_[keycode]++ == 0) XTestFakeKeyEvent(x_.display(), keycode, True, CurrentTime);
}

void X11Keyboard::unhold(unsigned keycode) {
    // Releasing a keycode nobody holds does nothing; the release goes out only when the last
    // holder lets go.
    if (keycode == 0 || keycode > 255 || held_[keycode] == 0) return;
    if (--held_[keycode] == 0) XTestFakeKeyEvent(x_.display(), keycode, False, CurrentTime);
}

std::uint8_t X11Keyboard::hold_for(int id, std::uint64_t flags) {
    const std::uint8_t wanted = modifiers_for_flags(flags);
    std::uint8_t pressed = 0;
    for (int bit = 0; bit < kModifierCount; ++bit) {
        if (!(wanted & (1 << bit))) continue;
        unsigned code = keycode(kModifierVirtualKey[bit]);
        // A modifier someone already holds is neither pressed nor recorded, so this id's release
        // will not let go of it.
        if (code == 0 || held_[code] > 0) continue;  // held already, by a modifier key press
        hold(code);
        pressed |= static_cast<std::uint8_t>(1 << bit);
    }
    if (!pressed) return 0;
    // A free slot has id -1; only the modifiers pressed here are stored, not all that were wanted.
    for (AutoHold& slot : auto_) {
        if (slot.id < 0) {
            slot.id = id;
            slot.mods = pressed;
            return pressed;
        }
    }
    // No room to remember them: let go at once rather than leave a modifier stuck.
    for (int bit = kModifierCount - 1; bit >= 0; --bit)
        if (pressed & (1 << bit)) unhold(keycode(kModifierVirtualKey[bit]));
    return 0;
}

void X11Keyboard::unhold_for(int id) {
    // Only the first slot with this id is used, and its modifiers are released in reverse bit
    // order; an id with no slot, because nothing was pressed for it, does nothing.
    for (AutoHold& slot : auto_) {
        if (slot.id != id) continue;
        for (int bit = kModifierCount - 1; bit >= 0; --bit)
            if (slot.mods & (1 << bit)) unhold(keycode(kModifierVirtualKey[bit]));
        slot = AutoHold{};
        return;
    }
}

void X11Keyboard::post_key(int virtual_key, bool down, std::uint64_t flags) {
    Display* dpy = x_.display();
    if (!dpy) return;
    const unsigned long symbol = virtual_key >= 0 && virtual_key < 128 ? symbols_[virtual_key] : 0;
    if (symbol) {
        post_symbol_key(virtual_key, symbol, down, flags);
        return;
    }
    const unsigned code = keycode(virtual_key);
    if (code == 0) {
        if (down) std::fprintf(stderr, "padlark: no key at virtual key code %d on this keyboard\n", virtual_key);
        return;
    }
    // Modifier keys ignore flags and only change the count, so a held modifier stays down across
    // other keys until its own release.
    if (is_modifier_key(virtual_key)) {
        if (down)
            hold(code);
        else
            unhold(code);
    } else if (down) {
        // Modifiers go down before the key and come up after it, and the keycode serves as the
        // slot id.
        hold_for(static_cast<int>(code), flags);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    } else {
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        unhold_for(static_cast<int>(code));
    }
    XFlush(dpy);
}

void X11Keyboard::post_symbol_key(int virtual_key, unsigned long symbol, bool down, std::uint64_t flags) {
    Display* dpy = x_.display();
    // Adding 512 keeps symbol-key slots apart from keycode ids, which stay below 256.
    const int id = 512 + virtual_key;
    if (down) {
        // Looked up at every press, so a keymap change between presses is followed. With no
        // keycode and no binder, only the modifiers go down.
        const unsigned code = unshifted_keycode(dpy, symbol);
        symbol_down_[virtual_key] = code;
        hold_for(id, flags);
        if (code)
            XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        else if (binder_)
            binder_->post_keysym(symbol, true);
    } else {
        // Released the way it was pressed, whatever the keymap did meanwhile.
        const unsigned code = symbol_down_[virtual_key];
        symbol_down_[virtual_key] = 0;
        if (code)
            XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        else if (binder_)
            binder_->post_keysym(symbol, false);
        unhold_for(id);
    }
    XFlush(dpy);
}

void X11Keyboard::post_button(unsigned button, bool down, std::uint64_t flags) {
    Display* dpy = x_.display();
    if (!dpy) return;
    // Adding 256 keeps button slots apart from keycode slots, which stay below 256.
    const int id = 256 + static_cast<int>(button);
    if (down) {
        hold_for(id, flags);
        XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    } else {
        XTestFakeButtonEvent(dpy, button, False, CurrentTime);
        unhold_for(id);
    }
    XFlush(dpy);
}

void X11Keyboard::release_all() {
    Display* dpy = x_.display();
    if (!dpy) return;
    // Slots are cleared first, so a later release of a key or button finds no modifiers of its own
    // to let go of.
    for (AutoHold& slot : auto_) slot = AutoHold{};
    // Each held keycode gets a single release however many holders counted it, and its count
    // returns to 0.
    for (unsigned code = 0; code < 256; ++code) {
        if (held_[code] == 0) continue;
        held_[code] = 0;
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    }
    XFlush(dpy);
}

}  // namespace padlark::platform::linux_os
