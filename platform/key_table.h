// The one table from the action language's virtual key codes (positions on the ANSI keyboard)
// to keys of a Linux keyboard, plus the modifier and media-key mappings.
//
// A key is named three ways, most specific first: its XKB key name (the physical position, so
// the user's layout decides the symbol, as on the keyboard the codes come from), its evdev key
// code, and the symbol it carries on a US layout as the last resort. The high function keys go
// by symbol instead (see by_symbol).
#pragma once

#include <cstdint>

namespace padlark::platform::linux_os {

struct KeyEntry {
    int virtual_key;
    const char* xkb_name;    // e.g. "AC01"; at most 4 characters
    int evdev_code;          // KEY_* of linux/input-event-codes.h
    unsigned long keysym;    // the US layout's symbol for the key
    // Keys whose meaning is their symbol rather than their place: F13 and up, which common
    // keymaps give to launcher symbols. They are found by symbol first.
    bool by_symbol = false;
};

// The entry of a virtual key code, or nullptr when no Linux key sits at that position.
const KeyEntry* key_for_virtual(int virtual_key);
// Every entry, in virtual-key order.
const KeyEntry* key_table(int* count);

// The key names of key actions ("key:space", "key:cmd+pagedown") and the virtual keys they press.
// Several names may press one key ("return" and "enter").
struct KeyName {
    const char* name;
    int virtual_key;
};
const KeyName* key_names(int* count);
// The virtual key of a key action's name (exact, lower case), or -1 for a name it does not have.
int virtual_key_named(const char* name);

// The action language's Super bit (outside the bits the other modifiers use).
inline constexpr std::uint64_t kFlagSuper = 0x1000000;

// Modifier keys of the action language as X keyboard modifiers.
enum ModifierBit : std::uint8_t {
    kModControl = 1 << 0,
    kModShift = 1 << 1,
    kModAlt = 1 << 2,
    kModSuper = 1 << 3,
};
inline constexpr int kModifierCount = 4;
// The virtual key whose key is pressed to hold each modifier (index: bit position above).
inline constexpr int kModifierVirtualKey[kModifierCount] = {59 /* ctrl */, 56 /* shift */, 58 /* alt */,
                                                                 127 /* super */};

// The X modifiers the action flags ask for: the primary-shortcut bit and ctrl both mean
// Control, since Control is what shortcuts use here.
std::uint8_t modifiers_for_flags(std::uint64_t flags);
// Whether the virtual key is itself a modifier key (command, shift, option, control, either side,
// or Super).
bool is_modifier_key(int virtual_key);

// The XF86 keysym of a media key type of the action language; 0 for unknown types.
unsigned long media_keysym(int type);

}  // namespace padlark::platform::linux_os
