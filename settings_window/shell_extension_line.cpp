/*
 * Builds the General page's GNOME Shell extension line, finds out how the extension stands by
 * asking the session bus, and installs it on request. gnomeShellExtensionState returns notNeeded
 * outside a GNOME Wayland session. It returns running when the Shell answers a property Get on the
 * workspace service within a second, and otherwise installed or missing depending on the extension
 * files in the user's data home. shellExtensionLine turns that state into a SetupLine, and
 * installGnomeShellExtension's true or false matches the line's fixDone and fixFailed texts.
 */
#include "settings_window/shell_extension_line.h"

#include <cstdio>

#include <QDBusConnection>
#include <QDBusMessage>

#include "platform/desktop_shell/gnome_extension.h"
#include "platform/desktop_shell/gnome_workspace.h"
#include "platform/desktop_shell/shell_choice.h"

namespace padlark::ui {

namespace {
// How long, in milliseconds, the blocking property Get waits for the Shell; a Shell silent for
// that long counts as not running, so this check holds the caller up by at most about a second.
constexpr int kShellAnswerMs = 1000;
}

// notNeeded and running return an ok line with no button straight from the switch. missing and
// installed break out of it and share the Install… button, the fix and both outcome texts, so an
// installed extension can be installed again to switch it on.
SetupLine shellExtensionLine(SetupFacts::ShellExtension state) {
    SetupLine line;
    line.title = QStringLiteral("Top bar menu and per-app rules on GNOME");
    switch (state) {
        case SetupFacts::ShellExtension::notNeeded:
        case SetupFacts::ShellExtension::running:
            line.ok = true;
            line.detail = QStringLiteral("Padlark's GNOME Shell extension puts Padlark's menu in the top bar and "
                                         "tells Padlark which application is in front, so per-app rules apply.");
            return line;
        case SetupFacts::ShellExtension::missing:
            line.detail = QStringLiteral(
                "GNOME shows no tray icons and tells no application which window is in front, so Padlark has no "
                "menu in the top bar and per-app rules don't apply. Padlark's small GNOME Shell extension adds "
                "both, and nothing else. Install… puts it in your extensions folder "
                "(~/.local/share/gnome-shell/extensions) and switches it on.");
            break;
        case SetupFacts::ShellExtension::installed:
            line.detail = QStringLiteral(
                "Padlark's GNOME Shell extension is installed but not running. GNOME Shell starts new extensions "
                "when you log in: log out and back in. If it still doesn't run, press Install… to switch it on.");
            break;
    }
    line.button = QStringLiteral("Install…");
    line.fix = SetupFix::installShellExtension;
    line.fixDone = QStringLiteral(
        "Installed. If GNOME Shell couldn't start it right away, it starts at your next login: log out and back in.");
    line.fixFailed = QStringLiteral("The extension couldn't be installed; Padlark's log says why.");
    return line;
}

SetupFacts::ShellExtension gnomeShellExtensionState() {
    using State = SetupFacts::ShellExtension;
    namespace shell = padlark::platform::desktop_shell;
    // Either sign alone marks a Wayland session: an XDG_SESSION_TYPE of "wayland" counts even with
    // WAYLAND_DISPLAY unset, and a set WAYLAND_DISPLAY counts whatever the session type says.
    const bool wayland = !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty() ||
                         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    // An X11 session, or a desktop that shell_for_desktop does not map to GNOME, needs no
    // extension and gets an ok line.
    if (!wayland || shell::shell_for_desktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString()) != shell::Shell::Gnome)
        return State::notNeeded;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Calls org.freedesktop.DBus.Properties.Get for the workspace interface's property. Only a
    // ReplyMessage counts as running; an error reply, a timeout or an unconnected bus falls
    // through to the file check.
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(shell::GnomeWorkspace::kService),
                                                      QLatin1String(shell::GnomeWorkspace::kObjectPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(shell::GnomeWorkspace::kInterface) << QLatin1String(shell::GnomeWorkspace::kProperty);
    if (bus.isConnected() && bus.call(get, QDBus::Block, kShellAnswerMs).type() == QDBusMessage::ReplyMessage)
        return State::running;
    // With no answer from the Shell, the extension's presence under the default data home decides:
    // present but not answering is installed (for example before the next login), absent is
    // missing.
    return shell::GnomeExtension(bus, shell::GnomeExtension::default_data_home()).installed() ? State::installed
                                                                                                : State::missing;
}

// The result message goes to stderr whatever the outcome, and that log is what fixFailed points
// to. Every outcome except Failed returns true, so an install that only starts at the next login
// still counts as done, which is what fixDone's wording allows for.
bool installGnomeShellExtension() {
    namespace shell = padlark::platform::desktop_shell;
    const shell::GnomeExtension extension(QDBusConnection::sessionBus(), shell::GnomeExtension::default_data_home());
    const shell::GnomeExtension::Result result = extension.install();
    std::fprintf(stderr, "padlark: GNOME Shell extension: %s\n", qPrintable(result.message));
    return result.outcome != shell::GnomeExtension::Outcome::Failed;
}

}  // namespace padlark::ui
