// Key presses to "key:" action strings: modifier order, the virtual key code from the physical
// key or the Qt key, and presses that record nothing.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include "actions/key_labels.h"
#include "action_views/key_mapping.h"

namespace padlark::actions {
namespace {

// Short names for the modifiers used in the cases; Super stands for Qt::MetaModifier.
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Super = Qt::MetaModifier;
constexpr auto Keypad = Qt::KeypadModifier;

// One key press with the action string it should produce.
struct Case {
    const char* what;
    KeyPress press;
    const char* expected;  // nullptr: nothing is recorded
};

// A press known only by its Qt key: no native scan code, and the flag is false.
KeyPress qtKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {key, mods, 0, false}; }
KeyPress physical(int evdev, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Native scan codes under XKB are evdev codes plus 8, so KEY_Q arrives as KEY_Q + 8. The true
    // flag marks the code as a physical position.
    return {key, mods, quint32(evdev + 8), true};
}

// Each case is checked for either its exact action string or for recording nothing.
const Case kCases[] = {
    {"plain letter", qtKey(Qt::Key_T), "key:17"},
    {"shift and super on the 4 key, reported as its shifted symbol", qtKey(Qt::Key_Dollar, Shift | Super),
     "key:shift+cmd+21"},
    {"all four modifiers list in the fixed order", qtKey(Qt::Key_A, Super | Shift | Alt | Ctrl),
     "key:ctrl+alt+shift+cmd+0"},
    {"control and alt", qtKey(Qt::Key_Escape, Alt | Ctrl), "key:ctrl+alt+53"},
    {"shift-tab arrives as backtab", qtKey(Qt::Key_Backtab, Shift), "key:shift+48"},
    {"return and the keypad's enter are different keys", qtKey(Qt::Key_Return), "key:36"},
    {"keypad enter", qtKey(Qt::Key_Enter, Keypad), "key:76"},
    {"keypad digit; the keypad flag is not a modifier", qtKey(Qt::Key_5, Keypad), "key:87"},
    {"digit row 5", qtKey(Qt::Key_5), "key:23"},
    {"shifted symbols name their key", qtKey(Qt::Key_Question, Shift), "key:shift+44"},
    {"function key", qtKey(Qt::Key_F5, Ctrl), "key:ctrl+96"},
    {"arrow", qtKey(Qt::Key_Up, Super), "key:cmd+126"},
    {"forward delete", qtKey(Qt::Key_Delete), "key:117"},
    {"group switch is ignored", qtKey(Qt::Key_B, Qt::GroupSwitchModifier), "key:11"},
    {"a modifier alone", qtKey(Qt::Key_Control, Ctrl), nullptr},
    {"shift alone", qtKey(Qt::Key_Shift, Shift), nullptr},
    {"super alone", qtKey(Qt::Key_Super_L, Super), nullptr},
    {"caps lock", qtKey(Qt::Key_CapsLock), nullptr},
    {"a key without a position", qtKey(Qt::Key_LaunchMail), nullptr},
    // The physical key wins over the symbol: the A key of an AZERTY keyboard sits where Q is.
    {"physical position over the layout's symbol", physical(KEY_Q, Qt::Key_A, Ctrl), "key:ctrl+12"},
    {"physical 4 key with shift", physical(KEY_4, Qt::Key_Dollar, Shift | Super), "key:shift+cmd+21"},
    {"physical key the table lacks falls back to the Qt key", physical(KEY_PROG1, Qt::Key_Z), "key:6"},
    {"scan codes of other platforms are not positions", KeyPress{Qt::Key_S, Qt::NoModifier, 38, false}, "key:1"},
    {"a physical modifier alone", physical(KEY_LEFTCTRL, Qt::Key_Control, Ctrl), nullptr},
};

TEST(KeyMapping, PressesBecomeActionStrings) {
    for (const Case& c : kCases) {
        // shortcutFor gives nullopt when the press records nothing.
        const std::optional<std::string> got = shortcutFor(c.press);
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << c.what;
            EXPECT_EQ(*got, c.expected) << c.what;
        } else {
            // On failure the message also shows the string that was produced.
            EXPECT_FALSE(got.has_value()) << c.what << ": got " << got.value_or("");
        }
    }
}

TEST(KeyMapping, RecordedCombinationsReadInModifierOrder) {
    const std::optional<std::string> s = shortcutFor(qtKey(Qt::Key_Dollar, Shift | Super));
    ASSERT_TRUE(s);
    // substr(4) drops "key:". The test expects the title "Shift+Ctrl+4" for "shift+cmd+21", so
    // Super reads as Ctrl.
    EXPECT_EQ(shortcutTitle(s->substr(4)), "Shift+Ctrl+4");
    const std::optional<std::string> all = shortcutFor(qtKey(Qt::Key_Escape, Super | Shift | Alt | Ctrl));
    ASSERT_TRUE(all);
    // With all four modifiers the title lists Ctrl, Alt, Shift in that order.
    EXPECT_EQ(shortcutTitle(all->substr(4)), "Ctrl+Alt+Shift+Escape");
}

// Every letter, digit and punctuation key of the US layout reaches the same code whether it
// comes as a physical key or as its Qt key, so titles do not depend on the window system.
TEST(KeyMapping, PhysicalAndSymbolicPathsAgreeOnTheMainKeys) {
    struct Pair {
        int evdev;
        int qtKey;
    };
    const Pair pairs[] = {
        {KEY_A, Qt::Key_A},         {KEY_M, Qt::Key_M},           {KEY_0, Qt::Key_0},
        {KEY_9, Qt::Key_9},         {KEY_MINUS, Qt::Key_Minus},   {KEY_EQUAL, Qt::Key_Equal},
        {KEY_LEFTBRACE, Qt::Key_BracketLeft}, {KEY_RIGHTBRACE, Qt::Key_BracketRight},
        {KEY_BACKSLASH, Qt::Key_Backslash},   {KEY_SEMICOLON, Qt::Key_Semicolon},
        {KEY_APOSTROPHE, Qt::Key_Apostrophe}, {KEY_GRAVE, Qt::Key_QuoteLeft},
        {KEY_COMMA, Qt::Key_Comma}, {KEY_DOT, Qt::Key_Period},    {KEY_SLASH, Qt::Key_Slash},
        {KEY_ENTER, Qt::Key_Return}, {KEY_TAB, Qt::Key_Tab},      {KEY_SPACE, Qt::Key_Space},
        {KEY_BACKSPACE, Qt::Key_Backspace}, {KEY_ESC, Qt::Key_Escape}, {KEY_HOME, Qt::Key_Home},
        {KEY_END, Qt::Key_End},     {KEY_PAGEUP, Qt::Key_PageUp}, {KEY_PAGEDOWN, Qt::Key_PageDown},
        {KEY_LEFT, Qt::Key_Left},   {KEY_DOWN, Qt::Key_Down},     {KEY_F1, Qt::Key_F1},
        {KEY_F12, Qt::Key_F12},     {KEY_F15, Qt::Key_F15},       {KEY_DELETE, Qt::Key_Delete},
    };
    // Each key must map on both paths, to the same code, and that code must have a label from
    // keyName.
    for (const Pair& p : pairs) {
        const std::optional<int> viaEvdev = virtualKeyForEvdev(p.evdev);
        const std::optional<int> viaQt = virtualKeyForQtKey(p.qtKey, Qt::NoModifier);
        // An ASSERT inside the loop ends the test at the first key that fails to map, naming its
        // evdev code.
        ASSERT_TRUE(viaEvdev && viaQt) << "evdev " << p.evdev;
        EXPECT_EQ(*viaEvdev, *viaQt) << "evdev " << p.evdev;
        EXPECT_TRUE(keyName(*viaQt).has_value()) << "code " << *viaQt << " has no label";
    }
}

}  // namespace
}  // namespace padlark::actions
