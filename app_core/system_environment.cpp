// The real outside world of AppState: the engine, the platform's desktop, the session bus and
// the desktop's settings programs.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

#include "app_core/app_state.h"
#include "engine/padlark_engine.h"
#include "platform/platform.h"

namespace padlark::app {

namespace {

class SystemEnvironment final : public AppEnvironment {
public:
    SystemEnvironment() : login_(QCoreApplication::applicationFilePath()) {}

    QList<int> connectedRemotes() override {
        int buffer[16] = {};
        const int n = padlark_engine_connected(buffer, 16);
        QList<int> ids;
        for (int i = 0; i < n && i < 16; ++i) ids.append(buffer[i]);
        return ids;
    }

    void setEngineEnabled(bool on) override { padlark_engine_set_enabled(on ? 1 : 0); }

    bool trusted() override {
        auto* desktop = padlark::platform::current().desktop;
        return desktop && desktop->can_post_events();
    }

    // Desktop applications own their application id on the session bus while they run.
    bool isAppRunning(const QString& id) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()) return false;
        return bus.interface()->isServiceRegistered(id).value();
    }

    LoginItem& loginItem() override { return login_; }

private:
    AutostartEntry login_;
};

}  // namespace

std::unique_ptr<AppEnvironment> makeSystemEnvironment() { return std::make_unique<SystemEnvironment>(); }

bool openAccessibilitySettings() {
    // Where the backend asks itself (the desktop portal's consent dialog), that is the grant.
    if (auto* desktop = padlark::platform::current().desktop; desktop && desktop->request_permission()) return true;
    // On X11 any client of the display may post input through XTest, so there is no grant to
    // ask for; the nearest place the desktop offers is its accessibility settings.
    struct Candidate {
        const char* desktop;  // a word of XDG_CURRENT_DESKTOP, or nullptr for any
        const char* program;
        QStringList arguments;
    };
    const Candidate candidates[] = {
        {"GNOME", "gnome-control-center", {QStringLiteral("universal-access")}},
        {"KDE", "systemsettings", {QStringLiteral("kcm_access")}},
        {"XFCE", "xfce4-accessibility-settings", {}},
        {"MATE", "mate-at-properties", {}},
        {"Cinnamon", "cinnamon-settings", {QStringLiteral("universal-access")}},
    };
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    for (const Candidate& c : candidates) {
        if (!desktops.contains(QLatin1String(c.desktop), Qt::CaseInsensitive)) continue;
        const QString program = QStandardPaths::findExecutable(QLatin1String(c.program));
        if (!program.isEmpty() && QProcess::startDetached(program, c.arguments)) return true;
    }
    return false;
}

}  // namespace padlark::app
