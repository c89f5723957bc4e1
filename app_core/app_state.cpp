/*
 * Holds the application's observable state, seeded from an AppEnvironment and refreshed from it.
 * Each setter stores its value and emits its change signal, and setEnabled and setLaunchAtLogin
 * also act on the environment.
 */
#include "app_core/app_state.h"

#include "app_core/app_log.h"

namespace padlark::app {

AppState& AppState::shared() {
    // Both live for the whole process: views and timers may read the state until exit.
    static AppEnvironment* environment = makeSystemEnvironment().release();
    static AppState* state = new AppState(*environment);
    return *state;
}

AppState::AppState(AppEnvironment& environment, QObject* parent)
    : QObject(parent),
      env_(environment),
      trusted_(environment.trusted()),
      launchAtLogin_(environment.loginItem().isEnabled()) {}

// The setters emit even when the value is unchanged; refresh calls them only when the environment
// reports something different.
void AppState::setConnected(const QList<int>& ids) {
    connected_ = ids;
    emit connectedChanged();
}

void AppState::setTrusted(bool on) {
    trusted_ = on;
    emit trustedChanged();
}

void AppState::setRemoteBuddyRunning(bool on) {
    remoteBuddyRunning_ = on;
    emit remoteBuddyRunningChanged();
}

void AppState::setEngineFailed(bool failed) {
    engineFailed_ = failed;
    emit engineFailedChanged();
}

void AppState::setEnabled(bool on) {
    const bool changed = on != enabled_;
    enabled_ = on;
    // The engine is told only when the value really changes, but the signal goes out every time.
    if (changed) env_.setEngineEnabled(on);
    emit enabledChanged();
}

void AppState::setLaunchAtLogin(bool on) {
    const bool changed = on != launchAtLogin_;
    launchAtLogin_ = on;
    emit launchAtLoginChanged();
    if (!changed) return;
    LoginItem& item = env_.loginItem();
    QString error;
    // The login item is registered or unregistered only after a real change. A failure is logged,
    // and the item's actual state is then read back so the switch shows what took effect.
    const bool ok = on ? item.registerItem(&error) : item.unregisterItem(&error);
    if (!ok) appLog(QStringLiteral("launch at login: ") + error);
    const bool enabled = item.isEnabled();
    // The same path again: a switch that must flip back asks for the opposite once.
    if (enabled != launchAtLogin_) setLaunchAtLogin(enabled);
}

void AppState::refresh() {
    const QList<int> ids = env_.connectedRemotes();
    if (ids != connected_) setConnected(ids);
    const bool isTrusted = env_.trusted();
    if (isTrusted != trusted_) setTrusted(isTrusted);
    const bool buddy = env_.isAppRunning(QLatin1String(kConflictingApp));
    if (buddy != remoteBuddyRunning_) setRemoteBuddyRunning(buddy);
}

}  // namespace padlark::app
