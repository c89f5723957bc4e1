/*
 * Turns the key part of a shortcut string, such as "ctrl+shift+17", into a readable title such as
 * "Ctrl+Shift+T". Two fixed tables name keys, one by integer code and one by word. shortcutTitle
 * splits the string on "+" and sends each piece through modifierName, then parseInteger with
 * keyName, then namedKey, then upperCased, in that order. upperCased works on UTF-8 code points
 * and gets Unicode case rules from a private C.UTF-8 locale handle, leaving the process locale
 * untouched.
 */
#include "actions/key_labels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <locale.h>
#include <wctype.h>

#include "platform/utf8.h"

namespace padlark::actions {

namespace {

// Kept in ascending code order because keyName's binary search depends on it, so a new entry must
// go in its sorted place. Codes not listed, such as 10, have no label.
constexpr std::array<KeyCodeLabel, 78> keyCodeLabels{{
    {0, "A"},       {1, "S"},         {2, "D"},          {3, "F"},         {4, "H"},
    {5, "G"},       {6, "Z"},         {7, "X"},          {8, "C"},         {9, "V"},
    {11, "B"},      {12, "Q"},        {13, "W"},         {14, "E"},        {15, "R"},
    {16, "Y"},      {17, "T"},        {18, "1"},         {19, "2"},        {20, "3"},
    {21, "4"},      {22, "6"},        {23, "5"},         {24, "="},        {25, "9"},
    {26, "7"},      {27, "-"},        {28, "8"},         {29, "0"},        {30, "]"},
    {31, "O"},      {32, "U"},        {33, "["},         {34, "I"},        {35, "P"},
    {36, "Enter"}, {37, "L"},        {38, "J"},         {39, "'"},        {40, "K"},
    {41, ";"},      {42, "\\"},       {43, ","},         {44, "/"},        {45, "N"},
    {46, "M"},      {47, "."},        {48, "Tab"},       {49, "Space"},    {50, "`"},
    {51, "Backspace"}, {53, "Escape"},   {96, "F5"},        {97, "F6"},       {98, "F7"},
    {99, "F3"},     {100, "F8"},      {101, "F9"},       {103, "F11"},     {105, "F13"},
    {107, "F14"},   {109, "F10"},     {111, "F12"},      {113, "F15"},     {114, "Insert"},
    {115, "Home"},  {116, "Page Up"}, {117, "Delete"}, {118, "F4"}, {119, "End"},
    {120, "F2"},    {121, "Page Down"}, {122, "F1"},     {123, "Left"},    {124, "Right"},
    {125, "Down"},    {126, "Up"},      {127, "Super"},
}};

// Several words map to one label, as "esc" and "escape" do. Names are matched exactly, with case,
// by a linear scan.
constexpr std::array<NamedKeyLabel, 15> namedKeyLabels{{
    {"space", "Space"},
    {"return", "Enter"},
    {"enter", "Enter"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"tab", "Tab"},
    {"delete", "Backspace"},
    {"left", "Left"},
    {"right", "Right"},
    {"down", "Down"},
    {"up", "Up"},
    {"pageup", "Page Up"},
    {"pagedown", "Page Down"},
    {"home", "Home"},
    {"end", "End"},
}};

// An optional "+" or "-" followed by decimal digits only, within the range of a 64-bit integer.
std::optional<long long> parseInteger(std::string_view piece) {
    // Worked cases: "17" gives 17, "+5" gives 5 and "-3" gives -3. "", "+", "1a" and any value
    // beyond the 64-bit range (which from_chars reports as out of range) give nullopt.
    std::string_view digits = piece;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Parse with the sign attached so that the most negative value still fits.
    std::string text = negative ? "-" : "";
    text.append(digits);
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// glibc's built-in C.UTF-8 locale carries the Unicode case tables; it is used through its own
// handle so that the process locale is never touched.
locale_t unicodeLocale() {
    // Created on first use and kept for the life of the process. If the system cannot provide the
    // locale, the handle is null and upperCodePoint leaves non-ASCII characters unchanged.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

char32_t upperCodePoint(char32_t cp) {
    // ASCII letters are mapped directly, so plain shortcuts never need the locale.
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - ('a' - 'A') : cp;
    const locale_t locale = unicodeLocale();
    if (locale == static_cast<locale_t>(0)) return cp;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), locale));
}

}  // namespace

std::span<const KeyCodeLabel> keyNames() { return keyCodeLabels; }

// lower_bound finds the first entry not below the code. A lookup misses when it lands past the end
// or on a larger code: 10 lands on 11 and yields nullopt.
std::optional<std::string_view> keyName(long long code) {
    auto it = std::lower_bound(keyCodeLabels.begin(), keyCodeLabels.end(), code,
                               [](const KeyCodeLabel& entry, long long c) { return entry.code < c; });
    if (it == keyCodeLabels.end() || it->code != code) return std::nullopt;
    return it->label;
}

std::span<const NamedKeyLabel> namedKeys() { return namedKeyLabels; }

std::optional<std::string_view> namedKey(std::string_view name) {
    for (const NamedKeyLabel& entry : namedKeyLabels) {
        if (entry.name == name) return entry.label;
    }
    return std::nullopt;
}

// Tokens are matched exactly and in lower case; anything else, "Ctrl" included, is not a modifier
// and gets an empty name.
std::string_view modifierName(std::string_view token) {
    // The primary shortcut modifier is pressed as Control here, so it reads as Control too.
    if (token == "ctrl" || token == "cmd") return "Ctrl";
    if (token == "alt" || token == "opt") return "Alt";
    if (token == "shift") return "Shift";
    if (token == "super") return "Super";
    return {};
}

std::string upperCased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Walks the text one code point at a time and re-encodes each upper-cased one, so the output
    // length can differ from the input's.
    while (!text.empty()) {
        std::size_t length = 0;
        const std::uint32_t cp = platform::next_code_point(text, &length);
        if (cp == platform::kBadCodePoint) {  // a stray byte is kept as it is
            out.push_back(text.front());
            text.remove_prefix(1);
            continue;
        }
        char bytes[platform::kMaxUtf8Bytes];
        out.append(bytes, platform::encode_code_point(upperCodePoint(cp), bytes));
        text.remove_prefix(length);
    }
    return out;
}

// Modifiers collect in `title` in first-seen order, each followed by a "+", while only the last
// non-modifier piece is kept as the key. For example, "ctrl+a+b" gives "Ctrl+B", "cmd+ctrl+17"
// gives "Ctrl+T" and "shift+10" gives "Shift+Key 10".
std::string shortcutTitle(std::string_view combo) {
    std::string title;
    std::string key;
    while (!combo.empty()) {
        const std::size_t plus = combo.find('+');
        const std::string_view piece = combo.substr(0, plus);
        // On the last piece find returns npos and the whole rest is dropped, which ends the loop.
        // Empty pieces, from "++" or a trailing "+", are skipped.
        combo.remove_prefix(plus == std::string_view::npos ? combo.size() : plus + 1);
        if (piece.empty()) continue;

        if (std::string_view name = modifierName(piece); !name.empty()) {
            // ctrl and cmd press the same key: "Ctrl+Ctrl+A" would only puzzle.
            const std::string part = std::string(name) + '+';
            if (title.find(part) == std::string::npos) title += part;
        } else if (std::optional<long long> code = parseInteger(piece)) {
            if (std::optional<std::string_view> label = keyName(*code)) {
                key.assign(*label);
            } else {
                key = "Key " + std::to_string(*code);
            }
        } else if (std::optional<std::string_view> label = namedKey(piece)) {
            key.assign(*label);
        } else {
            key = upperCased(piece);
        }
    }
    // Modifiers alone read as written, without a dangling "+".
    if (key.empty() && !title.empty()) title.pop_back();
    // For example, "ctrl+shift" gives "Ctrl+Shift", and an empty combo gives an empty title.
    return title + key;
}

}  // namespace padlark::actions
