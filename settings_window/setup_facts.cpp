/*
 * Real-system side of the General page's setup lines. gatherSetupFacts reads environment
 * variables, the X display, the session bus and the remote's device nodes into a SetupFacts.
 * SystemSetupFixer carries out fixes by running programs, asking the platform desktop for
 * permission, or using the clipboard. Probes run only when they matter: the X checks only for an
 * X11 session without posting rights, and the bus check only for a Wayland session without them.
 * systemSetupFixer hands out one function-local static instance.
 */
#include "settings_window/setup_facts.h"

#include <cstring>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include "app_core/app_state.h"
#include "platform/linux/setup_probes.h"
#include "platform/linux/udev_directory.h"
#include "platform/platform.h"
#include "settings/remote_models.h"
#include "settings_window/shell_extension_line.h"

// Xlib last: its macros clash with Qt's headers.
#include "platform/linux/x11_connection.h"

namespace padlark::ui {

namespace {
// Timeout in milliseconds, shared by the blocking portal version query and the wait for systemctl.
constexpr int kPortalStartMs = 5000;
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// The portal restores a permission from one login to the next only from version 2 on.
uint portalRemoteDesktopVersion() {
    // Properties.Get of the RemoteDesktop interface's version on the portal object, sent as a
    // blocking call.
    QDBusMessage get = QDBusMessage::createMethodCall(kPortal, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.portal.RemoteDesktop") << QStringLiteral("version");
    const QDBusReply<QDBusVariant> version = QDBusConnection::sessionBus().call(get, QDBus::Block, kPortalStartMs);
    // Any failed or invalid reply counts as version 0, so the caller reads it as asking on each
    // login.
    return version.isValid() ? version.value().variant().toUInt() : 0;
}

bool portalOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a connected bus or its interface, the portal counts as absent.
    if (!bus.isConnected() || !bus.interface()) return false;
    // The portal counts as present either when it is already registered or when the bus can start
    // it on demand.
    if (bus.interface()->isServiceRegistered(kPortal).value()) return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kPortal);
}

class SystemSetupFixer final : public SetupFixer {
public:
    bool startPortal() override {
        QProcess systemctl;
        systemctl.start(QStringLiteral("systemctl"),
                        {QStringLiteral("--user"), QStringLiteral("start"), QStringLiteral("xdg-desktop-portal.service")});
        // On timeout the process is killed and given up to a second to exit, and the fix reports
        // failure.
        if (!systemctl.waitForFinished(kPortalStartMs)) {
            systemctl.kill();
            systemctl.waitForFinished(1000);
            return false;
        }
        // Success needs a normal exit with code 0 and the portal actually on the bus afterwards.
        return systemctl.exitStatus() == QProcess::NormalExit && systemctl.exitCode() == 0 && portalOnBus();
    }

    bool allowInput() override {
        auto* desktop = padlark::platform::current().desktop;
        // False when the platform has no desktop backend.
        return desktop && desktop->request_permission();
    }

    bool openBluetoothSettings() override {
        struct Program {
            const char* name;
            QStringList arguments;
        };
        // Tried in order; the first program found on PATH that starts detached ends the search.
        const Program programs[] = {
            {"gnome-control-center", {QStringLiteral("bluetooth")}},
            {"systemsettings", {QStringLiteral("kcm_bluetooth")}},
            {"blueman-manager", {}},
            {"blueberry", {}},
        };
        for (const Program& p : programs) {
            const QString path = QStandardPaths::findExecutable(QLatin1String(p.name));
            if (!path.isEmpty() && QProcess::startDetached(path, p.arguments)) return true;
        }
        return false;
    }

    bool installShellExtension() override { return installGnomeShellExtension(); }
    bool copyToClipboard(const QString& text) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) return false;
        clipboard->setText(text);
        // Reads the text back to confirm that the clipboard took it.
        return clipboard->text() == text;
    }
};
}  // namespace

SetupFacts gatherSetupFacts(const padlark::app::AppState& state) {
    SetupFacts facts;
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString x11 = qEnvironmentVariable("DISPLAY");
    // Wayland wins whenever WAYLAND_DISPLAY is set or XDG_SESSION_TYPE says wayland, even with
    // DISPLAY set too; display then holds WAYLAND_DISPLAY, which may be empty. With neither
    // variable set, session keeps its default.
    if (!wayland.isEmpty() || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")) {
        facts.session = SetupFacts::Session::wayland;
        facts.display = wayland;
    } else if (!x11.isEmpty()) {
        facts.session = SetupFacts::Session::x11;
        facts.display = x11;
    }
    // When the app can already post input, the X and portal probes are skipped and their facts
    // keep their defaults.
    facts.canPost = state.trusted();
    if (!facts.canPost && facts.session == SetupFacts::Session::x11) {
        padlark::platform::linux_os::X11Connection x;
        facts.displayOpens = x.ok();
        facts.hasXTest = x.ok() && x.has_xtest();
    }
    if (!facts.canPost && facts.session == SetupFacts::Session::wayland) facts.portalRunning = portalOnBus();
    // Checked only when the platform's session backend is named "portal"; the null test comes
    // before strcmp.
    if (const char* backend = padlark::platform::current().session; backend && std::strcmp(backend, "portal") == 0)
        facts.portalAsksPerLogin = portalRemoteDesktopVersion() < 2;
    facts.shellExtension = gnomeShellExtensionState();
    // Each connected pid becomes the name of its remote model.
    for (int pid : state.connected()) facts.connected << QString::fromStdString(padlark::settings::remoteName(pid));
    // The same look at the remote's device files as padlark-doctor's access check.
    padlark::platform::linux_os::UdevDirectory devices;
    padlark::setup::SystemNodeProbe probe;
    const padlark::setup::RemoteNodes found = padlark::setup::remote_nodes(devices, probe);
    // nodes are all the remote's device files found; closed lists the ones the access line reports
    // as unopenable.
    for (const std::string& node : found.nodes) facts.remoteNodes << QString::fromStdString(node);
    for (const std::string& node : found.closed) facts.closedNodes << QString::fromStdString(node);
    return facts;
}

SetupFixer& systemSetupFixer() {
    static SystemSetupFixer fixer;
    return fixer;
}

}  // namespace padlark::ui
