#include <gtest/gtest.h>

#include "actions/key_labels.h"

namespace padlark::actions {
namespace {

struct Case {
    const char* combo;
    const char* title;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.combo << '"'; }

class ShortcutTitle : public ::testing::TestWithParam<Case> {};

TEST_P(ShortcutTitle, RendersModifierNamesThenKeyLabel) {
    EXPECT_EQ(shortcutTitle(GetParam().combo), GetParam().title) << "combo: " << GetParam().combo;
}

INSTANTIATE_TEST_SUITE_P(
    Combos, ShortcutTitle,
    ::testing::Values(
        // Modifiers keep their written order; cmd is pressed as Control, so it reads "Ctrl".
        Case{"cmd+shift+21", "Ctrl+Shift+4"}, Case{"shift+cmd+21", "Shift+Ctrl+4"},
        Case{"ctrl+alt+53", "Ctrl+Alt+Escape"}, Case{"cmd+opt+x", "Ctrl+Alt+X"}, Case{"cmd+space", "Ctrl+Space"},
        Case{"alt+123", "Alt+Left"}, Case{"127", "Super"}, Case{"ctrl+alt+shift+cmd+53", "Ctrl+Alt+Shift+Escape"},
        // Numbers: keyNames, or "Key N" outside the table; a sign is allowed.
        Case{"cmd+200", "Ctrl+Key 200"}, Case{"116", "Page Up"}, Case{"117", "Delete"}, Case{"51", "Backspace"},
        Case{"36", "Enter"}, Case{"114", "Insert"},
        Case{"50", "`"}, Case{"42", "\\"}, Case{"52", "Key 52"}, Case{"-5", "Key -5"},
        Case{"-0", "A"}, Case{"007", "X"}, Case{"123", "Left"}, Case{"126", "Up"},
        // A number too large for an integer is just upper-cased text.
        Case{"99999999999999999999", "99999999999999999999"},
        Case{"9223372036854775807", "Key 9223372036854775807"},
        Case{"-9223372036854775808", "Key -9223372036854775808"},
        // Named keys, then upper case for anything else.
        Case{"enter", "Enter"}, Case{"esc", "Escape"}, Case{"pagedown", "Page Down"}, Case{"delete", "Backspace"},
        Case{"left", "Left"}, Case{"f5", "F5"}, Case{"a", "A"}, Case{"é", "É"},
        // Case matters for modifier and key names.
        Case{"Cmd+a", "A"}, Case{"Cmd", "CMD"}, Case{"CMD+c", "C"}, Case{"Enter", "ENTER"},
        // Empty pieces are dropped; the last key piece wins; modifiers alone without a key, and
        // each modifier named once (ctrl and cmd are the same key here).
        Case{"cmd++a", "Ctrl+A"}, Case{"+", ""}, Case{"", ""}, Case{"cmd", "Ctrl"}, Case{"shift+alt", "Shift+Alt"},
        Case{"up+return", "Enter"}, Case{"cmd+cmd+a", "Ctrl+A"}, Case{"ctrl+cmd+a", "Ctrl+A"}, Case{"a+ctrl", "Ctrl+A"},
        // Bytes that are not UTF-8 pass through; ASCII around them is still upper-cased.
        Case{"a\xff"
             "b",
             "A\xff"
             "B"}));

TEST(KeyTables, HaveTheDocumentedSizesAndLookups) {
    EXPECT_EQ(keyNames().size(), 78u);
    EXPECT_EQ(namedKeys().size(), 15u);
    // Ascending, so the binary search in keyName sees every entry.
    for (std::size_t i = 1; i < keyNames().size(); ++i) {
        EXPECT_LT(keyNames()[i - 1].code, keyNames()[i].code);
    }
    for (const KeyCodeLabel& entry : keyNames()) EXPECT_EQ(keyName(entry.code), entry.label);
    EXPECT_EQ(keyName(10), std::nullopt);
    EXPECT_EQ(keyName(127), "Super");
    EXPECT_EQ(keyName(128), std::nullopt);
    EXPECT_EQ(namedKey("enter"), "Enter");
    EXPECT_EQ(namedKey("f13"), std::nullopt);
}

TEST(ModifierName, OnlyExactLowerCaseTokens) {
    EXPECT_EQ(modifierName("ctrl"), "Ctrl");
    EXPECT_EQ(modifierName("alt"), "Alt");
    EXPECT_EQ(modifierName("opt"), "Alt");
    EXPECT_EQ(modifierName("shift"), "Shift");
    EXPECT_EQ(modifierName("cmd"), "Ctrl");
    EXPECT_EQ(modifierName("command"), "");
    EXPECT_EQ(modifierName("Ctrl"), "");
}

}  // namespace
}  // namespace padlark::actions
