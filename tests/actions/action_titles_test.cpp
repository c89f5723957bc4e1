/*
 * Table-driven check of actionTitle and actionIcon, one action string per row. It covers special
 * values, catalogue entries taking precedence over key parsing, and shell commands kept verbatim.
 * It also covers case-sensitive prefixes and mouse actions. Several unrecognised strings come back
 * unchanged as their own title with the "bolt" icon.
 */
#include <gtest/gtest.h>

#include "actions/action_catalog.h"
#include "actions/action_titles.h"

namespace padlark::actions {
namespace {

// One row: the action string, then the title and icon it must give.
struct Case {
    const char* action;
    const char* title;
    const char* icon;
};

// gtest finds this by argument-dependent lookup, so a failing row is named by its action string
// and not printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.action << '"'; }

class ActionTitleAndIcon : public ::testing::TestWithParam<Case> {};

TEST_P(ActionTitleAndIcon, Match) {
    const Case& c = GetParam();
    EXPECT_EQ(actionTitle(c.action), c.title) << "action: " << c.action;
    EXPECT_EQ(actionIcon(c.action), c.icon) << "action: " << c.action;
}

// "key:up" is found in the catalogue and gets its own icon, while "key:cmd+up" falls through to
// key parsing with the "keyboard" icon. In the mouse rows, only catalogue entries keep their own
// icon and the rest show "bolt". An empty piece ("cmd++left") and an unknown modifier ("hyper")
// are skipped. An upper-case button name, a missing button, or a trailing "+" leaves the whole
// string unrecognised.
INSTANTIATE_TEST_SUITE_P(
    Actions, ActionTitleAndIcon,
    ::testing::Values(
        // Special values.
        Case{"", "Do Nothing", "circle.slash"}, Case{"tap", "Same as a Tap", "hand.tap"},
        Case{"volume:up", "Volume Up", "bolt"}, Case{"volume:down", "Volume Down", "bolt"},
        Case{"@usual", "@usual", "bolt"},
        // Catalogue first, then the key combination.
        Case{"key:up", "Up Arrow", "arrow.up"}, Case{"key:cmd+up", "Ctrl+Up", "keyboard"},
        Case{"desktop:left", "Workspace Left", "rectangle.lefthalf.inset.filled.arrow.left"},
        Case{"desktop:overview", "Overview", "rectangle.3.group"},
        Case{"desktop:apps", "Application windows", "macwindow.on.rectangle"},
        // Keys once offered for the desktops stay plain keys.
        Case{"key:ctrl+left", "Ctrl+Left", "keyboard"}, Case{"key:super+alt+116", "Super+Alt+Page Up", "keyboard"},
        Case{"key:ctrl+alt+53", "Ctrl+Alt+Escape", "keyboard"}, Case{"key:cmd+200", "Ctrl+Key 200", "keyboard"},
        Case{"key:cmd+opt+x", "Ctrl+Alt+X", "keyboard"}, Case{"key:cmd+space", "Ctrl+Space", "keyboard"},
        Case{"key:cmd+shift+21", "Ctrl+Shift+4", "keyboard"}, Case{"key:", "", "keyboard"},
        Case{"media:volup", "Volume Up", "speaker.wave.3"}, Case{"media:eject", "media:eject", "bolt"},
        Case{"voice:dictate", "Dictate (hold to talk)", "mic.fill"},
        // Shell commands keep their text exactly.
        Case{"shell:open -a Music", "Run: open -a Music", "terminal"}, Case{"shell:", "Run: ", "terminal"},
        Case{"shell:  echo +", "Run:   echo +", "terminal"},
        // Prefixes are case-sensitive.
        Case{"KEY:up", "KEY:up", "bolt"}, Case{"Tap", "Tap", "bolt"},
        // Mouse: catalogue titles, then glyphs and a button title; unknown buttons as written.
        Case{"mouse:cmd+left", "Ctrl+Click", "command"}, Case{"mouse:alt+left", "Alt+Click", "option"}, Case{"mouse:left", "Left Click", "cursorarrow.click"},
        Case{"mouse:ctrl+left", "Ctrl+Left Click", "bolt"}, Case{"mouse:cmd+shift+right", "Ctrl+Shift+Right Click", "bolt"},
        Case{"mouse:opt+middle", "Alt+Middle Click", "bolt"}, Case{"mouse:shift+double", "Shift+Double Click", "bolt"},
        Case{"mouse:cmd++left", "Ctrl+Left Click", "bolt"}, Case{"mouse:hyper+cmd+left", "Ctrl+Left Click", "bolt"},
        Case{"mouse:ctrl+LEFT", "mouse:ctrl+LEFT", "bolt"}, Case{"mouse:triple", "mouse:triple", "bolt"},
        Case{"mouse:", "mouse:", "bolt"}, Case{"mouse:left+", "mouse:left+", "bolt"}));

}  // namespace
}  // namespace padlark::actions
