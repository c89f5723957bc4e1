// Labels for keys and key combinations as written in "key:" action strings: virtual key codes
// of the ANSI layout, the key names the action language knows, and the modifier names, written
// the way shortcuts are written on a Linux desktop ("Ctrl+Shift+4").
// Pure functions over constant tables; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace padlark::actions {

struct KeyCodeLabel {
    int code;
    std::string_view label;
};

struct NamedKeyLabel {
    std::string_view name;  // as written in an action string ("pageup")
    std::string_view label;  // as shown ("Page Up")
};

// Ascending by code; 127 is the Super key, which the ANSI layout of the codes lacks. Codes not
// listed have no label.
std::span<const KeyCodeLabel> keyNames();
std::optional<std::string_view> keyName(long long code);

// 15 entries, in the order the action language lists them.
std::span<const NamedKeyLabel> namedKeys();
std::optional<std::string_view> namedKey(std::string_view name);

// The name of a modifier token as pressed here: "ctrl" and "cmd" are both Control ("Ctrl"),
// "alt" and "opt" "Alt", "shift" "Shift"; exact case. An empty view for anything else.
std::string_view modifierName(std::string_view token);

// The label of a combination written as in an action string without "key:", e.g.
// "cmd+shift+21" -> "Ctrl+Shift+4". Modifiers keep their written order, each shown once; the
// last key piece wins.
std::string shortcutTitle(std::string_view combo);

// Upper-cases UTF-8 text code point by code point (simple case mapping); bytes that are not
// valid UTF-8 are kept as they are.
std::string upperCased(std::string_view text);

}  // namespace padlark::actions
