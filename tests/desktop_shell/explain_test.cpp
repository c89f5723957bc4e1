// The session's choice of where the frontmost application comes from, seen through
// padlark-action --explain on a private bus with a fake portal and a fake KWin or GNOME Shell.
#include <QProcess>
#include <QTemporaryDir>

#include "tests/desktop_shell/fake_shells.h"
#include "tests/desktop_shell/shell_test_support.h"

namespace padlark::testing {
namespace {

// bus_ comes from BusTest and is the private bus that every fake and the tool share.
class ExplainTest : public BusTest {};

TEST_F(ExplainTest, TheDesktopsShellIsAskedAndSaysSo) {
    struct Case {
        const char* desktop;
        bool kwin, gnome_shell, extension;
        const char* source;     // the "frontmost app from:" line
        const char* frontmost;  // the "frontmost app:" line
        const char* log;        // a line on standard error, or ""
    };
    // Each case gives the session's desktop name, which fakes are on the bus, and the lines
    // expected on output and, when non-empty, on standard error.
    const Case cases[] = {
        {"KDE", true, false, false, "frontmost app from: kwin: the KWin script reports the active window",
         "frontmost app: org.kde.dolphin", ""},
        {"ubuntu:GNOME", false, true, true,
         "frontmost app from: gnome-shell: Padlark's GNOME Shell extension reports the focused application",
         "frontmost app: org.gnome.Nautilus", ""},
        {"GNOME", false, true, false, "frontmost app from: gnome-shell: Padlark's GNOME Shell extension is not running",
         "frontmost app: (none known)", "padlark: Padlark's GNOME Shell extension is not running"},
        {"KDE", false, false, false, "frontmost app from: kwin: KWin is not on the session bus",
         "frontmost app: (none known)", "padlark: KWin is not on the session bus"},
        {"XFCE", false, false, false, "frontmost app from: x11: the active X11 window only",
         "frontmost app: (none known)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        FakePortal portal(bus_->address());
        std::unique_ptr<FakeKwin> kwin;
        std::unique_ptr<FakeGnomeShell> shell;
        if (c.kwin) kwin = std::make_unique<FakeKwin>(bus_->address(), false);
        if (c.gnome_shell) shell = std::make_unique<FakeGnomeShell>(bus_->address(), QStringLiteral("46.0"));
        // The extension is started only in a case that also has a fake GNOME Shell, since it goes
        // through that shell object.
        if (c.extension) shell->start_extension(QStringLiteral("org.gnome.Nautilus.desktop"));

        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tool gets the private bus and temporary config and runtime directories. It gets a
        // Wayland session with DISPLAY and WAYLAND_DISPLAY removed, so only the desktop name and
        // the fakes decide its answer.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        env.insert(QStringLiteral("PADLARK_BACKEND"), QStringLiteral("portal"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(c.desktop));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(PADLARK_ACTION_BIN), {QStringLiteral("--explain")});
        ASSERT_TRUE(tool.waitForStarted());
        ASSERT_TRUE(pump_until([&] { return tool.state() == QProcess::NotRunning; }, 20000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        EXPECT_EQ(tool.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.source))) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.frontmost))) << out.toStdString();
        if (*c.log) {
            // The message must appear exactly once, not once per lookup.
            EXPECT_EQ(err.count(QLatin1String(c.log)), 1) << err.toStdString();
        }
        // When KWin is present, exactly one script is loaded, and every script the tool loaded
        // must also be unloaded.
        if (kwin) {
            // The tool unloads its script before it exits.
            EXPECT_TRUE(pump_until([&] { return kwin->unloaded_plugins == kwin->loaded_plugins; }))
                << kwin->unloaded_plugins.join(u' ').toStdString();
            EXPECT_EQ(kwin->loaded_plugins.size(), 1);
        }
    }
}

}  // namespace
}  // namespace padlark::testing
