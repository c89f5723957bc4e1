// Which shell is asked for the frontmost application, and where the KWin script's copy goes.
#include "platform/desktop_shell/shell_choice.h"

#include <gtest/gtest.h>

namespace padlark::platform::desktop_shell {
namespace {

// Entries are compared whole and case-sensitively, so "GNOME-Flashback" and "kde" name no shell.
// Any list entry equal to GNOME picks Gnome, and the empty entries around ":KDE:" are passed over.
TEST(ShellChoice, TheDesktopListNamesTheShell) {
    const struct {
        const char* desktop;
        Shell expected;
    } cases[] = {
        {"KDE", Shell::Kwin},           {"GNOME", Shell::Gnome},        {"ubuntu:GNOME", Shell::Gnome},
        {"GNOME-Classic:GNOME", Shell::Gnome}, {"Pop:GNOME", Shell::Gnome}, {"sway", Shell::Other},
        {"GNOME-Flashback", Shell::Other}, {"kde", Shell::Other},    {"", Shell::Other},
        {":KDE:", Shell::Kwin},
    };
    for (const auto& c : cases) EXPECT_EQ(shell_for_desktop(c.desktop), c.expected) << c.desktop;
}

// The expected order is the runtime directory, then the cache directory, then home plus .cache,
// each with padlark appended. Relative paths are passed over, and with nothing absolute the result
// is empty.
TEST(ShellChoice, TheScriptGoesToAPlaceOnlyTheUserWrites) {
    const struct {
        const char *runtime, *cache, *home, *expected;
    } cases[] = {
        {"/run/user/1000", "/home/a/.cache", "/home/a", "/run/user/1000/padlark"},
        {nullptr, "/home/a/.cache", "/home/a", "/home/a/.cache/padlark"},
        {"relative", "also-relative", "/home/a", "/home/a/.cache/padlark"},
        {nullptr, nullptr, nullptr, ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(script_directory(c.runtime, c.cache, c.home), c.expected) << c.expected;
}

}  // namespace
}  // namespace padlark::platform::desktop_shell
