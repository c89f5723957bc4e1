#include "settings_window/setup_facts.h"

#include <unistd.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include "app/app_state.h"
#include "settings/remote_models.h"

// Xlib last: its macros clash with Qt's headers.
#include "platform/linux/x11_connection.h"

namespace padlark::ui {

namespace {
constexpr int kRemoteVendor = 0x004c;
constexpr int kPortalStartMs = 5000;
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// "HID_ID=0005:0000004C:00000314" -> vendor and product.
bool hidId(const QString& uevent, int* vendor, int* product) {
    for (const QString& line : uevent.split(u'\n')) {
        if (!line.startsWith(QLatin1String("HID_ID="))) continue;
        const QStringList parts = line.mid(7).split(u':');
        if (parts.size() != 3) return false;
        bool okVendor = false, okProduct = false;
        *vendor = parts[1].toInt(&okVendor, 16);
        *product = parts[2].toInt(&okProduct, 16);
        return okVendor && okProduct;
    }
    return false;
}

bool portalOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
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
        if (!systemctl.waitForFinished(kPortalStartMs)) {
            systemctl.kill();
            systemctl.waitForFinished(1000);
            return false;
        }
        return systemctl.exitStatus() == QProcess::NormalExit && systemctl.exitCode() == 0 && portalOnBus();
    }

    bool openBluetoothSettings() override {
        struct Program {
            const char* name;
            QStringList arguments;
        };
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

    bool copyToClipboard(const QString& text) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) return false;
        clipboard->setText(text);
        return clipboard->text() == text;
    }
};
}  // namespace

void findRemoteNodes(const QString& sysRoot, const QString& devRoot, QStringList* nodes, QStringList* closed) {
    const QDir classDir(sysRoot + QStringLiteral("/class/hidraw"));
    const QStringList names = classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        QFile uevent(classDir.filePath(name + QStringLiteral("/device/uevent")));
        if (!uevent.open(QIODevice::ReadOnly)) continue;
        int vendor = 0, product = 0;
        if (!hidId(QString::fromUtf8(uevent.readAll()), &vendor, &product) || vendor != kRemoteVendor) continue;
        bool known = false;
        for (int pid : padlark::settings::knownRemotes) known = known || pid == product;
        if (!known) continue;
        const QString node = devRoot + u'/' + name;
        nodes->append(node);
        if (::access(QFile::encodeName(node).constData(), R_OK | W_OK) != 0) closed->append(node);
    }
}

SetupFacts gatherSetupFacts(const padlark::app::AppState& state) {
    SetupFacts facts;
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString x11 = qEnvironmentVariable("DISPLAY");
    if (!wayland.isEmpty() || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")) {
        facts.session = SetupFacts::Session::wayland;
        facts.display = wayland;
    } else if (!x11.isEmpty()) {
        facts.session = SetupFacts::Session::x11;
        facts.display = x11;
    }
    facts.canPost = state.trusted();
    if (!facts.canPost && facts.session == SetupFacts::Session::x11) {
        padlark::platform::linux_os::X11Connection x;
        facts.displayOpens = x.ok();
        facts.hasXTest = x.ok() && x.has_xtest();
    }
    if (!facts.canPost && facts.session == SetupFacts::Session::wayland) facts.portalRunning = portalOnBus();
    for (int pid : state.connected()) facts.connected << QString::fromStdString(padlark::settings::remoteName(pid));
    findRemoteNodes(QStringLiteral("/sys"), QStringLiteral("/dev"), &facts.remoteNodes, &facts.closedNodes);
    return facts;
}

SetupFixer& systemSetupFixer() {
    static SystemSetupFixer fixer;
    return fixer;
}

}  // namespace padlark::ui
