// Labels for keys and key combinations as written in "key:" action strings: virtual key codes
// of the ANSI layout, the key names the action language knows, and the modifier glyphs.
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

// 77 entries, ascending by code. Codes not listed have no label.
std::span<const KeyCodeLabel> keyNames();
std::optional<std::string_view> keyName(long long code);

// 15 entries, in the order the action language lists them.
std::span<const NamedKeyLabel> namedKeys();
std::optional<std::string_view> namedKey(std::string_view name);

inline constexpr std::string_view ctrlGlyph = "\u2303";   // ⌃
inline constexpr std::string_view optionGlyph = "\u2325";  // ⌥
inline constexpr std::string_view shiftGlyph = "\u21E7";   // ⇧
inline constexpr std::string_view commandGlyph = "\u2318";  // ⌘

// The glyph of a modifier token ("ctrl", "alt", "opt", "shift", "cmd"; exact case), or an
// empty view for anything else.
std::string_view modifierGlyph(std::string_view token);

// The label of a combination written as in an action string without "key:", e.g.
// "cmd+shift+21" -> "⌘⇧4". Modifiers keep their written order; the last key piece wins.
std::string shortcutTitle(std::string_view combo);

// Upper-cases UTF-8 text code point by code point (simple case mapping); bytes that are not
// valid UTF-8 are kept as they are.
std::string upperCased(std::string_view text);

}  // namespace padlark::actions
