/*
 * Turns a key press into a "key:" action string in three steps: take the Qt key, modifiers and
 * native scan code; find a virtual key code; then put the modifier words in front. When the scan
 * code is an XKB key code, the virtual key comes from the platform key table by evdev code.
 * Otherwise it comes from the two US-layout tables here, and the keypad table is tried first only
 * for presses that carry the keypad modifier. Modifier-only keys, and keys with no code in any
 * table, yield no string.
 */
#include "action_views/key_mapping.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include "platform/key_table.h"

namespace padlark::actions {

namespace {

// One table row: a Qt key and its virtual key code. Several Qt keys can share a code, as a key's
// shifted and unshifted symbols do.
struct QtKeyPosition {
    int qtKey;
    int virtualKey;
};

// The US layout: each key with its unshifted and shifted symbol, so Shift+4 (reported as '$')
// still names the 4 key.
constexpr QtKeyPosition kMainKeys[] = {
    {Qt::Key_A, 0},   {Qt::Key_S, 1},   {Qt::Key_D, 2},   {Qt::Key_F, 3},   {Qt::Key_H, 4},
    {Qt::Key_G, 5},   {Qt::Key_Z, 6},   {Qt::Key_X, 7},   {Qt::Key_C, 8},   {Qt::Key_V, 9},
    {Qt::Key_B, 11},  {Qt::Key_Q, 12},  {Qt::Key_W, 13},  {Qt::Key_E, 14},  {Qt::Key_R, 15},
    {Qt::Key_Y, 16},  {Qt::Key_T, 17},  {Qt::Key_O, 31},  {Qt::Key_U, 32},  {Qt::Key_I, 34},
    {Qt::Key_P, 35},  {Qt::Key_L, 37},  {Qt::Key_J, 38},  {Qt::Key_K, 40},  {Qt::Key_N, 45},
    {Qt::Key_M, 46},
    {Qt::Key_1, 18}, {Qt::Key_Exclam, 18},     {Qt::Key_2, 19}, {Qt::Key_At, 19},
    {Qt::Key_3, 20}, {Qt::Key_NumberSign, 20}, {Qt::Key_4, 21}, {Qt::Key_Dollar, 21},
    {Qt::Key_5, 23}, {Qt::Key_Percent, 23},    {Qt::Key_6, 22}, {Qt::Key_AsciiCircum, 22},
    {Qt::Key_7, 26}, {Qt::Key_Ampersand, 26},  {Qt::Key_8, 28}, {Qt::Key_Asterisk, 28},
    {Qt::Key_9, 25}, {Qt::Key_ParenLeft, 25},  {Qt::Key_0, 29}, {Qt::Key_ParenRight, 29},
    {Qt::Key_Minus, 27},        {Qt::Key_Underscore, 27}, {Qt::Key_Equal, 24},      {Qt::Key_Plus, 24},
    {Qt::Key_BracketLeft, 33},  {Qt::Key_BraceLeft, 33},  {Qt::Key_BracketRight, 30}, {Qt::Key_BraceRight, 30},
    {Qt::Key_Backslash, 42},    {Qt::Key_Bar, 42},        {Qt::Key_Semicolon, 41},  {Qt::Key_Colon, 41},
    {Qt::Key_Apostrophe, 39},   {Qt::Key_QuoteDbl, 39},   {Qt::Key_Comma, 43},      {Qt::Key_Less, 43},
    {Qt::Key_Period, 47},       {Qt::Key_Greater, 47},    {Qt::Key_Slash, 44},      {Qt::Key_Question, 44},
    {Qt::Key_QuoteLeft, 50},    {Qt::Key_AsciiTilde, 50},
    {Qt::Key_Return, 36}, {Qt::Key_Enter, 76}, {Qt::Key_Tab, 48}, {Qt::Key_Backtab, 48},
    {Qt::Key_Space, 49},  {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53}, {Qt::Key_Delete, 117},
    {Qt::Key_Insert, 114}, {Qt::Key_Help, 114}, {Qt::Key_Home, 115}, {Qt::Key_End, 119},
    {Qt::Key_PageUp, 116}, {Qt::Key_PageDown, 121},
    {Qt::Key_Left, 123}, {Qt::Key_Right, 124}, {Qt::Key_Down, 125}, {Qt::Key_Up, 126},
    {Qt::Key_F1, 122}, {Qt::Key_F2, 120}, {Qt::Key_F3, 99},  {Qt::Key_F4, 118}, {Qt::Key_F5, 96},
    {Qt::Key_F6, 97},  {Qt::Key_F7, 98},  {Qt::Key_F8, 100}, {Qt::Key_F9, 101}, {Qt::Key_F10, 109},
    {Qt::Key_F11, 103}, {Qt::Key_F12, 111}, {Qt::Key_F13, 105}, {Qt::Key_F14, 107}, {Qt::Key_F15, 113},
    {Qt::Key_F16, 106}, {Qt::Key_F17, 64}, {Qt::Key_F18, 79}, {Qt::Key_F19, 80}, {Qt::Key_F20, 90},
    {Qt::Key_Clear, 71}, {Qt::Key_NumLock, 71}, {Qt::Key_Menu, 110},
    {Qt::Key_VolumeUp, 72}, {Qt::Key_VolumeDown, 73}, {Qt::Key_VolumeMute, 74},
};

// Keys that carry Qt::KeypadModifier.
constexpr QtKeyPosition kKeypadKeys[] = {
    {Qt::Key_0, 82}, {Qt::Key_1, 83}, {Qt::Key_2, 84}, {Qt::Key_3, 85}, {Qt::Key_4, 86},
    {Qt::Key_5, 87}, {Qt::Key_6, 88}, {Qt::Key_7, 89}, {Qt::Key_8, 91}, {Qt::Key_9, 92},
    {Qt::Key_Period, 65}, {Qt::Key_Comma, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69},
    {Qt::Key_Slash, 75}, {Qt::Key_Enter, 76}, {Qt::Key_Return, 76}, {Qt::Key_Minus, 78},
    {Qt::Key_Equal, 81}, {Qt::Key_Clear, 71},
};

// Linear search that returns the first match, so a Qt key listed twice takes its earlier row.
template <std::size_t N>
std::optional<int> find(const QtKeyPosition (&table)[N], int qtKey) {
    for (const QtKeyPosition& k : table)
        if (k.qtKey == qtKey) return k.virtualKey;
    return std::nullopt;
}

// XKB key codes are evdev codes raised by this amount.
constexpr int kXkbKeycodeOffset = 8;

}  // namespace

KeyPress keyPressFrom(const QKeyEvent& event) {
    const QString platform = QGuiApplication::platformName();
    // Only the xcb and wayland platforms count as reporting XKB key codes; any other platform
    // leaves scanCodeIsXkb false, and the Qt key mapping is used.
    const bool xkb = platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    return {event.key(), event.modifiers(), event.nativeScanCode(), xkb};
}

// Lock and layout-switch keys count as well, so pressing Caps Lock or Scroll Lock alone records
// nothing.
bool isModifierOnlyKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_Mode_switch:
        case Qt::Key_Direction_L:
        case Qt::Key_Direction_R:
        case Qt::Key_ScrollLock:
            return true;
        default:
            return false;
    }
}

// Scans the whole platform table on every call; the table's length comes back through count.
std::optional<int> virtualKeyForEvdev(int evdevCode) {
    int count = 0;
    const platform::linux_os::KeyEntry* table = platform::linux_os::key_table(&count);
    for (int i = 0; i < count; ++i)
        if (table[i].evdev_code == evdevCode) return table[i].virtual_key;
    return std::nullopt;
}

std::optional<int> virtualKeyForQtKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    // A keypad press whose key is missing from the keypad table falls back to the main table, so a
    // keypad Qt::Key_Home takes the main Home code 115.
    if (modifiers & Qt::KeypadModifier)
        if (std::optional<int> keypad = find(kKeypadKeys, qtKey)) return keypad;
    return find(kMainKeys, qtKey);
}

std::optional<int> virtualKeyFor(const KeyPress& press) {
    // A scan code of 8 or less cannot be a raised evdev code, and this also rules out 0 for none;
    // XKB code 38 gives evdev 30, and if the table has no row for 30 the Qt key is tried instead.
    if (press.scanCodeIsXkb && press.nativeScanCode > kXkbKeycodeOffset)
        if (std::optional<int> key = virtualKeyForEvdev(int(press.nativeScanCode) - kXkbKeycodeOffset)) return key;
    return virtualKeyForQtKey(press.qtKey, press.modifiers);
}

std::string modifierPrefix(Qt::KeyboardModifiers modifiers) {
    std::string prefix;
    // The order is fixed whatever was pressed first, so equal combinations always give equal
    // strings.
    if (modifiers & Qt::ControlModifier) prefix += "ctrl+";
    if (modifiers & Qt::AltModifier) prefix += "alt+";
    if (modifiers & Qt::ShiftModifier) prefix += "shift+";
    // Qt's MetaModifier is written as "cmd".
    if (modifiers & Qt::MetaModifier) prefix += "cmd+";
    return prefix;
}

std::optional<std::string> shortcutFor(const KeyPress& press) {
    if (isModifierOnlyKey(press.qtKey)) return std::nullopt;
    const std::optional<int> key = virtualKeyFor(press);
    if (!key) return std::nullopt;
    // Shift+4 through the US fallback arrives as Qt::Key_Dollar with ShiftModifier, which maps to
    // 21 and gives "key:shift+21".
    return "key:" + modifierPrefix(press.modifiers) + std::to_string(*key);
}

}  // namespace padlark::actions
