// The General page's line for the GNOME Shell extension: only where GNOME needs it, what it is
// for, and "Install…" until the extension runs.
#include "settings_window/shell_extension_line.h"

#include <gtest/gtest.h>

namespace padlark::ui {
namespace {

using Ext = SetupFacts::ShellExtension;

TEST(ShellExtensionLine, ShownOnlyWhereNeededAndOffersInstallUntilItRuns) {
    const struct {
        Ext state;
        bool shown, ok, button;
        const char* says;  // a phrase the detail holds
    } cases[] = {
        {Ext::notNeeded, false, true, false, ""},
        {Ext::missing, true, false, true, "per-app rules don't apply"},
        {Ext::installed, true, false, true, "log out and back in"},
        {Ext::running, true, true, false, "per-app rules apply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        SetupFacts facts;
        facts.canPost = true;
        facts.shellExtension = c.state;
        const std::vector<SetupLine> lines = setupLines(facts);
        const SetupLine* line = nullptr;
        for (const SetupLine& l : lines)
            if (l.title == QStringLiteral("Top bar menu and per-app rules on GNOME")) line = &l;
        ASSERT_EQ(line != nullptr, c.shown);
        if (!line) continue;
        EXPECT_EQ(line->ok, c.ok);
        EXPECT_EQ(!line->button.isEmpty() && line->fix == SetupFix::installShellExtension, c.button);
        if (c.button) {
            EXPECT_EQ(line->button, QStringLiteral("Install…"));
        }
        EXPECT_NE(line->detail.indexOf(QString::fromUtf8(c.says)), -1) << line->detail.toStdString();
    }
}

}  // namespace
}  // namespace padlark::ui
