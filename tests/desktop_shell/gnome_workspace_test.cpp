// The GNOME path against a fake GNOME Shell on a private bus: the extension's property read at
// start and its changes followed, ids reduced to desktop-entry ids, changes from anyone but the
// Shell ignored, no extension, and the Shell going away and coming back.
#include "platform/desktop_shell/gnome_workspace.h"

#include "tests/desktop_shell/fake_shells.h"
#include "tests/desktop_shell/shell_test_support.h"

namespace padlark::testing {
namespace {

using platform::desktop_shell::GnomeWorkspace;
using State = GnomeWorkspace::State;

class GnomeTest : public BusTest {
protected:
    void SetUp() override {
        BusTest::SetUp();
        if (IsSkipped()) return;
        shell_ = std::make_unique<FakeGnomeShell>(bus_->address(), QStringLiteral("46.2"));
    }
    void TearDown() override {
        workspace_.reset();
        shell_.reset();
        BusTest::TearDown();
    }
    void start() { workspace_ = std::make_unique<GnomeWorkspace>(client_); }
    bool shows(const std::string& app) {
        return pump_until([&] { return workspace_->state() == State::Running && frontmost(*workspace_) == app; });
    }

    std::unique_ptr<FakeGnomeShell> shell_;
    std::unique_ptr<GnomeWorkspace> workspace_;
};

TEST_F(GnomeTest, TheFocusedApplicationIsReadAndFollowedAsADesktopEntryId) {
    shell_->start_extension(QStringLiteral("org.gnome.Nautilus.desktop"));
    start();
    ASSERT_TRUE(shows("org.gnome.Nautilus")) << workspace_->status().toStdString();

    const struct {
        const char* reported;
        const char* frontmost;
    } cases[] = {
        {"org.mozilla.firefox.desktop", "org.mozilla.firefox"},  // the window tracker's app id
        {"org.gnome.TextEditor", "org.gnome.TextEditor"},        // a window's GTK application id
        {"Gimp-2.10", "Gimp-2.10"},                              // only a window class
        {"/var/lib/flatpak/exports/share/applications/org.gimp.GIMP.desktop", "org.gimp.GIMP"},
        {"", ""},                                                // the desktop itself
        {"org.gnome.Terminal.desktop", "org.gnome.Terminal"},
    };
    for (const auto& c : cases) {
        shell_->focus(QString::fromUtf8(c.reported));
        EXPECT_TRUE(pump_until([&] { return frontmost(*workspace_) == c.frontmost; }))
            << c.reported << " gave " << frontmost(*workspace_);
    }
}

TEST_F(GnomeTest, ChangesSignalledByAnyoneButTheShellAreIgnored) {
    shell_->start_extension(QStringLiteral("org.gnome.Nautilus.desktop"));
    start();
    ASSERT_TRUE(shows("org.gnome.Nautilus"));

    emit_app_id_as(stranger(), QStringLiteral("evil.app"));
    pump_for(100);
    EXPECT_EQ(frontmost(*workspace_), "org.gnome.Nautilus");
    shell_->focus(QStringLiteral("org.gnome.Calculator.desktop"));
    EXPECT_TRUE(shows("org.gnome.Calculator"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
}

TEST_F(GnomeTest, WithoutTheExtensionNoApplicationIsFrontmostUntilItStarts) {
    start();
    ASSERT_TRUE(pump_until([&] { return workspace_->state() == State::NoExtension; }));
    EXPECT_EQ(frontmost(*workspace_), "");
    EXPECT_NE(workspace_->status().indexOf(QStringLiteral("install it from the General page")), -1);

    // Switched on later: its first change (the focused window) is taken.
    shell_->start_extension(QString());
    shell_->focus(QStringLiteral("org.gnome.Settings.desktop"));
    EXPECT_TRUE(shows("org.gnome.Settings"));
}

TEST_F(GnomeTest, TheShellLeavingMeansNoApplicationAndItsReturnIsFollowed) {
    shell_->start_extension(QStringLiteral("org.gnome.Nautilus.desktop"));
    start();
    ASSERT_TRUE(shows("org.gnome.Nautilus"));

    shell_->vanish();
    ASSERT_TRUE(pump_until([&] { return workspace_->state() == State::NoShell; }));
    EXPECT_EQ(frontmost(*workspace_), "");

    shell_->start_extension(QStringLiteral("org.gnome.Calendar.desktop"));
    ASSERT_TRUE(shell_->appear());
    EXPECT_TRUE(shows("org.gnome.Calendar"));
}

}  // namespace
}  // namespace padlark::testing
