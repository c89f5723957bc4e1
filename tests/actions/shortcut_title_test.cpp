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

TEST_P(ShortcutTitle, RendersGlyphsThenKeyLabel) {
    EXPECT_EQ(shortcutTitle(GetParam().combo), GetParam().title) << "combo: " << GetParam().combo;
}

INSTANTIATE_TEST_SUITE_P(
    Combos, ShortcutTitle,
    ::testing::Values(
        // Modifiers keep their written order.
        Case{"cmd+shift+21", "⌘⇧4"}, Case{"shift+cmd+21", "⇧⌘4"}, Case{"ctrl+alt+53", "⌃⌥Escape"},
        Case{"cmd+opt+x", "⌘⌥X"}, Case{"cmd+space", "⌘Space"},
        // Numbers: keyNames, or "Key N" outside the table; a sign is allowed.
        Case{"cmd+200", "⌘Key 200"}, Case{"116", "Page Up"}, Case{"117", "Forward Delete"},
        Case{"50", "`"}, Case{"42", "\\"}, Case{"52", "Key 52"}, Case{"-5", "Key -5"},
        Case{"-0", "A"}, Case{"007", "X"}, Case{"123", "←"}, Case{"126", "↑"},
        // A number too large for an integer is just upper-cased text.
        Case{"99999999999999999999", "99999999999999999999"},
        Case{"9223372036854775807", "Key 9223372036854775807"},
        Case{"-9223372036854775808", "Key -9223372036854775808"},
        // Named keys, then upper case for anything else.
        Case{"enter", "Return"}, Case{"esc", "Escape"}, Case{"pagedown", "Page Down"},
        Case{"left", "←"}, Case{"f5", "F5"}, Case{"a", "A"}, Case{"é", "É"},
        // Case matters for modifier and key names.
        Case{"Cmd+a", "A"}, Case{"Cmd", "CMD"}, Case{"CMD+c", "C"}, Case{"Enter", "ENTER"},
        // Empty pieces are dropped; the last key piece wins; glyphs alone without a key.
        Case{"cmd++a", "⌘A"}, Case{"+", ""}, Case{"", ""}, Case{"cmd", "⌘"},
        Case{"up+return", "Return"}, Case{"cmd+cmd+a", "⌘⌘A"}, Case{"a+ctrl", "⌃A"},
        // Bytes that are not UTF-8 pass through; ASCII around them is still upper-cased.
        Case{"a\xff"
             "b",
             "A\xff"
             "B"}));

TEST(KeyTables, HaveTheDocumentedSizesAndLookups) {
    EXPECT_EQ(keyNames().size(), 77u);
    EXPECT_EQ(namedKeys().size(), 15u);
    // Ascending, so the binary search in keyName sees every entry.
    for (std::size_t i = 1; i < keyNames().size(); ++i) {
        EXPECT_LT(keyNames()[i - 1].code, keyNames()[i].code);
    }
    for (const KeyCodeLabel& entry : keyNames()) EXPECT_EQ(keyName(entry.code), entry.label);
    EXPECT_EQ(keyName(10), std::nullopt);
    EXPECT_EQ(keyName(127), std::nullopt);
    EXPECT_EQ(namedKey("enter"), "Return");
    EXPECT_EQ(namedKey("f13"), std::nullopt);
}

TEST(ModifierGlyph, OnlyExactLowerCaseTokens) {
    EXPECT_EQ(modifierGlyph("ctrl"), "⌃");
    EXPECT_EQ(modifierGlyph("alt"), "⌥");
    EXPECT_EQ(modifierGlyph("opt"), "⌥");
    EXPECT_EQ(modifierGlyph("shift"), "⇧");
    EXPECT_EQ(modifierGlyph("cmd"), "⌘");
    EXPECT_EQ(modifierGlyph("command"), "");
    EXPECT_EQ(modifierGlyph("Ctrl"), "");
}

}  // namespace
}  // namespace padlark::actions
