// What is true about the world outside the settings: which remotes the engine has attached,
// whether input may be posted, whether a conflicting remote application runs, whether the
// engine failed to start, the master switch and the login item. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>

#include "app_core/login_item.h"

namespace padlark::app {

// The outside facts and actions the state needs, so tests can stand in for them.
class AppEnvironment {
public:
    virtual ~AppEnvironment() = default;
    // The product ids of the attached remotes, in the engine's order.
    virtual QList<int> connectedRemotes() = 0;
    virtual void setEngineEnabled(bool on) = 0;
    // May this process post input events?
    virtual bool trusted() = 0;
    // Is an application with this identifier running?
    virtual bool isAppRunning(const QString& id) = 0;
    virtual LoginItem& loginItem() = 0;
};

// The real environment: the engine, the platform's desktop, the session bus and the XDG
// autostart folder.
std::unique_ptr<AppEnvironment> makeSystemEnvironment();

class AppState final : public QObject {
    Q_OBJECT
public:
    // The conflicting remote-control application.
    static constexpr auto kConflictingApp = "com.iospirit.RemoteBuddy";

    static AppState& shared();
    explicit AppState(AppEnvironment& environment, QObject* parent = nullptr);

    const QList<int>& connected() const { return connected_; }
    bool trusted() const { return trusted_; }
    bool remoteBuddyRunning() const { return remoteBuddyRunning_; }
    bool engineFailed() const { return engineFailed_; }
    bool enabled() const { return enabled_; }
    bool launchAtLogin() const { return launchAtLogin_; }

    // Plain assignments: observers hear of each one.
    void setConnected(const QList<int>& ids);
    void setTrusted(bool on);
    void setRemoteBuddyRunning(bool on);
    void setEngineFailed(bool failed);
    // The master switch: a change is passed to the engine.
    void setEnabled(bool on);
    // Registers or unregisters the login item; the property ends showing whether it really is
    // enabled, so a failed request snaps back.
    void setLaunchAtLogin(bool on);

    // Polls the three facts that change outside the application, assigning only changes.
    void refresh();

signals:
    void connectedChanged();
    void trustedChanged();
    void remoteBuddyRunningChanged();
    void engineFailedChanged();
    void enabledChanged();
    void launchAtLoginChanged();

private:
    AppEnvironment& env_;
    QList<int> connected_;
    bool trusted_ = false;
    bool remoteBuddyRunning_ = false;
    bool engineFailed_ = false;
    bool enabled_ = true;
    bool launchAtLogin_ = false;
};

// Asks the desktop to let this application post input and opens the place where that is
// allowed, where the desktop has one. Returns whether a settings program was started.
bool openAccessibilitySettings();

}  // namespace padlark::app
